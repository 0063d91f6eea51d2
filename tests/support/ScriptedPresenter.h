#pragma once

#include "Presenter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

/// Installs a presenter that answers from a script for as long as it lives. Every message
/// box and dialog is recorded; one that the script did not expect fails the test, and so do expected
/// ones that never came.
class ScriptedPresenter
{
public:
    /// A message box (caption, text, flags), a message dialog (type, text, details,
    /// buttons) or a job's progress window (text "job N", flags 1 with the subtask bar).
    struct Question
    {
        bool IsDialog = false;
        QString Caption;
        QString Text;
        int Flags = 0;
        Zelkan::TMsgDlgType DlgType = Zelkan::mtWarning;
        QString Details;
        Zelkan::TMsgDlgButtons Buttons;
    };

    ScriptedPresenter();
    ~ScriptedPresenter();
    ScriptedPresenter(const ScriptedPresenter &) = delete;
    ScriptedPresenter &operator=(const ScriptedPresenter &) = delete;

    /// The next message box must contain `textPart`; it is answered with `answer`.
    ScriptedPresenter &Expect(const QString &textPart, int answer);

    const QList<Question> &Questions() const;
    /// How often the main window was asked to close.
    int MainWindowCloses() const;
    /// The update progress shown: caption, first status, then every maximum and status.
    const QStringList &UpdateProgress() const;

private:
    class Script;
    std::shared_ptr<Script> m_script;
};
