/*
 * Tests the Inet HTTP client end to end against a local sample site, with a real
 * QNetworkAccessManager, the system clock and the Qt event pump. Execute starts a request and
 * returns at once; callers then wait until StillExecuting turns false, read headers with GetHeader
 * and pull the body with GetChunk until it gives an empty chunk. A QSignalSpy records StateChanged
 * to check the order of states. Separate tests cover cancelling, a refused connection, extra
 * request header lines and a named proxy set on one client only.
 */
#include "CoreTestMain.h"
#include "SamplePdf.h"
#include "SampleSite.h"
#include "TinyProxy.h"
#include "net/Inet.h"
#include "platform/QtEventPump.h"
#include "platform/SystemClock.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// One client against its own sample site, on the real clock and event pump.
struct Client {
    // Members are built in declaration order, so inet gets fully built network, clock and pump.
    // The site starts listening only after all members exist.
    Client() { site.listen(); }

    // Serves the pump until the headers are there or the request ended (at most 10 s).
    bool waitForHeaders()
    {
        const QDeadlineTimer deadline(10000);
        // The deadline is checked only between waits, so the loop can overrun 10 s by up to one
        // wait.
        while (inet.StillExecuting() && !deadline.hasExpired()) {
            pump.wait(50);
        }
        // Reports whether the request left the executing state, not whether it succeeded: a
        // refused connection also gives true.
        return !inet.StillExecuting();
    }

    QByteArray readBody(int size, int* largest = nullptr)
    {
        QByteArray body;
        // The loop relies on GetChunk giving an empty chunk only once the body is over.
        for (QByteArray chunk = inet.GetChunk(size); !chunk.isEmpty();
             chunk = inet.GetChunk(size)) {
            // largest is only ever raised, so the caller must start it at 0.
            if (largest) {
                *largest = qMax(*largest, int(chunk.size()));
            }
            body += chunk;
        }
        return body;
    }

    sample::SampleSite site;
    QNetworkAccessManager network;
    SystemClock clock;
    QtEventPump pump;
    Inet inet{network, clock, pump};
};

// Collects the first argument of each StateChanged emission, in the order emitted.
QList<int> states(const QSignalSpy& spy)
{
    QList<int> seen;
    for (const QList<QVariant>& arguments : spy) {
        seen << arguments.at(0).toInt();
    }
    return seen;
}

} // namespace

class TestInet : public QObject {
    Q_OBJECT
private slots:
    void headersChunksAndStates();
    void chunksWaitForSlowBody();
    void openUrlFetchesWholeBody();
    void cancel();
    void refusedConnection();
    void requestHeaderLines();
    void namedProxyOnlyForThisClient();
};

void TestInet::headersChunksAndStates()
{
    Client c;
    // The spy is attached before Execute, so no early state change is missed.
    QSignalSpy spy(&c.inet, &Inet::StateChanged);
    const QString url = c.site.urlText(u"/dl/paper.pdf"_s);
    QVERIFY(!c.inet.StillExecuting());

    c.inet.Execute(url, u"GET"_s, {}, QString());
    QVERIFY(c.inet.StillExecuting()); // returns at once
    QVERIFY(c.waitForHeaders());

    const QByteArray expected = sample::samplePdf(u"Sample paper"_s, 20000);
    QCOMPARE(c.inet.URL(), url);
    // Header names are looked up ignoring case; a missing header gives an empty string.
    QCOMPARE(c.inet.GetHeader(u"CONTENT-TYPE"_s), u"application/pdf"_s);
    QCOMPARE(c.inet.GetHeader(u"content-length"_s), QString::number(expected.size()));
    QCOMPARE(c.inet.GetHeader(u"X-Absent"_s), QString());
    // Without a name, GetHeader returns the raw header block with CRLF line ends and the status
    // line first.
    const QStringList lines = c.inet.GetHeader().split(u"\r\n"_s);
    QCOMPARE(lines.first(), u"HTTP/1.1 200 OK"_s);
    QVERIFY(lines.contains(u"Content-Length: "_s + QString::number(expected.size())));

    int largest = 0;
    QCOMPARE(c.readBody(Inet::kChunkSize, &largest), expected);
    // At least one read returned the full requested size, so reads fill up to what was asked
    // instead of stopping at whatever had arrived.
    QCOMPARE(largest, Inet::kChunkSize);
    // Once the body is drained, further reads stay empty.
    QVERIFY(c.inet.GetChunk(Inet::kChunkSize).isEmpty());

    // The final state may arrive after the last chunk was read, so the check retries while events
    // are processed.
    QTRY_VERIFY(!spy.isEmpty() && spy.last().at(0).toInt() == Inet::ResponseCompleted);
    const QList<int> seen = states(spy);
    QVERIFY2(seen.indexOf(Inet::RequestSent) < seen.indexOf(Inet::ReceivingResponse),
             qPrintable(QString::number(seen.size())));
    QVERIFY(!seen.contains(Inet::Error));
    // A completed request reports code 0; the code carries QNetworkReply errors, as
    // refusedConnection shows.
    QCOMPARE(c.inet.ResponseCode(), 0);
}

void TestInet::chunksWaitForSlowBody()
{
    Client c;
    c.inet.Execute(c.site.urlText(u"/dl/slow.pdf"_s));
    QVERIFY(c.waitForHeaders());
    int largest = 0;
    // GetChunk waits for the slow body instead of returning early, since the whole body must still
    // match; no read exceeds the 1000 bytes asked for.
    QCOMPARE(c.readBody(1000, &largest), sample::samplePdf(u"Slow paper"_s, 20000));
    QVERIFY(largest <= 1000);
}

