/*
 * Performs blocking HTTP POSTs with libcurl while keeping the Qt event loop running. THttpClient
 * hands its settings to an Engine, which holds one curl multi handle; post configures an easy
 * handle, adds it to the multi handle and waits in a nested event loop until action sees the
 * transfer done. socketCallback and timerCallback turn curl's wishes into socket notifiers and a
 * single-shot timer, whose events call action again. Finished easy handles stay idle for the next
 * post, and curl results and HTTP statuses become EConnectionRefused, ENetworkError or
 * EHttpProtocolError.
 */
#include "HttpClient.h"

#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

namespace Zelkan {

namespace {

constexpr long kConnectTimeoutSeconds = 30;

struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void ensureCurl()
{
    // Created at the first Engine and cleaned up at program exit, so curl's global setup runs
    // once.
    static CurlGlobal global;
}

size_t appendBody(char *data, size_t size, size_t count, void *userp)
{
    static_cast<QByteArray *>(userp)->append(data, static_cast<qsizetype>(size * count));
    // Returning the full size tells curl every byte was taken; any other value would abort the
    // transfer.
    return size * count;
}

} // namespace

// Drives libcurl's multi interface from Qt's event loop: socket notifiers tell curl
// when a socket is ready, a timer serves curl's time-outs. Every request waits in its own
// nested loop; the multi handle serves all of them, so nested requests share the
// connection cache.
class THttpClient::Engine : public QObject
{
public:
    // Lives on the stack of post; curl finds it again through CURLOPT_PRIVATE, and the write
    // callback and error buffer point into it, so it must outlive the handle's stay in the multi
    // handle.
    struct Transfer
    {
        CURL *easy = nullptr;
        bool done = false;
        CURLcode result = CURLE_OK;
        QByteArray response;
        char error[CURL_ERROR_SIZE] = {};
        QPointer<QEventLoop> loop;
    };

    Engine()
    {
        ensureCurl();
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Engine::socketCallback);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Engine::timerCallback);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_timer.setSingleShot(true);
        // On timeout CURL_SOCKET_TIMEOUT lets curl serve every time-out that is due.
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { action(CURL_SOCKET_TIMEOUT, 0); });
    }

    ~Engine() override
    {
        for (auto it = m_notifiers.begin(); it != m_notifiers.end(); ++it) {
            delete it->read;
            delete it->write;
        }
        for (CURL *easy : std::as_const(m_idle))
            curl_easy_cleanup(easy);
        curl_multi_cleanup(m_multi);
    }

    QByteArray post(const QString &url, const QByteArray &body)
    {
        Transfer transfer;
        // A reused handle keeps the options of its last request, so every option that may differ
        // is set again below.
        transfer.easy = takeEasy();
        const QByteArray urlBytes = url.toUtf8();
        curl_slist *headers = nullptr;
        // Leave out what curl would add on its own: the server expects none of it.
        headers = curl_slist_append(headers, "Content-Type:");
        headers = curl_slist_append(headers, "Accept:");
        headers = curl_slist_append(headers, "Expect:");
        CURL *easy = transfer.easy;
        curl_easy_setopt(easy, CURLOPT_URL, urlBytes.constData());
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // curl does not copy this body; it stays valid because post returns only after the
        // transfer ends.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer.response);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, m_userAgent.constData());
        if (!m_proxy.Host.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXY, m_proxyHost.constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(m_proxy.Port));
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, m_proxyUser.constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, m_proxyPassword.constData());
            // Basic alone makes curl send the credentials with the first request.
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, m_proxy.BasicAtOnce ? CURLAUTH_BASIC : CURLAUTH_ANY);
        } else {
            // The empty proxy clears a proxy left on a reused handle and stops curl from taking
            // one from the environment.
            curl_easy_setopt(easy, CURLOPT_PROXY, "");
        }

        QEventLoop loop;
        transfer.loop = &loop;
        curl_multi_add_handle(m_multi, easy);
        // This first call may already finish the transfer, e.g. on an immediate connection error;
        // then no loop runs.
        action(CURL_SOCKET_TIMEOUT, 0); // starts the transfer
        if (!transfer.done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);

        long status = 0;
        // Read before the handle leaves the multi handle; it stays 0 when no response arrived.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(m_multi, easy);
        // Cleared before the list is freed, so the idle handle holds no pointer to freed memory.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        const CURLcode result = transfer.result;
        const QString reason = QString::fromUtf8(transfer.error[0] ? transfer.error : curl_easy_strerror(result));
        m_idle.append(easy); // kept for its connection

        // A refused connection gets its own type, which THTTPIntf retries; a transport failure
        // wins over any status, and only a completed transfer with status 400 or above raises
        // EHttpProtocolError.
        if (result == CURLE_COULDNT_CONNECT)
            throw EConnectionRefused(QStringLiteral("Connection refused: %1").arg(reason));
        if (result != CURLE_OK)
            throw ENetworkError(QStringLiteral("HTTP request to %1 failed: %2").arg(url, reason));
        if (status >= 400)
            throw EHttpProtocolError(static_cast<int>(status), QStringLiteral("HTTP/1.1 %1").arg(status));
        return std::move(transfer.response);
    }

    QByteArray m_userAgent;
    THttpProxy m_proxy;
    QByteArray m_proxyHost, m_proxyUser, m_proxyPassword;

