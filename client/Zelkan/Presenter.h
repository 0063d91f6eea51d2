#pragma once

#include "ZelkanExport.h"

#include <QString>

#include <memory>

namespace Zelkan {

/// Message-box flags; they combine by addition.
enum TMessageBoxFlag : int {
    MB_OK = 0x00,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_TASKMODAL = 0x2000,
};

/// The code of the pressed button.
enum TMessageBoxResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

/// The one way from the kernel and the update code to the user: everything they show or
/// ask goes through the presenter installed at start-up. Programs install the Qt
/// presenter, tests a scripted one; logic never creates widgets itself.
class ZELKAN_EXPORT IPresenter
{
public:
    virtual ~IPresenter() = default;

    /// A modal message box with buttons and icon from `flags`; returns the code of the
    /// pressed button.
    virtual int MessageBox(const QString &caption, const QString &text, int flags) = 0;
};

/// Installs the presenter for the process; null restores the default one, which has no
/// window: it writes the message to the standard error stream and gives the answer that
/// changes nothing (OK, or No to a question).
ZELKAN_EXPORT void SetPresenter(std::shared_ptr<IPresenter> presenter);

/// The presenter in charge.
ZELKAN_EXPORT IPresenter &Presenter();

} // namespace Zelkan
