#pragma once

#include "Presenter.h"
#include "ZelkanExport.h"

#include <QString>

#include <exception>

namespace Zelkan {

/// The system's modal message dialog, shown through the presenter: warnings, errors with
/// a details area, information and confirmations. Each call returns the result code of
/// the pressed button (2 for Esc or the close box).
class ZELKAN_EXPORT TMsgDlg
{
public:
    static int ShowDlg(TMsgDlgType type, const QString &message, const QString &details, TMsgDlgButtons buttons);
    static int ShowConfirmation(const QString &message, TMsgDlgButtons buttons);
    static int ShowInformation(const QString &message, TMsgDlgButtons buttons);
    static int ShowWarning(const QString &message, TMsgDlgButtons buttons);
    /// An error with its details: for an ENError `Msg` and `AlterMsg`; for an error from a
    /// component whose message is an error description document, its MESSAGE and
    /// ALTERMSG; otherwise the message alone.
    static void ShowException(const std::exception &E);
};

} // namespace Zelkan
