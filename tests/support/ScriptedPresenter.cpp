#include "ScriptedPresenter.h"

#include <gtest/gtest.h>

#include <QQueue>

class ScriptedPresenter::Script final : public Zelkan::IPresenter
{
public:
    struct Answer
    {
        QString TextPart;
        int Code;
    };

    int MessageBox(const QString &caption, const QString &text, int flags) override
    {
        Questions.append({ caption, text, flags });
        if (Answers.isEmpty()) {
            ADD_FAILURE() << "Unexpected message box: " << text.toStdString();
            return Zelkan::IDCANCEL;
        }
        const Answer answer = Answers.dequeue();
        EXPECT_TRUE(text.contains(answer.TextPart))
            << "Message box \"" << text.toStdString() << "\" does not contain \"" << answer.TextPart.toStdString()
            << "\"";
        return answer.Code;
    }

    QQueue<Answer> Answers;
    QList<Question> Questions;
};

ScriptedPresenter::ScriptedPresenter()
    : m_script(std::make_shared<Script>())
{
    Zelkan::SetPresenter(m_script);
}

ScriptedPresenter::~ScriptedPresenter()
{
    Zelkan::SetPresenter(nullptr);
    for (const Script::Answer &answer : m_script->Answers)
        ADD_FAILURE() << "Expected message box never came: " << answer.TextPart.toStdString();
}

ScriptedPresenter &ScriptedPresenter::Expect(const QString &textPart, int answer)
{
    m_script->Answers.enqueue({ textPart, answer });
    return *this;
}

const QList<ScriptedPresenter::Question> &ScriptedPresenter::Questions() const
{
    return m_script->Questions;
}
