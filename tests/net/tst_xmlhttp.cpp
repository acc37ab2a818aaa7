/*
 * Checks the uXMLHTTP request component end to end against local servers: a SampleServer with
 * routes per path, a DroppingServer that hangs up, and a loopback port nothing listens on. Each
 * test opens a request with Open_, sends it with Send_, and waits on the component's signals
 * through an Events spy set. It then inspects the ready state, status, saved file and response
 * accessors. init builds a fresh server, network manager and temporary folder for every test
 * function and data row. Together the cases pin down which outcome completion raises, how the body
 * reaches disk, and that nothing is raised when no request is open.
 */
#include "CoreTestMain.h"
#include "SampleServer.h"
#include "net/uXMLHTTP.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using sample::Request;
using sample::Response;

namespace {

// The events of one component, counted.
struct Events {
    // The spies attach at construction, so only signals raised after an Events is made are
    // counted; the tests build one right after the component and before Open_.
    explicit Events(uXMLHTTP& x)
        : arrived(&x, &uXMLHTTP::OnDateArrived)
        , ticks(&x, &uXMLHTTP::OnReadyStateChange)
        , errors(&x, &uXMLHTTP::OnDateErr)
    {
    }
    // Takes the first argument of each error signal as text, in arrival order, so a test can
    // compare the whole sequence, including one error raised with an empty text.
    QStringList errorTexts() const
    {
        QStringList texts;
        for (const auto& args : errors) {
            texts << args.at(0).toString();
        }
        return texts;
    }
    QSignalSpy arrived;
    QSignalSpy ticks;
    QSignalSpy errors;
};

// A loopback port that nothing listens on any more.
quint16 closedPort()
{
    // Binding port 0 lets the system pick a free port, and closing the server at once leaves a
    // port that refuses connections.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Reads each request, then drops the connection without a word.
class DroppingServer : public QTcpServer {
public:
    // Listens on a loopback port chosen by the system; each accepted socket waits for request
    // bytes, reads them, then aborts, so the client sees the connection end with no HTTP reply at
    // all.
    DroppingServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal can stand for
            // several.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->abort();
                    // deleteLater rather than delete, because the socket is still inside its own
                    // readyRead handler.
                    socket->deleteLater();
                });
            }
        });
    }
    QString url() const { return u"http://127.0.0.1:%1/manifest.txt"_s.arg(serverPort()); }
};

} // namespace

// Each private slot is one Qt Test function; a _data slot feeds rows to the function of the same
// name, which runs once per row between init and cleanup.
class TestXmlHttp : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void completionRaisesOneOutcome_data();
    void completionRaisesOneOutcome();
    void savedBodyHasTheExactBytesAndReplacesTheFile();
    void emptyBodyWritesNoFile();
    void savedBodyReplacesALinkNeverWritesThroughIt();
    void sendWithoutOpenRaisesNothing_data();
    void sendWithoutOpenRaisesNothing();
    void abortStopsTheEvents();

