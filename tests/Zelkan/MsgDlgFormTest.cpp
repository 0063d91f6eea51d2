/*
 * Builds TMsgDlgForm dialogs directly and checks their buttons, captions, results, message text,
 * details panel and scroll bar, driving them with clicks and key events sent straight to the
 * widget. The last test goes through TMsgDlg::ShowException with a ScriptedPresenter and checks
 * the type, text and details it passes on for each exception kind.
 */
#include "MsgDlgForm.h"

#include "Msg_Dlg.h"
#include "NError.h"
#include "QtPrinters.h"
#include "ScriptedPresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>

using namespace Zelkan;

namespace {

QStringList captions(const TMsgDlgForm &dialog)
{
    QStringList list;
    for (const QPushButton *button : dialog.Buttons())
        list << button->text();
    return list;
}

void press(QWidget &widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // sendEvent delivers the key press synchronously, so the dialog's result is set by the time
    // press returns.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget, &event);
}

TEST(MsgDlgForm, ButtonsKeepTheirOrderCaptionsAndResults)
{
    TMsgDlgForm dialog(mtConfirmation, QStringLiteral("Сохранить?"), QString(), { mbYesToAll, mbCancel, mbYes });
    // Buttons follow a fixed order, not the order given: YesToAll, passed first, is shown last.
    EXPECT_EQ(captions(dialog), QStringList({ "Да", "Нет", "Да для всех" }));
    // open() does not block, so the test can click and then read result().
    dialog.open();
    dialog.Buttons()[2]->click();
    EXPECT_EQ(dialog.result(), 14);

    TMsgDlgForm all(mtWarning, QStringLiteral("x"), QString(),
        { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbClose });
    EXPECT_EQ(captions(all),
        QStringList({ "Да", "Нет", QString::fromUtf8("\xD0\x9EK"), "Нет", "Отмена", "Повторить", "Игнорировать", "Все",
            "Нет для всех", "Да для всех", "Закрыть" }));
    QList<int> results;
    for (QPushButton *button : all.Buttons()) {
        // Each click closes the dialog, so it is opened again before the next one.
        all.open();
        button->click();
        results << all.result();
    }
    EXPECT_EQ(results, QList<int>({ 6, 2, 1, 2, 3, 4, 5, 12, 13, 14, 8 }));
}

TEST(MsgDlgForm, EscAndTheCloseBoxGiveCancel)
{
    // A warning with an empty button set has no buttons at all; Esc and the close box both leave
    // result 2.
    TMsgDlgForm dialog(mtWarning, QStringLiteral("Внимание"), QString(), {});
    EXPECT_TRUE(dialog.Buttons().isEmpty());
    dialog.open();
    press(dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), 2);
    dialog.open();
    dialog.close();
    EXPECT_EQ(dialog.result(), 2);
}

TEST(MsgDlgForm, MessageEndingRules)
{
    // Blank error text becomes the default error text with a period. Empty warning text stays
    // empty. Text ending in ! or ? is kept as is, while a colon ending still gets a period.
    EXPECT_EQ(TMsgDlgForm(mtError, QStringLiteral("  "), QString(), {}).DlgMessage(), QStringLiteral("Ошибка."));
    EXPECT_EQ(TMsgDlgForm(mtWarning, QString(), QString(), { mbOK }).DlgMessage(), QString());
    EXPECT_EQ(
        TMsgDlgForm(mtWarning, QStringLiteral("Готово!"), QString(), { mbOK }).DlgMessage(), QStringLiteral("Готово!"));
    EXPECT_EQ(
        TMsgDlgForm(mtWarning, QStringLiteral("Итог:"), QString(), { mbOK }).DlgMessage(), QStringLiteral("Итог:."));
    EXPECT_EQ(
        TMsgDlgForm(mtConfirmation, QStringLiteral("Да?"), QString(), { mbOK }).DlgMessage(), QStringLiteral("Да?"));
}

TEST(MsgDlgForm, ErrorDetailsOpenCloseAndCopy)
{
    TMsgDlgForm dialog(mtError, QStringLiteral("Ошибка сохранения"), QStringLiteral("стек вызовов"), {});
    // An error dialog asked for no buttons still gets a single OK button.
    ASSERT_EQ(dialog.Buttons().size(), 1);
    EXPECT_EQ(dialog.Buttons().first()->text(), QStringLiteral("OK"));
    dialog.show();
    const int closedHeight = dialog.height();
    EXPECT_FALSE(dialog.DetailsOpen());
    dialog.ToggleDetails();
    EXPECT_TRUE(dialog.DetailsOpen());
    // Opening the details makes the dialog taller than its height measured after show().
    EXPECT_GT(dialog.height(), closedHeight);
    dialog.ToggleDetails();
    EXPECT_FALSE(dialog.DetailsOpen());
    press(dialog, Qt::Key_C, Qt::ControlModifier);
    // The copy holds the message with its added period, then CRLF, then the details, even while
    // the details are closed.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Ошибка сохранения.\r\nстек вызовов"));

    TMsgDlgForm bare(mtError, QStringLiteral("Ошибка"), QString(), {});
    const QList<QPushButton *> buttons = bare.findChildren<QPushButton *>();
    // The details button is looked up among all child buttons by its >> caption, because Buttons()
    // holds only the one result button here.
    const auto details = std::find_if(buttons.begin(), buttons.end(), [](QPushButton *b) { return b->text() == ">>"; });
    ASSERT_NE(details, buttons.end());
    EXPECT_FALSE((*details)->isEnabled()) << "no details, no details button";
}

TEST(MsgDlgForm, LongTextGetsAScrollBarAndShortOneNot)
{
    EXPECT_FALSE(TMsgDlgForm(mtInformation, QStringLiteral("Коротко"), QString(), { mbOK }).MessageScrolls());
    QString text;
    // 400 sentences make the text long enough to need a scroll bar.
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("Строка отчёта номер %1 с пояснением. ").arg(i);
    EXPECT_TRUE(TMsgDlgForm(mtInformation, text, QString(), { mbOK }).MessageScrolls());
}

TEST(MsgDlg, ShowExceptionReadsTheDetailsOfEachKind)
{
    ScriptedPresenter presenter;
    presenter.Expect(QStringLiteral("Сбой"), mrOk)
        .Expect(QStringLiteral("Из компонента"), mrOk)
        .Expect(QStringLiteral("не XML"), mrOk);
    // Text after <ALTERMSG> becomes the details with \n turned into \r\n; the part before it is
    // the message.
    TMsgDlg::ShowException(ENError::Create(QStringLiteral("Сбой<ALTERMSG>подробно\nи дальше"), 3));
    // An EOleException built from the message of a description-carrying ENError still yields that
    // description as details.
    TMsgDlg::ShowException(EOleException(
        ENError::CreateWithDescription(QStringLiteral("Из компонента"), QStringLiteral("детали"), 5).Message(), 5,
        QStringLiteral("comp")));
    // Text that is not XML is shown as it is, with no details.
    TMsgDlg::ShowException(EOleSysError(QStringLiteral("не XML"), 1));
    const auto &q = presenter.Questions();
    ASSERT_EQ(q.size(), 3);
    EXPECT_EQ(q[0].DlgType, mtError);
    EXPECT_EQ(q[0].Details, QStringLiteral("подробно\r\nи дальше"));
    EXPECT_EQ(q[1].Details, QStringLiteral("детали"));
    EXPECT_EQ(q[2].Text, QStringLiteral("не XML"));
    EXPECT_TRUE(q[2].Details.isEmpty());
}

} // namespace
