/*
 * Turns what a finished request left behind into one verdict with its row text. TransferFacts::of
 * reads status, reason phrase, error, a parsed Content-Length and Retry-After from a reply, and
 * the caller adds the cancelled, stalled and received values. judge checks the program's own stops
 * first. It then asks judgeAnswer about the headers (redirect refusals, statuses that are no 2xx,
 * waits the server asks for), and only after that looks at a missing answer or a cut body. Each
 * verdict takes its text from a FailureText function, with the status or wait number filled in
 * where one applies.
 */
#include "net/TransferVerdict.h"

#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace FailureText {
QString cancelled() { return u"下载取消"_s; }
QString stalled() { return u"下载停滞"_s; }
QString noResponse() { return u"服务器无响应"_s; }
QString connectFailed() { return u"连接失败"_s; }
QString tooManyRedirects() { return u"下载失败：重定向次数过多"_s; }
QString refusedRedirect() { return u"下载失败：重定向到不支持的地址"_s; }
QString httpStatus(int status, const QByteArray& reasonPhrase)
{
    QByteArray reason = reasonPhrase.trimmed();
    // A blank reason phrase falls back on the standard one: 404 with "" gives "下载失败：404 Not
    // Found", while 418 with "" has none, so the text ends at the number.
    if (reason.isEmpty()) {
        reason = StandardReasonPhrase(status);
    }
    QString text = u"下载失败："_s + QString::number(status);
    if (!reason.isEmpty()) {
        text += u' ' + QString::fromLatin1(reason);
    }
    return text;
}
QString incomplete() { return u"下载不完整"_s; }
QString pdfIncomplete() { return u"下载不完整：PDF文件不完整"_s; }
QString cannotCreate() { return u"无法创建文件"_s; }
QString writeFailed() { return u"写入文件失败"_s; }
QString emptyBody() { return u"下载失败：服务器返回的内容为空"_s; }
QString notAFile() { return u"下载失败：服务器返回的不是文件"_s; }
QString errorPage() { return u"下载失败：服务器返回错误页面"_s; }
QString unsupportedEncoding(const QByteArray& coding)
{
    return u"下载失败：不支持的内容编码 "_s + QString::fromLatin1(coding);
}
QString undecodable() { return u"下载失败：内容解码出错"_s; }
QString rateLimited(int seconds)
{
    return u"服务器限流："_s + QString::number(seconds) + u"秒后重试"_s;
}
} // namespace FailureText

int RetryAfterSeconds(int status, const QByteArray& retryAfter, const QDateTime& now)
{
    constexpr qint64 kLongest = 3600;
    constexpr int kTooManyRequests = 60; // a 429 that names no time
    // Only 429 and 503 carry a wait; any other status returns 0 whatever Retry-After says.
    if (status != 429 && status != 503) {
        return 0;
    }
    const QByteArray value = retryAfter.trimmed();
    bool number = false;
    qint64 seconds = value.toLongLong(&number);
    // A negative number is handled like a value that is no date: the default QDateTime is invalid,
    // so a 429 waits 60 s and a 503 does not wait at all.
    if (!number || seconds < 0) {
        // An HTTP date ("Wed, 21 Oct 2026 07:28:00 GMT") is the form RFC 2822 dates take; one
        // gone by asks for the shortest wait.
        const QDateTime when = number
            ? QDateTime()
            : QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
        if (!when.isValid()) {
            return status == 429 ? kTooManyRequests : 0;
        }
        // A date counts from now; one already past gives a negative count, which the bound below
        // raises to 1.
        seconds = now.secsTo(when);
    }
    // Clamped to 1..3600, so "0" becomes a 1 s wait, "120" stays 120 and "7200" becomes 3600.
    return static_cast<int>(qBound<qint64>(1, seconds, kLongest));
}

QByteArray StandardReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 410:
        return "Gone";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return {};
    }
}

qint64 ParseContentLength(const QByteArray& value)
{
    const QByteArray text = value.trimmed();
    // At most 18 digits, which always fit in a qint64, so toLongLong below cannot overflow; a
    // sign, as in "+5" or "-5", fails the digit check instead.
    if (text.isEmpty() || text.size() > 18) {
        return -1;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
    }
    return text.toLongLong();
}