private:
    struct Notifiers
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    CURL *takeEasy()
    {
        // The most recently used handle is taken first.
        if (!m_idle.isEmpty())
            return m_idle.takeLast();
        return curl_easy_init();
    }

    void action(curl_socket_t socket, int events)
    {
        int running = 0;
        curl_multi_socket_action(m_multi, socket, events, &running);
        int pending = 0;
        // Every finished transfer is marked and its own loop told to quit; with nested loops an
        // outer one returns only after the inner one.
        while (CURLMsg *message = curl_multi_info_read(m_multi, &pending)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer *transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            transfer->done = true;
            transfer->result = message->data.result;
            if (transfer->loop)
                transfer->loop->quit();
        }
    }

    static int socketCallback(CURL *, curl_socket_t socket, int what, void *userp, void *)
    {
        auto *self = static_cast<Engine *>(userp);
        // A socket seen first gets an empty entry here; notifiers are made only for a wanted
        // direction and afterwards only enabled or disabled.
        Notifiers &n = self->m_notifiers[socket];
        const auto update = [self, socket](QSocketNotifier *&notifier, QSocketNotifier::Type type, bool wanted) {
            if (wanted && !notifier) {
                notifier = new QSocketNotifier(socket, type);
                const int event = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
                QObject::connect(notifier, &QSocketNotifier::activated, self,
                    [self, socket, event] { self->action(socket, event); });
            }
            if (notifier)
                notifier->setEnabled(wanted);
        };
        if (what == CURL_POLL_REMOVE) {
            // The notifiers may be the very ones whose signal is being delivered.
            if (n.read)
                n.read->deleteLater();
            if (n.write)
                n.write->deleteLater();
            // Also disabled, since deleteLater keeps them alive until the loop runs and they must
            // not fire for a socket curl has dropped.
            if (n.read)
                n.read->setEnabled(false);
            if (n.write)
                n.write->setEnabled(false);
            self->m_notifiers.remove(socket);
            return 0;
        }
        update(n.read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        update(n.write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
        return 0;
    }

    static int timerCallback(CURLM *, long timeoutMs, void *userp)
    {
        auto *self = static_cast<Engine *>(userp);
        // A negative time-out means curl wants no timer; 0 fires on the next loop pass.
        if (timeoutMs < 0)
            self->m_timer.stop();
        else
            self->m_timer.start(static_cast<int>(timeoutMs));
        return 0;
    }

    CURLM *m_multi = nullptr;
    QTimer m_timer;
    QHash<curl_socket_t, Notifiers> m_notifiers;
    QList<CURL *> m_idle;
};

THttpClient::THttpClient()
    : m_engine(std::make_unique<Engine>())
{
    // Gives the agent a defined empty value until a real one is set.
    SetUserAgent(QString());
}

THttpClient::~THttpClient() = default;

void THttpClient::SetUserAgent(const QString &agent)
{
    m_engine->m_userAgent = agent.toUtf8();
}

void THttpClient::SetProxy(const THttpProxy &proxy)
{
    m_engine->m_proxy = proxy;
    // Text settings are kept as UTF-8 bytes that post passes to curl.
    m_engine->m_proxyHost = proxy.Host.toUtf8();
    m_engine->m_proxyUser = proxy.User.toUtf8();
    m_engine->m_proxyPassword = proxy.Password.toUtf8();
}

QByteArray THttpClient::Post(const QString &url, const QByteArray &body)
{
    return m_engine->post(url, body);
}

} // namespace Zelkan
