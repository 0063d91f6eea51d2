#pragma once

#include "Presenter.h"

#include <optional>

/// The presenter of the command-line client: messages go to the standard error stream;
/// questions are answered by --yes / --no, or refused (the answer that changes nothing)
/// when neither was given.
class TTerminalPresenter final : public Zelkan::IPresenter
{
public:
    /// `answer`: true for --yes, false for --no, nothing when not given.
    explicit TTerminalPresenter(std::optional<bool> answer);

    int MessageBox(const QString &caption, const QString &text, int flags) override;
    int ShowDlg(Zelkan::TMsgDlgType type, const QString &message, const QString &details,
        Zelkan::TMsgDlgButtons buttons) override;
    int ShowJobProgress(qint32 jobID, bool showLocalProgress, QObject *owner) override;
    std::unique_ptr<Zelkan::IUpdateProgress> ShowUpdateProgress(const QString &caption, const QString &status) override;
    void CloseMainWindow() override;

private:
    std::optional<bool> m_answer;
};