TransferFacts TransferFacts::of(const QNetworkReply& reply)
{
    // Only the reply's own fields are set here; cancelled, stalled and received keep their
    // defaults until the caller fills them.
    TransferFacts facts;
    facts.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    facts.reasonPhrase = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    facts.error = reply.error();
    facts.declaredLength = ParseContentLength(reply.rawHeader("Content-Length"));
    facts.retryAfter = reply.rawHeader("Retry-After");
    return facts;
}

namespace {

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Errors below HTTP: the connection, the proxy, or a body that broke the protocol.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Compares raw enum values: from 1 up to just below ContentAccessDenied lie Qt's connection
    // and proxy errors, and ProtocolFailure is added by name.
    const int code = static_cast<int>(error);
    return (code >= 1 && code < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolFailure;
}

bool isConnectFailure(QNetworkReply::NetworkError error)
{
    // NoError and the errors that mean the wait ended on an open or half-open connection return
    // false; anything else, such as a refused connection or an unknown host, counts as never
    // connecting.
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProtocolFailure:
        return false;
    default:
        return true;
    }
}

} // namespace

TransferVerdict TransferVerdict::judgeAnswer(const TransferFacts& facts)
{
    // Checked before the status, so a redirect loop is named as such whatever status the reply
    // holds.
    if (facts.error == QNetworkReply::TooManyRedirectsError) {
        return {Kind::TooManyRedirects, FailureText::tooManyRedirects()};
    }
    // The client refuses to follow a redirect to file:, ftp: or from https to http.
    if (isRedirectStatus(facts.status)
        && (facts.error == QNetworkReply::ProtocolUnknownError
            || facts.error == QNetworkReply::InsecureRedirectError)) {
        return {Kind::RefusedRedirect, FailureText::refusedRedirect()};
    }
    // Status 0 is left to judge; 1xx, 3xx, 4xx and 5xx fail here. A 503 with "Retry-After: 30"
    // becomes RateLimited with 30, and a 503 without one becomes HttpStatus.
    if (facts.status != 0 && (facts.status < 200 || facts.status > 299)) {
        const int wait =
            RetryAfterSeconds(facts.status, facts.retryAfter, QDateTime::currentDateTimeUtc());
        if (wait > 0) {
            TransferVerdict verdict(Kind::RateLimited, FailureText::rateLimited(wait));
            // Set only here; every other verdict keeps 0.
            verdict.m_retryAfter = wait;
            return verdict;
        }
        return {Kind::HttpStatus, FailureText::httpStatus(facts.status, facts.reasonPhrase)};
    }
    return {Kind::Complete, QString()};
}

TransferVerdict TransferVerdict::judge(const TransferFacts& facts)
{
    // A stall outranks a cancel, and a stall before any status is reported as no answer rather
    // than as a stall.
    if (facts.stalled) {
        return facts.status == 0 ? TransferVerdict(Kind::NoAnswer, FailureText::noResponse())
                                 : TransferVerdict(Kind::Stalled, FailureText::stalled());
    }
    if (facts.cancelled) {
        return {Kind::Cancelled, FailureText::cancelled()};
    }
    // A failing answer outranks the transport checks below, so a 404 whose connection then broke
    // stays HttpStatus.
    const TransferVerdict answer = judgeAnswer(facts);
    if (!answer.isComplete()) {
        return answer;
    }
    // Reached with no status and no redirect error: HostNotFoundError gives ConnectFailed,
    // RemoteHostClosedError gives NoAnswer.
    if (facts.status == 0) {
        return isConnectFailure(facts.error)
            ? TransferVerdict(Kind::ConnectFailed, FailureText::connectFailed())
            : TransferVerdict(Kind::NoAnswer, FailureText::noResponse());
    }
    // A 200 that announced 1000 bytes but received 600, or whose body ended in a transport error,
    // is Incomplete; declaredLength -1 skips the length test.
    if (isTransportError(facts.error)
        || (facts.declaredLength >= 0 && facts.received < facts.declaredLength)) {
        return {Kind::Incomplete, FailureText::incomplete()};
    }
    return {Kind::Complete, QString()};
}

bool TransferVerdict::isTransportFailure() const
{
    // True for Stalled, NoAnswer, ConnectFailed, RefusedRedirect, TooManyRedirects and Incomplete.
    switch (m_kind) {
    case Kind::Complete:
    case Kind::Cancelled:
    case Kind::HttpStatus:
    case Kind::RateLimited:
        return false;
    default:
        return true;
    }
}
