#pragma once

#include "ZelkanExport.h"

#include <QObject>
#include <QString>

#include <initializer_list>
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

/// Kind of a message dialog: its icon, sound and, for errors, the details area.
enum TMsgDlgType {
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3,
};

/// Buttons of a message dialog, in the order they are shown.
enum TMsgDlgBtn {
    mbYes = 0,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose,
};

/// A set of buttons.
class TMsgDlgButtons
{
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
    {
        for (const TMsgDlgBtn b : buttons)
            m_bits |= bit(b);
    }
    constexpr bool contains(TMsgDlgBtn b) const { return (m_bits & bit(b)) != 0; }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr bool operator==(const TMsgDlgButtons &) const = default;

private:
    static constexpr quint16 bit(TMsgDlgBtn b) { return static_cast<quint16>(1u << b); }
    quint16 m_bits = 0;
};

/// Result codes of a message dialog besides those of the message box.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrClose = 8,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

/// The progress window of a client update: a status line and a bar advanced one step per
/// status. Closed when the object goes.
class ZELKAN_EXPORT IUpdateProgress
{
public:
    virtual ~IUpdateProgress() = default;
    virtual void SetMaximum(int maximum) = 0;
    /// Advances the bar by one step and shows the text.
    virtual void SetStatus(const QString &text) = 0;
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

    /// The system's message dialog, modal; `details` are shown on request (errors).
    /// Returns the result code of the pressed button, 2 for Esc or the close box.
    virtual int ShowDlg(TMsgDlgType type, const QString &message, const QString &details, TMsgDlgButtons buttons) = 0;

    /// Shows the progress of a server job modally until it ends or the user hides the
    /// window; the subtask bar when `showLocalProgress`. Returns 1 when the window closed
    /// because the job ended (its result delivered), anything else when it was hidden.
    virtual int ShowJobProgress(qint32 jobID, bool showLocalProgress, QObject *owner) = 0;

    /// Shows the progress window of an update (no close box, on top, centred).
    virtual std::unique_ptr<IUpdateProgress> ShowUpdateProgress(const QString &caption, const QString &status) = 0;

    /// Closes the application's main window without asking (the user gave up logging in
    /// again after the server lost the session).
    virtual void CloseMainWindow() = 0;
};

/// Installs the presenter for the process; null restores the default one, which has no
/// window: it writes the message to the standard error stream and gives the answer that
/// changes nothing (OK, or No/Cancel to a question); it shows no job or update progress
/// (the log has the update's lines) and has no main window to close.
ZELKAN_EXPORT void SetPresenter(std::shared_ptr<IPresenter> presenter);

/// The presenter in charge.
ZELKAN_EXPORT IPresenter &Presenter();

} // namespace Zelkan
