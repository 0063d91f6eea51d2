-- Demo data: a small regional finance department. The passwords of the demo users are
-- listed in the README; only their digests are stored here.
INSERT INTO users (login, digest, full_name, session_policy, must_change_password) VALUES
    ('nobody', 'ver3:D41D8CD98F00B204E9800998ECF8427E', 'Анонимный вход', 'replace', 0),
    ('buh', 'ver3:5FA04C25171B931E6EAF31C1E00295A7', 'Смирнова Елена Викторовна', 'replace', 0),
    ('admin', 'ver3:08A76A2EC5240C9E3786D7F2EE7D78EC', 'Администратор комплекса', 'refuse', 0),
    ('econ', 'ver3:84887D38489175A8AADD0B7A2EE3FDF9', 'Кузнецов Олег Петрович', 'replace', 1),
    ('plan', 'ver3:4E95409B7129751CC53364CD1A667F3A', 'Отдел планирования', 'replace', 0);

INSERT INTO finyears (year) VALUES (2024), (2025), (2026);

INSERT INTO budgets (id, parent_id, year, caption, curdate) VALUES
    (1, NULL, 2026, 'Консолидированный бюджет области', '2026-12-15'),
    (2, 1, 2026, 'Областной бюджет', '2026-12-15'),
    (3, 1, 2026, 'Бюджет территориального фонда ОМС', '2026-12-15'),
    (4, 1, 2026, 'Бюджеты муниципальных образований', '2026-12-15'),
    (5, 4, 2026, 'Бюджет городского округа Северск', '2026-12-14'),
    (6, 4, 2026, 'Бюджет Заречного района', '2026-12-14'),
    (7, 6, 2026, 'Бюджет Озёрного сельского поселения', '2026-12-11'),
    (8, 6, 2026, 'Бюджет Лесного сельского поселения', '2026-12-11'),
    (9, 4, 2026, 'Бюджет Приморского района', '2026-12-14'),
    (10, NULL, 2025, 'Консолидированный бюджет области', '2025-12-31'),
    (11, 10, 2025, 'Областной бюджет', '2025-12-31'),
    (12, NULL, 2024, 'Консолидированный бюджет области', '2024-12-31');

INSERT INTO settings (name, value) VALUES
    ('session.idle_seconds', '1800'),
    ('login.incorrect_password_count', '5'),
    ('client.admissible_versions', '2.1'),     -- version prefixes, separated by ","
    ('client.ignore_validate', '1'),
    ('update.type_default', '2'),
    ('update.share_folder', ''),
    ('update.pathes_list', ''),
    ('menu.invisible', 'MI_EXPORT_OLD, MI_DEBUG');

INSERT INTO job_actions (tag, action, caption, steps, seconds, result) VALUES
    ('REPORT', 'build', 'Формирование отчёта об исполнении бюджета', 10, 5,
     '<REPORT><SUMMARY ROWS="1280" TOTAL="154320987.50"/></REPORT>'),
    ('DOCUMENT', 'post_batch', 'Проведение платёжных поручений', 20, 8,
     '<DOCUMENT><POSTED COUNT="342"/></DOCUMENT>'),
    ('REPORT', 'export', 'Выгрузка отчёта в файл', 4, 2,
     '<REPORT><files_for_transfer><file data_packet_ident="execution.csv" transfer_type="in_cdata"><![CDATA[yu7kO83g6Ozl7e7i4O3o5TvR8+zs4A0KMDEwNDvU8+3q9uju7ejw7uLg7ejlIO/w4OLo8uXr/PHy4uA7MTU0MzIwOTguNzUNCjA3MDk7xPDz4+jlIOLu7/Du8fsg4iDu4evg8fLoIO7h8ODn7uLg7ej/OzIzMTA0NTAuMDANCg==]]></file></files_for_transfer><EXPORTED ROWS="2"/></REPORT>');
