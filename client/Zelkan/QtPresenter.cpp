/*
 * Implements the presenter on Qt widgets. Message boxes, the message dialog and the job progress
 * window run modally and return a result code. The update progress window is shown modeless and
 * handed to the caller, who then owns it.
 */
#include "QtPresenter.h"

#include "MsgDlgForm.h"
#include "ProcessJob_Form.h"
#include "ProgForm.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

namespace Zelkan {

int TQtPresenter::MessageBox(const QString &caption, const QString &text, int flags)
{
    QMessageBox box;
    box.setWindowTitle(caption);
    box.setText(text);
    // Only the icon bits (mask 0xF0) choose the icon; a value that matches none of the four cases
    // leaves the box without one.
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    // Escape is bound to No, and the result is IDYES only when Yes was the clicked button.
    if (flags & MB_YESNO) {
        QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(static_cast<QAbstractButton *>(no));
        box.exec();
        return box.clickedButton() == static_cast<QAbstractButton *>(yes) ? IDYES : IDNO;
    }
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
    return IDOK;
}

int TQtPresenter::ShowDlg(TMsgDlgType type, const QString &message, const QString &details, TMsgDlgButtons buttons)
{
    TMsgDlgForm dialog(type, message, details, buttons);
    return dialog.exec();
}

int TQtPresenter::ShowJobProgress(qint32 jobID, bool showLocalProgress, QObject *owner)
{
    // Runs in job mode with cancelling allowed; any close other than OK is reported as mrCancel.
    Tfrm_ProcessAction dialog(qobject_cast<QWidget *>(owner), showLocalProgress, true, true);
    return dialog.ShowJobProgress(jobID) ? mrOk : mrCancel;
}

std::unique_ptr<IUpdateProgress> TQtPresenter::ShowUpdateProgress(const QString &caption, const QString &status)
{
    // The window stays alive for as long as the caller holds the returned pointer, and it reports
    // progress through SetStatus.
    auto form = std::make_unique<TProgForm>(caption, status);
    form->show();
    return form;
}

void TQtPresenter::CloseMainWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Main windows are hidden, not closed, so their close handling is skipped before the event
        // loop is told to quit.
        if (qobject_cast<QMainWindow *>(window))
            window->hide(); // without its close query
    }
    QCoreApplication::quit();
}

} // namespace Zelkan
