#pragma once

#include "HTTPStreams.h"
#include "HttpClient.h"
#include "IniFile.h"
#include "ServIntf.h"
#include "ZelkanExport.h"

#include <memory>

namespace Zelkan {

enum TCompressorType {
    ctNone,
    ctZLib,
};

/// The server contract over HTTP: every operation is one POST of a binary body (a task
/// word and the operation's fields) to the one configured URL. Settings: "URL",
/// "ProxyServer", "ProxyPort", "ProxyUser", "ProxyPassword", "ProxyAuthentication",
/// "Compressor" ("NONE"/"ZLIB"), "CompressLevel" ("NONE", "FASTEST", "DEFAULT", "MAX") and
/// "Interactive" (ask before retrying a refused connection).
class ZELKAN_EXPORT THTTPIntf : public IServIntf
{
public:
    /// Settings from the client parameters.
    THTTPIntf();
    /// Settings from the given ini: section "HTTP", "Interactive" from "SERVER".
    explicit THTTPIntf(const TIniFile &ini);
    ~THTTPIntf() override;

    qint32 GetSessionID() override { return FSessionID; }
    void Open(const QString &UserName, const QString &Password, qint64 BudgetID, TDateTime WorkDate) override;
    QString CrtOpen(const QString &UserName, const QString &KeyPhrase, const QString &SignedPhrase,
        const QString &CrtSerialNumber, const QString &CrtIssuerSN, const QString &CrtEncodedBlob, qint64 BudgetID,
        TDateTime WorkDate) override;
    void Close() override;
    void Finalize() override;
    bool ServerInitialized() override { return FInitialized; }
    QString ExecXML(const QString &XMLTask) override;
    qint32 StartTransactJob(const QString &job) override;
    QString FetchResult(qint32 jobID) override;
    TTransactStatus GetTransactStatus(qint32 jobID) override;
    bool CancelTransactJob(qint32 jobID) override;
    TFetchResult Fetch(const QString &ProviderName, const TFetchRequest &request) override;
    TMetadata GetMetadata(const QString &ProviderName) override;
    bool GetInteractive() override { return FInteractive; }
    void SetInteractive(bool Value) override { FInteractive = Value; }

    QString URL() const { return FURL; }
    TCompressorType CompressorType() const { return FCompressorType; }
    TCompressionLevel CompressLevel() const { return FCompressLevel; }
    qint8 ServerCompressLevel() const { return FServerCompressLevel; }
    const THttpProxy &Proxy() const { return FProxy; }

    /// The user agent of every request.
    static const QString UserAgent;

private:
    using TSetting = std::function<QString(const char *key)>;
    void configure(const TSetting &http, const TSetting &server);

    /// A request body for the task; `fromSettings` selects the levels of the settings,
    /// otherwise level 0 is used for the request and asked for the response.
    std::unique_ptr<TRequestStream> CreateRequest(quint8 task, bool requestFromSettings, bool responseFromSettings);
    std::unique_ptr<TResponseStream> SendRequest(TRequestStream &request);
    [[noreturn]] void RaiseLoginRefusal(TResponseStream &response);
    void CheckOpenSessions(const QString &UserName, const QString &CrtSerialNumber, const QString &CrtIssuerSN);
    std::unique_ptr<TResponseStream> sendLogin(TRequestStream &request);

    qint32 FSessionID = 0;
    bool FInitialized = false;
    bool FInteractive = false;
    QString FURL;
    std::unique_ptr<THttpClient> FHTTP;
    THttpProxy FProxy;
    TCompressorType FCompressorType = ctNone;
    TCompressionLevel FCompressLevel = clNone;
    qint8 FServerCompressLevel = 0;
};

} // namespace Zelkan