void TestInet::openUrlFetchesWholeBody()
{
    Client c;
    // The server sends no Content-Length here, and OpenURL must still return the whole body.
    const QByteArray body = c.inet.OpenURL(c.site.urlText(u"/dl/nolength.pdf"_s));
    QCOMPARE(body, sample::samplePdf(u"Unsized paper"_s, 20000));
    QVERIFY(c.inet.GetHeader().startsWith(u"HTTP/1.1 200 OK"_s));
    QVERIFY(c.inet.GetHeader(u"Content-Length"_s).isEmpty());
}

void TestInet::cancel()
{
    Client c;
    // Cancel on an idle client leaves it idle.
    c.inet.Cancel(); // idle: nothing happens
    QVERIFY(!c.inet.StillExecuting());

    QSignalSpy spy(&c.inet, &Inet::StateChanged);
    c.inet.Execute(c.site.urlText(u"/dl/stall.pdf"_s));
    QVERIFY(c.waitForHeaders());
    QByteArray head;
    // Each call asks only for what is still missing, so exactly 4096 bytes are read however the
    // data arrives.
    while (head.size() < 4096) {
        head += c.inet.GetChunk(4096 - int(head.size()));
    }
    // The timer can only fire while the GetChunk below is blocked, so the test shows that the
    // blocking read keeps events running. Using inet as the context drops the call if the client
    // is gone first.
    QTimer::singleShot(100, &c.inet, [&] { c.inet.Cancel(); });
    QVERIFY(c.inet.GetChunk(Inet::kChunkSize).isEmpty()); // the stalled read returns
    // After a cancel, the request counts as ended and cancelled, with no Error state.
    QVERIFY(c.inet.requestEnded());
    QVERIFY(c.inet.wasCancelled());
    QVERIFY(!states(spy).contains(Inet::Error));
    c.inet.Cancel(); // again: harmless
}

void TestInet::refusedConnection()
{
    Client c;
    QSignalSpy spy(&c.inet, &Inet::StateChanged);
    // Nothing is expected to listen on this loopback port, so the connection is refused.
    c.inet.Execute(u"http://127.0.0.1:%1/dl/paper.pdf"_s.arg(freeLoopbackPort()));
    QVERIFY(c.waitForHeaders());
    // A request that never got an answer has no header block.
    QCOMPARE(c.inet.GetHeader(), QString());
    // ResponseCode holds the QNetworkReply error value.
    QCOMPARE(c.inet.ResponseCode(), int(QNetworkReply::ConnectionRefusedError));
    QVERIFY(!c.inet.ResponseInfo().isEmpty());
    // Error is the last state emitted.
    QCOMPARE(spy.last().at(0).toInt(), int(Inet::Error));
}

void TestInet::requestHeaderLines()
{
    Client c;
    // Extra request headers are passed as one string of CRLF-terminated lines.
    c.inet.Execute(c.site.urlText(u"/dl/headers"_s), u"GET"_s, {},
                   u"Referer: http://example.org/list\r\nX-Probe: 7\r\n"_s);
    QVERIFY(c.waitForHeaders());
    // The site records each request it received, so the headers are checked on the server side.
    const sample::Request request = c.site.requestsFor(u"/dl/headers"_s).first();
    QCOMPARE(request.header("Referer"), QByteArray("http://example.org/list"));
    QCOMPARE(request.header("X-Probe"), QByteArray("7"));
    // Bodies arrive as stored, so their length is the announced one.
    QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
}

void TestInet::namedProxyOnlyForThisClient()
{
    // The proxy adds a Via header naming itself, which marks the requests that went through it.
    TinyProxy proxy;
    QString error;
    QVERIFY2(proxy.start(&error), qPrintable(error));
    Client c;
    const QString path = u"/dl/headers"_s;

    c.inet.setAccessType(Inet::kNamedProxy);
    c.inet.setProxy(u"127.0.0.1"_s);
    c.inet.setRemotePort(proxy.port()); // a proxy without a port uses the remote port
    c.inet.Execute(c.site.urlText(path));
    QVERIFY(c.waitForHeaders());
    QCOMPARE(c.inet.statusCode(), 200);

    // The access handed in, used by the program's other requests, stays without the proxy.
    QNetworkReply* direct = c.network.get(QNetworkRequest(c.site.url(path)));
    // Waits for the direct request so the site has recorded it before the third request is sent.
    QTRY_VERIFY(direct->isFinished());
    // The caller owns the reply from get; deleteLater frees it once control returns to the event
    // loop.
    direct->deleteLater();

    // Switching back to system access drops the named proxy for later requests.
    c.inet.setAccessType(Inet::kSystemAccess);
    c.inet.Execute(c.site.urlText(path));
    QVERIFY(c.waitForHeaders());

    const QList<sample::Request> requests = c.site.requestsFor(path);
    // Three requests, in this order: through the proxy, through the shared manager, and with
    // system access.
    QCOMPARE(requests.size(), 3);
    // Only the first went through the proxy, so neither the shared manager nor the later
    // system-access request picked up the proxy setting.
    QVERIFY(requests.at(0).header("Via").contains("tinyproxy"));
    QVERIFY(!requests.at(1).hasHeader("Via"));
    QVERIFY(!requests.at(2).hasHeader("Via"));
}

ZORV_CORE_TEST_MAIN(TestInet)
#include "tst_inet.moc"
