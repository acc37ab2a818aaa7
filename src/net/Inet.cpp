/*
 * Runs one HTTP request at a time over Qt's network access. Execute resets the per-request state,
 * builds the request and picks the access object through accessFor; attach wires the reply's
 * signals to handlers that ignore any reply other than the current one. onMetaData and onFinished
 * advance the reported state through raiseState, and onFinished may send a GET or HEAD once more
 * through askAgain. GetChunk and OpenURL pull the body, waiting in short slices on the event pump
 * through waitForBody, which can end a silent request. m_generation lets a read loop notice that a
 * call made while it waited started another request.
 */
#include "net/Inet.h"

#include "net/TransferVerdict.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Logging.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The body bytes the client keeps ready: enough to keep a fast server busy while the caller
// writes, small enough that memory stays flat whatever the file's size.
constexpr qint64 kReadBufferSize = 1024 * 1024;
// How long one wait for body data or the end of a request may block before the loop looks
// again; any event ends it earlier.
constexpr int kWaitSliceMs = 50;
// How much of the reply's buffer GetChunk takes over at a time.
constexpr qint64 kHoldBytes = 256 * 1024;

// These are the statuses the client may follow by itself; isFollowedRedirect uses them to skip the
// metadata of an intermediate answer.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "host:port" (a scheme in front is tolerated); the port falls back to fallbackPort.
QNetworkProxy httpProxyFrom(const QString& text, int fallbackPort)
{
    QString hostPort = text.trimmed();
    const qsizetype scheme = hostPort.indexOf(u"://"_s);
    if (scheme >= 0) {
        hostPort = hostPort.mid(scheme + 3);
    }
    while (hostPort.endsWith(u'/')) {
        hostPort.chop(1);
    }
    QString host = hostPort;
    int port = fallbackPort;
    const qsizetype colon = hostPort.lastIndexOf(u':');
    // The check for a closing bracket keeps a bracketed IPv6 address without a port from being
    // split at its last colon.
    if (colon >= 0 && !hostPort.endsWith(u']')) {
        host = hostPort.left(colon);
        bool ok = false;
        const int parsed = hostPort.mid(colon + 1).trimmed().toInt(&ok);
        // A port that does not parse or lies outside 1 to 65535 leaves fallbackPort in place.
        if (ok && parsed > 0 && parsed < 65536) {
            port = parsed;
        }
    }
    host = host.trimmed();
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    }
    // fallbackPort itself may be 0 or out of range, so 80 is the last resort.
    if (port <= 0 || port > 65535) {
        port = 80;
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port));
}

} // namespace

