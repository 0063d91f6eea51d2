#pragma once

#include "ServIntf.h"

#include <QHash>
#include <QStringList>

#include <functional>

/// A transport scripted by the test: XML tasks go to `onExecXML`, job statuses and
/// results come from the maps, every call is counted. Install it with `Install`.
class FakeServIntf : public Zelkan::IServIntf
{
public:
    /// Makes a fresh fake the process's current transport and returns it.
    static std::shared_ptr<FakeServIntf> Install();

    std::function<QString(const QString &task)> onExecXML = [](const QString &) { return QStringLiteral("<OK/>"); };
    QHash<qint32, Zelkan::TTransactStatus> statuses;
    QHash<qint32, QString> results;
    bool cancelAnswer = false;
    bool failStatus = false;
    QStringList tasks; ///< every XML task sent, in order
    QList<qint32> statusQueries;
    QList<qint32> cancelled;

    qint32 GetSessionID() override { return 1; }
    void Open(const QString &, const QString &, qint64, Zelkan::TDateTime) override { }
    QString CrtOpen(const QString &, const QString &, const QString &, const QString &, const QString &,
        const QString &, qint64, Zelkan::TDateTime) override
    {
        return {};
    }
    void Close() override { }
    void Finalize() override { }
    bool ServerInitialized() override { return true; }
    QString ExecXML(const QString &XMLTask) override
    {
        tasks << XMLTask;
        return onExecXML(XMLTask);
    }
    qint32 StartTransactJob(const QString &) override { return 0; }
    QString FetchResult(qint32 jobID) override { return results.value(jobID); }
    Zelkan::TTransactStatus GetTransactStatus(qint32 jobID) override;
    bool CancelTransactJob(qint32 jobID) override
    {
        cancelled << jobID;
        return cancelAnswer;
    }
    Zelkan::TFetchResult Fetch(const QString &, const Zelkan::TFetchRequest &) override { return {}; }
    Zelkan::TMetadata GetMetadata(const QString &) override { return {}; }
    bool GetInteractive() override { return false; }
    void SetInteractive(bool) override { }
};
