#pragma once

#include "DateTime.h"
#include "HTTPStreams.h"
#include "IniFile.h"
#include "NError.h"
#include "XMLUtils.h"
#include "ZelkanExport.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

namespace Zelkan {

/// The progress of a server job: the whole job and its current step.
struct TTransactStatus
{
    qint32 AllMax = 0;
    qint32 AllPosition = 0;
    QString AllCaption;
    qint32 LocalMax = 0;
    qint32 LocalPosition = 0;
    QString LocalCaption;
};

/// Arguments of a data-set provider read.
struct TFetchRequest
{
    QStringList paramNames;
    QStringList paramValues;
    QStringList fields;
    QStringList indexFieldNames;
    QStringList indexFieldValues;
    qint32 maxRows = -1;
    QStringList headFields;
    qint64 dataVersion = 0;
};

/// What a data-set provider read returns.
struct TFetchResult
{
    QStringList header;
    bool finished = false;
    qint64 dataVersion = 0;
    qint32 recordCount = 0;
    QStringList deletedRecords;
    TStringMatrix data;
};

/// One part of a provider's metadata: four columns of n records.
struct TMetadataPart
{
    QList<qint32> Column0;
    QStringList Column1;
    QList<qint32> Column2;
    QList<qint32> Column3;
};

using TMetadata = std::array<TMetadataPart, 3>;

/// The transport-neutral contract with the application server
/// ({3C265B71-0E2C-4F0D-B7CF-026F738B7B93}). Held by shared pointer; `Finalize` releases
/// the transport's resources before the object itself goes.
class ZELKAN_EXPORT IServIntf
{
public:
    virtual ~IServIntf() = default;

    virtual qint32 GetSessionID() = 0;
    virtual void Open(const QString &UserName, const QString &Password, qint64 BudgetID, TDateTime WorkDate) = 0;
    virtual QString CrtOpen(const QString &UserName, const QString &KeyPhrase, const QString &SignedPhrase,
        const QString &CrtSerialNumber, const QString &CrtIssuerSN, const QString &CrtEncodedBlob, qint64 BudgetID,
        TDateTime WorkDate)
        = 0;
    virtual void Close() = 0;
    virtual void Finalize() = 0;
    /// A login succeeded and no `Close` followed.
    virtual bool ServerInitialized() = 0;
    virtual QString ExecXML(const QString &XMLTask) = 0;
    virtual qint32 StartTransactJob(const QString &job) = 0;
    virtual QString FetchResult(qint32 jobID) = 0;
    virtual TTransactStatus GetTransactStatus(qint32 jobID) = 0;
    virtual bool CancelTransactJob(qint32 jobID) = 0;
    virtual TFetchResult Fetch(const QString &ProviderName, const TFetchRequest &request) = 0;
    virtual TMetadata GetMetadata(const QString &ProviderName) = 0;
    virtual bool GetInteractive() = 0;
    virtual void SetInteractive(bool Value) = 0;
};

/// The binary extension of the contract ({49A14E7A-A2B5-4A1A-B543-423A6D255490}).
class ZELKAN_EXPORT IServIntfEx
{
public:
    virtual ~IServIntfEx() = default;

    virtual QByteArray FetchResultEx(qint32 jobID) = 0;
    virtual QByteArray ProcessTransactJobEx(const QByteArray &job) = 0;
};

/// The re-login hook ({59043197-F6FD-4AF2-A98B-26BB9732D650}): asks the user to log in
/// again after the server lost the session.
class ZELKAN_EXPORT ILoginForm
{
public:
    virtual ~ILoginForm() = default;
    /// True when the user logged in again.
    virtual bool Logon() = 0;
};

/// The kind of a value read by `ValToDateTime`.
enum class TFieldDataType {
    Date,
    Time,
    DateTime,
};

// The process's one server connection. Everything runs on the user-interface thread.

/// Creates the transport chosen by the client parameter "ServerMode" ("HTTP" without
/// regard to case; any other value asks for CORBA). The previous interface is dropped
/// without `Finalize`.
ZELKAN_EXPORT void Init();
/// The same with the settings of the given ini ("ServerMode" of its section "SERVER").
ZELKAN_EXPORT void Init(const TIniFile &Ini);
/// Installs a transport made elsewhere (tests, tools).
ZELKAN_EXPORT void SetServIntf(std::shared_ptr<IServIntf> intf, bool corbaMode);

/// Closes the current session and logs in with the password's "ver3:" digest; the user
/// name, budget and date are remembered when the login succeeds.
ZELKAN_EXPORT void InitializeServer(
    const QString &UserName, const QString &Password, qint64 BudgetID, TDateTime WorkDate);
/// Makes sure the anonymous session of "nobody" is open.
ZELKAN_EXPORT void InitializeNoBodyServer();
/// Logs in with a certificate; returns the user name to show.
ZELKAN_EXPORT QString OpenConnection(const QString &UserName, const QString &KeyPhrase, const QString &SignedPhrase,
    const QString &CrtSerialNumber, const QString &CrtIssuerSN, const QString &CrtEncodedBlob, qint64 BudgetID,
    TDateTime WorkDate);
/// Finalises and drops the current interface; nothing without one.
ZELKAN_EXPORT void FinalizeServer();
ZELKAN_EXPORT bool ServerInitialized();

/// Runs an XML task synchronously and returns the result text; the server's error is
/// raised. Refuses a text without root element and a task with `timeout`.
ZELKAN_EXPORT QString ExecXML(const QString &XMLTask);
/// Loads a result, shows its warnings (then its hints) and removes them from the
/// document. An empty result gives an empty document.
ZELKAN_EXPORT TXMLDocument ParseResult(const QString &Result);
/// `Msg` of an ENError, the message of any other exception.
ZELKAN_EXPORT QString GetErrorMsg(const std::exception &E);
/// A date/time text of the server as the kind asked for.
ZELKAN_EXPORT TDateTime ValToDateTime(const QString &S, TFieldDataType DataType);

/// Keeps the current interface aside while another server is used.
ZELKAN_EXPORT void Stash();
/// Finalises the interface then current and makes the kept one current again.
ZELKAN_EXPORT void FinalizeAndPop();

ZELKAN_EXPORT void RegisterLoginForm(std::shared_ptr<ILoginForm> form);
ZELKAN_EXPORT void UnregisterLoginForm();

/// The current interface; null when there is none.
ZELKAN_EXPORT std::shared_ptr<IServIntf> GetServIntf();
/// Raises Exception "Server Connection is not initialized" without a current interface.
ZELKAN_EXPORT void CheckServerConnection();
/// Turns a server error text into the error to raise. For a lost session (code 8) with a
/// registered login object the user is asked to log in again: `Retry` tells the caller
/// to repeat the request; when the user gives up, the main window closes and the error is
/// the silent abort.
ZELKAN_EXPORT void HandleServerError(const QString &ErrorText, bool &Retry, std::unique_ptr<Exception> &Error);
ZELKAN_EXPORT bool IsCorbaMode();
ZELKAN_EXPORT bool SupportsServIntfEx();
/// The current interface's extension; Exception "Ошибка получения интерфейса
/// IServIntfEx" when it has none.
ZELKAN_EXPORT IServIntfEx &GetServIntfEx();

/// The result of a finished job, unpacked from its compressed form.
ZELKAN_EXPORT QString FetchResult(qint32 jobID);

} // namespace Zelkan