Inet::Inet(QNetworkAccessManager& network, Clock& clock, EventPump& pump, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_clock(clock)
    , m_pump(pump)
{
}

Inet::~Inet() { discardReply(); }

// The proxy is parsed again on every call, so a changed Proxy() or RemotePort() takes effect on
// the next request. The proxy access object is created once and owned by this client.
QNetworkAccessManager& Inet::accessFor()
{
    const QNetworkProxy proxy = httpProxyFrom(m_proxy, m_remotePort);
    // The named-proxy type with an empty or unparseable host falls back to the handed-in access.
    if (m_accessType != kNamedProxy || proxy.hostName().isEmpty()) {
        return m_network; // no proxy named: the system's settings
    }
    if (!m_proxyNetwork) {
        m_proxyNetwork = new QNetworkAccessManager(this);
        // Same cookies as every other transfer; the jar stays owned where it was.
        if (QNetworkCookieJar* jar = m_network.cookieJar()) {
            // setCookieJar reparents the jar to the new access object; restoring the old parent
            // keeps the shared jar from being deleted along with this client.
            QObject* owner = jar->parent();
            m_proxyNetwork->setCookieJar(jar);
            jar->setParent(owner);
        }
    }
    if (m_proxyNetwork->proxy() != proxy) {
        m_proxyNetwork->setProxy(proxy);
    }
    return *m_proxyNetwork;
}

void Inet::Execute(const QString& url, const QString& operation, const QByteArray& inputData,
                   const QString& headers)
{
    discardReply();
    // Bumping the generation makes a GetChunk or OpenURL loop still waiting on the old request
    // stop instead of reading this one.
    ++m_generation;
    m_held.clear();
    m_heldPos = 0;
    m_url = url;
    m_answerUrl.clear();
    m_headersReady = false;
    m_ended = false;
    m_cancelled = false;
    m_lastState = NoState;
    m_responseCode = 0;
    m_responseInfo.clear();
    // The stall limit is measured from here until the first sign of life.
    m_lastActivity = m_clock.seconds();
    m_stalled = false;
    m_received = 0;
    m_error = QNetworkReply::NoError;

    const QUrl target(url.trimmed(), QUrl::TolerantMode);
    qCDebug(lcNetwork) << "request" << operation << target.toString()
                       << (m_accessType == kNamedProxy ? u"via proxy "_s + m_proxy : QString());
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Lines without a colon, or starting with one, are dropped; a repeated name replaces the
    // earlier value.
    for (const QString& line : headers.split(u"\r\n"_s, Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0) {
            request.setRawHeader(line.left(colon).trimmed().toUtf8(),
                                 line.mid(colon + 1).trimmed().toUtf8());
        }
    }
    // The body is stored as the server sends it, and its length is the announced one.
    if (!request.hasRawHeader("Accept-Encoding")) {
        request.setRawHeader("Accept-Encoding", "identity");
    }

    // A literal IP address needs no lookup, so ResolvingHost and HostResolved are never raised for
    // it.
    const bool literalHost = !QHostAddress(target.host()).isNull();
    if (!target.host().isEmpty() && !literalHost) {
        raiseState(ResolvingHost);
    }

    QNetworkAccessManager& network = accessFor();
    const QByteArray verb = operation.trimmed().toUpper().toLatin1();
    // Kept so askAgain can send the same request again.
    m_request = request;
    m_verb = verb;
    m_askedAgain = false;
    QNetworkReply* reply = nullptr;
    // An empty verb counts as GET; any verb not listed here goes out through sendCustomRequest
    // with inputData as its body.
    if (verb.isEmpty() || verb == "GET") {
        reply = network.get(request);
    } else if (verb == "HEAD") {
        reply = network.head(request);
    } else if (verb == "POST") {
        reply = network.post(request, inputData);
    } else if (verb == "PUT") {
        reply = network.put(request, inputData);
    } else {
        reply = network.sendCustomRequest(request, verb, inputData);
    }
    attach(reply);
}

void Inet::attach(QNetworkReply* reply)
{
    m_reply = reply;
    // The bounded buffer makes the network side pause when the caller reads slowly.
    reply->setReadBufferSize(kReadBufferSize);
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this, reply] {
        if (reply != m_reply) {
            return;
        }
        if (m_lastState == ResolvingHost) {
            raiseState(HostResolved);
        }
        raiseState(Connecting);
    });
    connect(reply, &QNetworkReply::requestSent, this, [this, reply] {
        if (reply != m_reply) {
            return;
        }
        m_lastActivity = m_clock.seconds();
        // The request was sent, so Connected is raised first if the connecting signal was never
        // seen.
        if (m_lastState < Connected) {
            raiseState(Connected);
        }
        raiseState(RequestSent);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply == m_reply) {
            onMetaData();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_reply) {
            m_lastActivity = m_clock.seconds();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply) {
            onFinished();
        }
    });
    // A reply that was finished before the connections existed is handled at once; the m_ended
    // check in onFinished makes a later finished signal a no-op.
    if (reply->isFinished() && !m_ended) {
        onFinished();
    }
}

bool Inet::isFollowedRedirect() const
{
    // The status comes before the headers, so a redirect is recognised by its status alone;
    // one the client does not follow (no location) ends the request instead.
    if (!m_reply || !isRedirectStatus(statusCode())) {
        return false;
    }
    // An unset attribute counts as followed; only ManualRedirectPolicy makes a 3xx the final
    // answer.
    const QVariant policy = m_reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    return !policy.isValid() || policy.toInt() != QNetworkRequest::ManualRedirectPolicy;
}

