-- Later changes, so that a client holding version 1 of the budget classification gets
-- two changed rows and one deleted row when it asks for what changed since.
UPDATE KBK SET CAPTION = CAPTION || ' (уточнено)', ROW_VERSION = 2 WHERE ID IN (5, 6);
INSERT INTO KBK (ID, CODE, CAPTION, SECTION, ROW_VERSION) VALUES
    (2501, '000 0113 9900000000 244', 'Прочая закупка товаров, работ и услуг', 'Общегосударственные вопросы', 2);
DELETE FROM KBK WHERE ID = 7;
INSERT INTO deleted_rows (provider, id, row_version) VALUES ('KBK', 7, 2);
