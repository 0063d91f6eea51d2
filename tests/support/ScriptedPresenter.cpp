/*
 * Stands in for the process's presenter during one test. The constructor installs a shared Script,
 * and the destructor uninstalls it and fails the test for each expected question still queued.
 * Expect queues a text fragment with its answer code. Each message box, dialog or job progress
 * call records a Question and takes the next queued answer in order. Update progress and
 * main-window closes are only recorded, and the accessors read them back.
 */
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
        Questions.append({ false, caption, text, flags, Zelkan::mtWarning, {}, {} });
        return answer(text);
    }

    int ShowDlg(Zelkan::TMsgDlgType type, const QString &message, const QString &details,
        Zelkan::TMsgDlgButtons buttons) override
    {
        Questions.append({ true, {}, message, 0, type, details, buttons });
        return answer(message);
    }

    int ShowJobProgress(qint32 jobID, bool showLocalProgress, QObject *) override
    {
        // Job progress is recorded as a question with the text "job N" and showLocalProgress
        // stored as a flag of 1 or 0, so a test expects it like any other question.
        Questions.append({ true, {}, QStringLiteral("job %1").arg(jobID), showLocalProgress ? 1 : 0,
            Zelkan::mtInformation, {}, {} });
        return answer(Questions.last().Text);
    }

    // Update progress is recorded, never asked: every status becomes a line of the log.
    class Progress final : public Zelkan::IUpdateProgress
    {
    public:
        explicit Progress(QStringList &log)
            : m_log(log)
        {
        }
        void SetMaximum(int maximum) override { m_log << QStringLiteral("maximum %1").arg(maximum); }
        void SetStatus(const QString &text) override { m_log << text; }

    private:
        QStringList &m_log;
    };

    std::unique_ptr<Zelkan::IUpdateProgress> ShowUpdateProgress(const QString &caption, const QString &status) override
    {
        // The caption and status open the log, and the returned Progress appends to the same list.
        UpdateProgress << caption << status;
        return std::make_unique<Progress>(UpdateProgress);
    }

    void CloseMainWindow() override { ++MainWindowCloses; }

    int answer(const QString &text)
    {
        // With no answer queued, the test fails and IDCANCEL is returned to the caller.
        if (Answers.isEmpty()) {
            ADD_FAILURE() << "Unexpected question: " << text.toStdString();
            return Zelkan::IDCANCEL;
        }
        const Answer answer = Answers.dequeue();
        // Answers match by substring in queue order, so an expected part "job 7" matches the
        // question "job 7". A mismatch fails the test but still returns the queued code.
        EXPECT_TRUE(text.contains(answer.TextPart))
            << "Question \"" << text.toStdString() << "\" does not contain \"" << answer.TextPart.toStdString() << "\"";
        return answer.Code;
    }

    QQueue<Answer> Answers;
    QList<Question> Questions;
    int MainWindowCloses = 0;
    QStringList UpdateProgress;
};

ScriptedPresenter::ScriptedPresenter()
    : m_script(std::make_shared<Script>())
{
    Zelkan::SetPresenter(m_script);
}

ScriptedPresenter::~ScriptedPresenter()
{
    // The presenter is uninstalled before the leftover answers are reported.
    Zelkan::SetPresenter(nullptr);
    for (const Script::Answer &answer : m_script->Answers)
        ADD_FAILURE() << "Expected question never came: " << answer.TextPart.toStdString();
}

ScriptedPresenter &ScriptedPresenter::Expect(const QString &textPart, int answer)
{
    // Returns the object itself, so several Expect calls can be chained in order.
    m_script->Answers.enqueue({ textPart, answer });
    return *this;
}

const QList<ScriptedPresenter::Question> &ScriptedPresenter::Questions() const
{
    return m_script->Questions;
}

int ScriptedPresenter::MainWindowCloses() const
{
    return m_script->MainWindowCloses;
}

const QStringList &ScriptedPresenter::UpdateProgress() const
{
    return m_script->UpdateProgress;
}
