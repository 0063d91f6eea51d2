#pragma once

#include "Presenter.h"

#include <QList>
#include <QString>

#include <memory>

/// Installs a presenter that answers from a script for as long as it lives. Every message
/// box is recorded; one that the script did not expect fails the test, and so do expected
/// ones that never came.
class ScriptedPresenter
{
public:
    struct Question
    {
        QString Caption;
        QString Text;
        int Flags = 0;
    };

    ScriptedPresenter();
    ~ScriptedPresenter();
    ScriptedPresenter(const ScriptedPresenter &) = delete;
    ScriptedPresenter &operator=(const ScriptedPresenter &) = delete;

    /// The next message box must contain `textPart`; it is answered with `answer`.
    ScriptedPresenter &Expect(const QString &textPart, int answer);

    const QList<Question> &Questions() const;

private:
    class Script;
    std::shared_ptr<Script> m_script;
};
