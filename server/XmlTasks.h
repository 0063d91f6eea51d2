#pragma once

#include "ClientFiles.h"
#include "ServerData.h"
#include "ServerJobs.h"
#include "Sessions.h"
#include "Transfers.h"

#include <QString>

/// What an XML task needs of the server.
struct TServerState
{
    TServerData &Data;
    TSessionTable &Sessions;
    TJobTable &Jobs;
    TTransferTable &Transfers;
    TClientFiles &ClientFiles;
};

/// The answer to one XML task of a session: a result document, "job started: " and a job
/// number, or an error answer. `logName` receives the task's tag and action.
QString ExecuteXmlTask(TServerState &state, qint32 sessionId, const QString &taskText, QString &logName);