void Inet::onMetaData()
{
    m_lastActivity = m_clock.seconds();
    // Status 0 means no HTTP status has arrived yet.
    if (statusCode() == 0 || isFollowedRedirect()) {
        return; // the client goes on to the next location by itself
    }
    if (!m_headersReady) {
        qCDebug(lcNetwork) << "answer" << statusCode() << "for" << m_url << "length"
                           << m_reply->rawHeader("Content-Length");
        m_headersReady = true;
        // After followed redirects, the reply's URL is the final location, which answerUrl()
        // reports.
        m_answerUrl = m_reply->url().toString();
        raiseState(ReceivingResponse);
    }
}

void Inet::onFinished()
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    // A status seen only at the finish still counts as headers, so GetHeader works after a quick
    // answer.
    m_headersReady = m_headersReady || statusCode() != 0;
    // m_cancelled is set before abort() runs, so a cancelled request raises no state and is not
    // sent again.
    if (m_cancelled) {
        return;
    }
    // When askAgain attaches a new reply, that reply's own finish does the judging.
    if (askAgain()) {
        return;
    }
    const QNetworkReply::NetworkError error = m_reply->error();
    m_error = error;
    TransferFacts facts = TransferFacts::of(*m_reply);
    facts.declaredLength = -1; // only whether an answer came whole matters here
    if (TransferVerdict::judge(facts).isTransportFailure()) {
        // ResponseCode then holds the QNetworkReply error value, not an HTTP status.
        m_responseCode = static_cast<int>(error);
        m_responseInfo = m_reply->errorString();
        qCDebug(lcNetwork) << "transport error" << error << m_responseInfo << "for" << m_url;
        raiseState(Error);
        return;
    }
    raiseState(ResponseReceived);
    raiseState(ResponseCompleted);
}

bool Inet::askAgain()
{
    TransferFacts facts = TransferFacts::of(*m_reply);
    // m_received counts only bytes already handed out, so bytes still in the reply's buffer are
    // added.
    facts.received = m_received + m_reply->bytesAvailable();
    const bool idempotent = m_verb.isEmpty() || m_verb == "GET" || m_verb == "HEAD";
    // The request is sent again at most once per Execute, and only for GET and HEAD, because other
    // verbs may not be safe to repeat.
    if (m_askedAgain || !idempotent || !facts.closedBeforeAnswer()) {
        return false;
    }
    m_askedAgain = true;
    qCDebug(lcNetwork) << "asking again after a close without answer" << m_url;
    discardReply();
    // The generation stays the same, so a GetChunk loop that is waiting simply continues on the
    // new reply.
    m_ended = false;
    QNetworkAccessManager& network = accessFor();
    attach(m_verb == "HEAD" ? network.head(m_request) : network.get(m_request));
    return true;
}

void Inet::raiseState(int state)
{
    m_lastState = state;
    emit StateChanged(state);
}

bool Inet::StillExecuting() const { return m_reply && !m_ended && !m_headersReady; }

int Inet::statusCode() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

qint64 Inet::bytesBuffered() const
{
    // The unread tail of m_held plus what the reply still buffers.
    return (m_held.size() - m_heldPos) + (m_reply ? m_reply->bytesAvailable() : 0);
}

QString Inet::GetHeader(const QString& name) const
{
    if (!m_reply || !m_headersReady || name.isEmpty()) {
        return {};
    }
    return QString::fromUtf8(m_reply->rawHeader(name.toUtf8()));
}

QString Inet::GetHeader() const
{
    const int status = statusCode();
    if (!m_reply || !m_headersReady || status == 0) {
        return {};
    }
    QString reason =
        QString::fromUtf8(
            m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())
            .trimmed();
    if (reason.isEmpty()) {
        // StandardReasonPhrase is used when the server sent no reason text.
        reason = QString::fromLatin1(StandardReasonPhrase(status));
    }
    const bool http2 = m_reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    QString lines = (http2 ? u"HTTP/2 "_s : u"HTTP/1.1 "_s) + QString::number(status);
    if (!reason.isEmpty()) {
        lines += u' ' + reason;
    }
    for (const auto& [name, value] : m_reply->rawHeaderPairs()) {
        lines += u"\r\n"_s + QString::fromUtf8(name) + u": "_s + QString::fromUtf8(value);
    }
    return lines;
}

