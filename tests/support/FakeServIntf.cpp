/*
 * Install makes a new fake the current transport. GetTransactStatus records each queried id and
 * throws when failStatus is set; otherwise it returns the scripted status or a fixed default.
 */
#include "FakeServIntf.h"

#include "Exceptions.h"

std::shared_ptr<FakeServIntf> FakeServIntf::Install()
{
    auto fake = std::make_shared<FakeServIntf>();
    Zelkan::SetServIntf(fake, false);
    return fake;
}

Zelkan::TTransactStatus FakeServIntf::GetTransactStatus(qint32 jobID)
{
    statusQueries << jobID;
    if (failStatus)
        throw Zelkan::Exception(QStringLiteral("connection lost"));
    return statuses.value(jobID, Zelkan::TTransactStatus { 10, 1, QStringLiteral("Расчёт"), 0, 0, QString() });
}
