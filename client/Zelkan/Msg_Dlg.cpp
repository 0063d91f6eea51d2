/*
 * Routes every message dialog of the system to the installed presenter. The typed wrappers fix the
 * dialog kind and pass no details, while ShowException pulls a message and details out of an
 * exception and shows them as an error.
 */
#include "Msg_Dlg.h"

#include "NError.h"
#include "NXMLUtils.h"
#include "StrUtil.h"

namespace Zelkan {

int TMsgDlg::ShowDlg(TMsgDlgType type, const QString &message, const QString &details, TMsgDlgButtons buttons)
{
    return Presenter().ShowDlg(type, message, details, buttons);
}

int TMsgDlg::ShowConfirmation(const QString &message, TMsgDlgButtons buttons)
{
    return ShowDlg(mtConfirmation, message, QString(), buttons);
}

int TMsgDlg::ShowInformation(const QString &message, TMsgDlgButtons buttons)
{
    return ShowDlg(mtInformation, message, QString(), buttons);
}

int TMsgDlg::ShowWarning(const QString &message, TMsgDlgButtons buttons)
{
    return ShowDlg(mtWarning, message, QString(), buttons);
}

void TMsgDlg::ShowException(const std::exception &E)
{
    QString message = ExceptionMessage(E);
    QString details;
    // ENError is tested before EOleSysError because it derives from it; in the other order its Msg
    // and AlterMsg would never be used.
    if (const auto *error = dynamic_cast<const ENError *>(&E)) {
        message = error->Msg();
        details = error->AlterMsg();
    } else if (dynamic_cast<const EOleSysError *>(&E)) {
        // When LoadFromXML yields no root element, the exception's own message is shown and the
        // details stay empty.
        if (const TXMLElement root = LoadFromXML(message, false)) {
            message = GetCDATAValue(root, QStringLiteral("MESSAGE"));
            details = GetCDATAValue(root, QStringLiteral("ALTERMSG"));
        }
    }
    ShowDlg(mtError, NormalizeLineBreaks(message), NormalizeLineBreaks(details), {});
}

} // namespace Zelkan