// Example: with size 2048 and 600 KB waiting, one read moves 256 KB into m_held, and the next 128
// calls are served from it before the reply is read again.
QByteArray Inet::GetChunk(int size)
{
    if (size <= 0) {
        return {};
    }
    const quint64 generation = m_generation;
    // The loop ends when a call made during the wait discarded the reply or started another
    // request.
    while (m_reply && generation == m_generation) {
        if (m_heldPos < m_held.size()) {
            const qsizetype take = qMin<qsizetype>(size, m_held.size() - m_heldPos);
            const QByteArray chunk = m_held.mid(m_heldPos, take);
            m_heldPos += take;
            return chunk;
        }
        const qint64 available = m_reply->bytesAvailable();
        if (available > 0) {
            // One large read frees the reply's buffer for the network thread in one go; the
            // small pieces are then cut from what this client holds.
            m_held = m_reply->read(qMin<qint64>(available, kHoldBytes));
            m_heldPos = 0;
            m_received += m_held.size();
            continue;
        }
        // Once the request has ended and nothing is buffered, an empty result marks the end of the
        // body.
        if (m_ended || !waitForBody()) {
            return {};
        }
    }
    return {};
}

bool Inet::waitForBody()
{
    // Pumping events lets the reply's handlers run, which refreshes m_lastActivity and m_ended.
    m_pump.wait(kWaitSliceMs);
    // Example: with a limit of 30, a request silent since second 100 is cancelled at the first
    // check at or after second 130.
    if (m_stallLimit > 0 && m_reply && !m_ended
        && m_clock.seconds() - m_lastActivity >= m_stallLimit) {
        Cancel();
        // Set after Cancel, so facts() reports a stall instead of a user cancel even though both
        // paths set m_cancelled.
        m_stalled = true;
        return false;
    }
    return true;
}

TransferFacts Inet::facts() const
{
    TransferFacts facts;
    if (m_reply) {
        facts = TransferFacts::of(*m_reply);
    }
    // Both a stall and a cancel report OperationCanceledError; the cancelled and stalled flags
    // tell them apart.
    facts.error = m_cancelled ? QNetworkReply::OperationCanceledError : m_error;
    facts.cancelled = m_cancelled && !m_stalled;
    facts.stalled = m_stalled;
    facts.received = m_received;
    return facts;
}

// Unlike GetChunk, the whole body is collected in memory.
QByteArray Inet::OpenURL(const QString& url)
{
    Execute(url);
    const quint64 generation = m_generation;
    QByteArray body;
    while (m_reply && generation == m_generation) {
        const QByteArray data = m_reply->readAll();
        m_received += data.size();
        body += data;
        // A last readAll picks up the bytes that arrived together with the finish.
        if (m_ended) {
            const QByteArray rest = m_reply->readAll();
            m_received += rest.size();
            body += rest;
            break;
        }
        if (!waitForBody()) {
            break;
        }
    }
    return body;
}

void Inet::Cancel()
{
    if (!m_reply || m_ended) {
        return;
    }
    m_cancelled = true;
    // abort() emits finished at once, and onFinished returns early because m_cancelled is already
    // set.
    m_reply->abort(); // finishes the reply at once
    m_ended = true;
    m_held.clear();
    m_heldPos = 0;
    // What the network thread had already sent for the reply no longer concerns it.
    QCoreApplication::removePostedEvents(m_reply, QEvent::MetaCall);
}

// m_reply is cleared and the reply disconnected before abort(), so its finished signal reaches no
// handler. deleteLater is used because this can run inside the reply's own finished handler,
// through onFinished and askAgain.
void Inet::discardReply()
{
    if (!m_reply) {
        return;
    }
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished()) {
        reply->abort();
    }
    QCoreApplication::removePostedEvents(reply, QEvent::MetaCall);
    reply->deleteLater();
}
