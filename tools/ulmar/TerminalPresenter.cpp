/*
 * Gives the presenter interface a terminal form: every message, detail and caption goes as one
 * line to standard error, and each question gets the answer fixed at construction. Job progress is
 * left to the job manager, and update progress is reduced to status lines by a progress object
 * that ignores the maximum.
 */
#include "TerminalPresenter.h"

#include <cstdio>

using namespace Zelkan;

namespace {

void print(const QString &text)
{
    // The text is converted to the local 8-bit encoding, and a newline is added.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

class TQuietProgress final : public IUpdateProgress
{
public:
    void SetMaximum(int) override { }
    void SetStatus(const QString &text) override { print(text); }
};

} // namespace

TTerminalPresenter::TTerminalPresenter(std::optional<bool> answer)
    : m_answer(answer)
{
}

int TTerminalPresenter::MessageBox(const QString &, const QString &text, int flags)
{
    print(text);
    // Only MB_YESNO asks a question; every other message is simply acknowledged with IDOK.
    if (!(flags & MB_YESNO))
        return IDOK;
    // When no answer was given, the question counts as answered No.
    const bool yes = m_answer.value_or(false);
    print(yes ? QStringLiteral("-> Да (--yes)") : QStringLiteral("-> Нет"));
    return yes ? IDYES : IDNO;
}

int TTerminalPresenter::ShowDlg(TMsgDlgType, const QString &message, const QString &details, TMsgDlgButtons buttons)
{
    print(message);
    if (!details.isEmpty())
        print(details);
    // A dialog with no buttons, or with only OK, is acknowledged without an answer line.
    if (buttons.isEmpty() || buttons == TMsgDlgButtons { mbOK })
        return mrOk;
    if (m_answer.value_or(false) && buttons.contains(mbYes)) {
        print(QStringLiteral("-> Да (--yes)"));
        return mrYes;
    }
    print(QStringLiteral("-> Нет"));
    // A refusal returns mrCancel, even when the dialog offers No.
    return mrCancel;
}

int TTerminalPresenter::ShowJobProgress(qint32, bool, QObject *)
{
    return mrNone; // the result comes through the job manager
}

std::unique_ptr<IUpdateProgress> TTerminalPresenter::ShowUpdateProgress(const QString &caption, const QString &)
{
    print(caption);
    return std::make_unique<TQuietProgress>();
}

void TTerminalPresenter::CloseMainWindow()
{
}
