#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QNetworkReply>
#include <QString>

// What a row says when its transfer failed: one text per cause, the same in every client.
namespace FailureText {
QString cancelled(); // 下载取消
QString stalled(); // 下载停滞
QString noResponse(); // 服务器无响应
QString connectFailed(); // 连接失败
QString tooManyRedirects(); // 下载失败：重定向次数过多
QString refusedRedirect(); // a redirect to another scheme than http or https
QString httpStatus(int status, const QByteArray& reasonPhrase); // 下载失败：404 Not Found
QString incomplete(); // 下载不完整
QString pdfIncomplete(); // 下载不完整：PDF文件不完整
QString cannotCreate(); // 无法创建文件
QString writeFailed(); // 写入文件失败
QString emptyBody(); // the server sent nothing
QString notAFile(); // 下载失败：服务器返回的不是文件
QString errorPage(); // the body is a page that reports an error
QString unsupportedEncoding(const QByteArray& coding);
QString undecodable(); // the body is not what its Content-Encoding says
QString rateLimited(int seconds); // 服务器限流：N秒后重试
} // namespace FailureText

// The standard reason phrase of an HTTP status, for answers that carry none; empty for codes
// without one.
QByteArray StandardReasonPhrase(int status);
// A Content-Length value as a number: decimal digits only, optionally surrounded by spaces;
// -1 when it is absent, negative or malformed ("20000abc", "-5"), which counts as no length.
qint64 ParseContentLength(const QByteArray& value);
// How long a server that answered status asks to be left alone: a 429 or 503 with a
// Retry-After of seconds or an HTTP date (at least 1 s, at most an hour), or 60 s for a 429
// without one; 0 for every other answer. now: the current time, for a date.
int RetryAfterSeconds(int status, const QByteArray& retryAfter, const QDateTime& now);

// What came back for one request, as the client saw it.
struct TransferFacts {
    int status = 0; // HTTP status of the final answer; 0 when none came
    QByteArray reasonPhrase;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool cancelled = false; // the program ended the request
    bool stalled = false; // the program ended the request after a long silence
    qint64 declaredLength = -1; // a well-formed Content-Length, -1 otherwise
    QByteArray retryAfter; // the answer's Retry-After, as sent
    qint64 received = 0; // body bytes as they arrived (before any content decoding)

    // Status, reason phrase, error and announced length of a reply, as far as it got.
    static TransferFacts of(const QNetworkReply& reply);
    // The connection closed before any answer came. A server that closes right after a short
    // answer can be seen this way by the client even though the answer was sent, so such a
    // request is worth asking once more before it counts as unanswered.
    bool closedBeforeAnswer() const
    {
        return error == QNetworkReply::RemoteHostClosedError && status == 0 && received == 0;
    }
};

// Whether a transfer delivered the server's whole answer, and if not, why: the one rule every
// client (the transfer client, the download component, the XMLHTTP component) applies.
class TransferVerdict {
public:
    enum class Kind {
        Complete,
        Cancelled,
        Stalled,
        NoAnswer, // no answer arrived (closed, timed out)
        ConnectFailed, // no connection (refused, no such host, proxy failure)
        RefusedRedirect, // a redirect to a scheme other than http or https
        TooManyRedirects,
        HttpStatus, // a whole answer whose status is no 2xx
        RateLimited, // a 429 or 503 that asks to wait: retryAfterSeconds() says how long
        Incomplete, // the body ended early or the connection broke during it
    };

    // The verdict on a request that has ended.
    static TransferVerdict judge(const TransferFacts& facts);
    // What the final answer's headers already decide, before its body: a status that is no 2xx
    // and a refused or looping redirect fail; everything else is Complete so far.
    static TransferVerdict judgeAnswer(const TransferFacts& facts);

    Kind kind() const { return m_kind; }
    bool isComplete() const { return m_kind == Kind::Complete; }
    // The row's text for a failure; empty when complete.
    QString reason() const { return m_reason; }
    // The client got no whole HTTP answer (as against an answer whose status says no).
    bool isTransportFailure() const;
    // For RateLimited: how long no request is to go to the server; 0 otherwise.
    int retryAfterSeconds() const { return m_retryAfter; }

private:
    TransferVerdict(Kind kind, QString reason)
        : m_kind(kind)
        , m_reason(std::move(reason))
    {
    }

    Kind m_kind;
    QString m_reason;
    int m_retryAfter = 0;
};
