#pragma once

#include "Presenter.h"
#include "ZelkanExport.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace Zelkan {

/// The window of the message dialog: icon, message sized to fit (up to half the screen
/// wide and a third of it high, with a scroll bar beyond), the buttons of the set in their
/// fixed order and captions, and for errors an OK/details column with a details area
/// that opens and closes. Esc and the close box give 2; Ctrl+C copies message and details.
/// Only the Qt presenter creates it.
class ZELKAN_EXPORT TMsgDlgForm : public QDialog
{
public:
    TMsgDlgForm(TMsgDlgType type, const QString &message, const QString &details, TMsgDlgButtons buttons,
        QWidget *parent = nullptr);

    /// The message as shown, after the ending rules.
    QString DlgMessage() const;
    QString Info() const { return FInfo; }
    bool DetailsOpen() const;
    /// Opens or closes the details area.
    void ToggleDetails();
    /// Message, a line break and the details, trimmed: what Ctrl+C copies.
    QString CopyText() const;
    /// The buttons of the row (or the OK of an error), in order.
    QList<QPushButton *> Buttons() const;
    /// The message box has a vertical scroll bar (the text is taller than a third of the
    /// screen).
    bool MessageScrolls() const;

    /// The caption of a button kind ("ОK" is a Cyrillic О and a Latin K).
    static QString Caption(TMsgDlgBtn button);
    /// The result code of a button kind.
    static int Result(TMsgDlgBtn button);

    /// Esc and the close box.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Init();
    void applySizeLimits();

    TMsgDlgType FDlgType;
    QString FMsg;
    QString FInfo;
    TMsgDlgButtons FBtns;
    int FInitWidth = 0;
    QPlainTextEdit *FMessageBox = nullptr;
    QPlainTextEdit *FDetailsBox = nullptr;
    QWidget *FDetailsArea = nullptr;
    QPushButton *FDetailsButton = nullptr;
    QList<QPushButton *> FButtons;
};

} // namespace Zelkan