private:
    // Recreated for every test and row by init; the unique_ptrs let cleanup choose the order of
    // destruction.
    std::unique_ptr<sample::SampleServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestXmlHttp::init()
{
    m_server = std::make_unique<sample::SampleServer>();
    QVERIFY(m_server->listen());
    m_network = std::make_unique<QNetworkAccessManager>();
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestXmlHttp::cleanup()
{
    // The network manager goes first so its connections end before the server they talk to is
    // destroyed; the temporary folder, with every file saved into it, is removed last.
    m_network.reset();
    m_server.reset();
    m_dir.reset();
}

// Each row names one way a request can end and the single outcome it must produce: an HTTP error
// status with its error text, a status with no known text, a status above 600 with no error, or a
// transport failure reported as a status above 600.
void TestXmlHttp::completionRaisesOneOutcome_data()
{
    QTest::addColumn<QString>("target"); // a path on the sample server, or "refused"/"dropped"
    QTest::addColumn<int>("status"); // expected status; -1: any transport status above 600
    QTest::addColumn<QStringList>("errorTexts");

    QTest::newRow("404") << u"/gone"_s << 404 << QStringList{u"没有发现文件?查询或URl"_s};
    QTest::newRow("503") << u"/busy"_s << 503 << QStringList{u"服务器过载或暂停维修"_s};
    QTest::newRow("status without a text") << u"/odd"_s << 299 << QStringList{QString()};
    QTest::newRow("status above 600") << u"/beyond"_s << 700 << QStringList{};
    QTest::newRow("connection refused") << u"refused"_s << -1 << QStringList{};
    QTest::newRow("closed without an answer") << u"dropped"_s << -1 << QStringList{};
    // A 200 whose body stops after 1000 of its 4096 bytes must count as a failure, not a success.
    QTest::newRow("200 body cut short") << u"/cut"_s << -1 << QStringList{};
}

// In every row the component must reach ready state 4 and DownOK, stop its poll timer, never raise
// the arrival signal, and leave no save file.
void TestXmlHttp::completionRaisesOneOutcome()
{
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QStringList, errorTexts);
    m_server->route(u"/gone"_s, [](const Request&) { return Response::notFound(); });
    m_server->route(u"/busy"_s, [](const Request&) { return Response::html("busy"_ba, 503); });
    m_server->route(u"/odd"_s, [](const Request&) { return Response::html("odd"_ba, 299); });
    m_server->route(u"/beyond"_s, [](const Request&) { return Response::html("?"_ba, 700); });
    m_server->route(u"/cut"_s, [](const Request&) {
        Response response = Response::bytes(QByteArray(4096, 'v'), "text/plain");
        response.delivery = Response::Delivery::CutShort;
        response.sendBytes = 1000;
        return response;
    });
    // Created in every row so its port exists; only the dropped row points the request at it.
    DroppingServer dropping;
    // For the refused and dropped rows this URL is replaced just below.
    QString url = m_server->urlText(target);
    if (target == u"refused"_s) {
        url = u"http://127.0.0.1:%1/manifest.txt"_s.arg(closedPort());
    } else if (target == u"dropped"_s) {
        url = dropping.url();
    }

    uXMLHTTP x(m_network.get());
    Events events(x);
    const QString saveFile = m_dir->filePath(u"saved.txt"_s);
    // Open_ returns true for a usable request and sets ready state 1; Send_ must start tmrReader
    // at 10 ms, and its ticks raise OnReadyStateChange.
    QVERIFY(x.Open_(u"GET"_s, url, saveFile));
    QCOMPARE(x.ReadyState(), 1);
    x.Send_();
    QVERIFY(x.tmrReader->isActive());
    QCOMPARE(x.tmrReader->interval(), 10);
    // QTRY_VERIFY keeps the event loop running until the component reports done, or the default
    // timeout fails the row.
    QTRY_VERIFY(x.DownOK());

    QCOMPARE(x.ReadyState(), 4);
    QVERIFY(!x.tmrReader->isActive());
    // -1 in the data means any transport status above 600, since the exact code differs from one
    // failure to another.
    if (status < 0) {
        QVERIFY2(x.Status() > 600, qPrintable(QString::number(x.Status())));
    } else {
        QCOMPARE(x.Status(), status);
    }
    QCOMPARE(events.arrived.count(), 0);
    QCOMPARE(events.errorTexts(), errorTexts);
    QVERIFY(events.ticks.count() >= 1);
    QVERIFY(!QFile::exists(saveFile)); // only a whole 200 answer is saved
}

void TestXmlHttp::savedBodyHasTheExactBytesAndReplacesTheFile()
{
    // Multi-byte text in a non-UTF-8 charset, with CR LF, large enough to arrive in pieces.
    QString text;
    for (int i = 0; i < 4000; ++i) {
        text += u"最新版本：V1.%1\r\n"_s.arg(i);
    }
    QStringEncoder encoder("GB18030");
    QVERIFY(encoder.isValid());
    const QByteArray body = encoder.encode(text);
    m_server->route(u"/file.bin"_s, [body](const Request&) {
        return Response::bytes(body, "text/plain; charset=GB18030");
    });
    const QString path = m_dir->filePath(u"file.bin"_s);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(body.size() * 2, 'x'));
    }

    uXMLHTTP x(m_network.get());
    Events events(x);
    // The method is given in lower case; the server must still receive GET.
    QVERIFY(x.Open_(u"get"_s, m_server->urlText(u"/file.bin"_s), path));
    x.SetRequestHeader(u"Referer"_s, u"http://127.0.0.1/list.html"_s);
    x.Send_();
    QTRY_COMPARE(events.arrived.count(), 1);

    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), body);
    // file.bin must be the only file in the folder afterwards, so no file used along the way may
    // be left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"file.bin"_s});
    QCOMPARE(x.ResponseBody(), body);
    QCOMPARE(x.ResponseText(), text);
    QCOMPARE(x.StatusText(), u"OK"_s);
    // Header lookup must ignore case: content-type finds the Content-Type header.
    QCOMPARE(x.GetResponseHeader(u"content-type"_s), u"text/plain; charset=GB18030"_s);
    // GetAllResponseHeaders must give Name: value lines, each ending in CR LF.
    QVERIFY(x.GetAllResponseHeaders().contains(u"Content-Length: %1\r\n"_s.arg(body.size())));
    QCOMPARE(events.errors.count(), 0);

    const QList<Request> requests = m_server->requestsFor(u"/file.bin"_s);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, "GET"_ba);
    QCOMPARE(requests.first().header("Referer"), "http://127.0.0.1/list.html"_ba);
}

void TestXmlHttp::savedBodyReplacesALinkNeverWritesThroughIt()
{
    m_server->route(u"/version.txt"_s, [](const Request&) { return Response::text("1.5.0"); });
    const QString outside = m_dir->filePath(u"outside.txt"_s);
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's file");
    }
    const QString path = m_dir->filePath(u"version.txt"_s);
    // path becomes a symbolic link to outside; the download must replace the link with a regular
    // file and leave the linked file as it was.
    QVERIFY(QFile::link(outside, path));

    uXMLHTTP x(m_network.get());
    Events events(x);
    QVERIFY(x.Open_(u"GET"_s, m_server->urlText(u"/version.txt"_s), path));
    x.Send_();
    QTRY_COMPARE(events.arrived.count(), 1);

    QVERIFY(!QFileInfo(path).isSymLink());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), "1.5.0"_ba);
    QFile untouched(outside);
    QVERIFY(untouched.open(QIODevice::ReadOnly));
    QCOMPARE(untouched.readAll(), "the user's file"_ba);
}

void TestXmlHttp::emptyBodyWritesNoFile()
{
    // An empty 200 body still raises the arrival signal once, but neither the target nor any other
    // file may appear: the folder stays empty.
    m_server->route(u"/empty.txt"_s, [](const Request&) { return Response::text(QByteArray()); });
    const QString path = m_dir->filePath(u"empty.txt"_s);

    uXMLHTTP x(m_network.get());
    Events events(x);
    QVERIFY(x.Open_(u"GET"_s, m_server->urlText(u"/empty.txt"_s), path));
    x.Send_();
    QTRY_COMPARE(events.arrived.count(), 1);
    QVERIFY(!QFile::exists(path));
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

// Four ways to reach Send_ with no open request: Open_ never called, no network manager, an
// address Open_ rejects, and a rejected address after a good request that was opened but not sent.
// The last row requires a failed Open_ to drop the earlier request.
void TestXmlHttp::sendWithoutOpenRaisesNothing_data()
{
    QTest::addColumn<bool>("withNetwork");
    QTest::addColumn<QString>("openUrl"); // empty: Open_ is not called
    QTest::addColumn<bool>("openedBefore"); // a good request opened, not sent, before openUrl
    QTest::newRow("never opened") << true << QString() << false;
    QTest::newRow("no request machinery") << false << u"/manifest.txt"_s << false;
    QTest::newRow("unusable address") << true << u"not a web address"_s << false;
    QTest::newRow("unusable address after a good one") << true << u"not a web address"_s << true;
}

void TestXmlHttp::sendWithoutOpenRaisesNothing()
{
    QFETCH(bool, withNetwork);
    QFETCH(QString, openUrl);
    QFETCH(bool, openedBefore);
    m_server->route(u"/manifest.txt"_s, [](const Request&) { return Response::text("1.5.0"); });

    // nullptr is the no-request-machinery row; Open_ must then fail with a message even for a good
    // URL.
    uXMLHTTP x(withNetwork ? m_network.get() : nullptr);
    Events events(x);
    if (openedBefore) {
        QVERIFY(x.Open_(u"GET"_s, m_server->urlText(u"/manifest.txt"_s)));
    }
    if (!openUrl.isEmpty()) {
        const QString url = openUrl.startsWith(u'/') ? m_server->urlText(openUrl) : openUrl;
        QString error;
        // Every failed Open_ must fill in the error text.
        QVERIFY(!x.Open_(u"GET"_s, url, QString(), &error));
        QVERIFY(!error.isEmpty());
    }
    x.SetRequestHeader(u"Referer"_s, u"http://127.0.0.1/"_s);
    // A header and a body are given so that neither can start a request on its own.
    x.Send_("body");
    QVERIFY(!x.tmrReader->isActive());
    // Waits 50 ms so that any late tick, signal or request has time to show up.
    QTest::qWait(50);

    QCOMPARE(events.ticks.count() + events.arrived.count() + events.errors.count(), 0);
    // The server saw nothing, not even from the good Open_ in the last row.
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(!x.DownOK());
    QCOMPARE(x.ReadyState(), 0);
    QCOMPARE(x.Status(), 0);
    QCOMPARE(x.StatusText(), QString());
    QCOMPARE(x.GetResponseHeader(u"Content-Type"_s), QString());
    QCOMPARE(x.GetAllResponseHeaders(), QString());
    QCOMPARE(x.ResponseBody(), QByteArray());
    QCOMPARE(x.ResponseText(), QString());
}

void TestXmlHttp::abortStopsTheEvents()
{
    m_server->route(u"/silent"_s, [](const Request&) {
        Response response = Response::text("1.5.0");
        // NeverAnswer keeps the request pending, so the poll timer keeps ticking until Abort_.
        response.delivery = Response::Delivery::NeverAnswer;
        return response;
    });

    uXMLHTTP x(m_network.get());
    Events events(x);
    QVERIFY(x.Open_(u"GET"_s, m_server->urlText(u"/silent"_s)));
    x.Send_();
    // Waits until the server holds the request, so the abort hits a live transfer.
    QTRY_COMPARE(m_server->requestsFor(u"/silent"_s).size(), 1);
    QTRY_VERIFY(events.ticks.count() >= 3); // polling all the while nothing comes
    x.Abort_();
    // Counts ticks right after Abort_; the 100 ms wait that follows spans ten poll intervals, and
    // none of them may tick.
    const int ticks = events.ticks.count();
    QTest::qWait(100);

    QCOMPARE(events.ticks.count(), ticks);
    QCOMPARE(events.arrived.count() + events.errors.count(), 0);
    QVERIFY(!x.tmrReader->isActive());
    QVERIFY(!x.DownOK());
    QCOMPARE(x.ReadyState(), 0);
}

ZORV_CORE_TEST_MAIN(TestXmlHttp)
#include "tst_xmlhttp.moc"
