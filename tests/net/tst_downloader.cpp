#include "CoreTestContext.h"
#include "CoreTestMain.h"
#include "FileSizeLimit.h"
#include "SamplePdf.h"
#include "SampleSite.h"
#include "net/Downloader.h"
#include "net/PageText.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QStringEncoder>
#include <QTcpServer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace zorvtest;

Q_DECLARE_METATYPE(sample::Response)

namespace {

// The disk of this test process: once armed for a folder, the next sync of a file in it holds
// until the test lets it go (at most ten seconds), as a slow disk holds a large body.
struct SyncGate {
    std::mutex mutex;
    std::condition_variable wake;
    QString folder; // armed while not empty
    bool holding = false;
};
SyncGate g_syncGate;

QString pathOfDescriptor(int descriptor)
{
    return QFile::symLinkTarget(u"/proc/self/fd/%1"_s.arg(descriptor));
}

} // namespace

extern "C" int fsync(int descriptor)
{
    {
        std::unique_lock lock(g_syncGate.mutex);
        if (!g_syncGate.folder.isEmpty()
            && pathOfDescriptor(descriptor).startsWith(g_syncGate.folder)) {
            g_syncGate.folder.clear();
            g_syncGate.holding = true;
            g_syncGate.wake.wait_for(lock, std::chrono::seconds(10),
                                     [] { return !g_syncGate.holding; });
            g_syncGate.holding = false;
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, descriptor));
}

namespace {

// Holds the next sync of a file in folder while it lives.
class HeldSync {
public:
    explicit HeldSync(const QString& folder)
    {
        const std::lock_guard lock(g_syncGate.mutex);
        g_syncGate.folder = QFileInfo(folder).canonicalFilePath();
    }
    ~HeldSync() { release(); }
    bool holding() const
    {
        const std::lock_guard lock(g_syncGate.mutex);
        return g_syncGate.holding;
    }
    void release()
    {
        const std::lock_guard lock(g_syncGate.mutex);
        g_syncGate.folder.clear();
        g_syncGate.holding = false;
        g_syncGate.wake.notify_all();
    }
};

const QByteArray kPlaceholder("\x01\x00", 2);

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything one instance reported.
struct Events {
    struct Progress {
        qint64 read;
        qint64 max;
    };
    QList<Progress> progress;
    QStringList errors;
    QList<qint64> completions;
    QStringList paths; // SaveFile of every event
    // Runs inside the named event ("progress", "error", "complete"), once.
    std::function<void()> during;
    QString duringEvent;

    int count() const { return int(progress.size() + errors.size() + completions.size()); }
    bool ended() const { return !errors.isEmpty() || !completions.isEmpty(); }

    void watch(Downloader& downloader)
    {
        QObject::connect(&downloader, &Downloader::DownloadProgress, &context,
                         [this](qint64 read, qint64 max, const QString& path) {
                             progress.append({read, max});
                             seen(u"progress"_s, path);
                         });
        QObject::connect(&downloader, &Downloader::DownloadError, &context,
                         [this](const QString& path) {
                             errors.append(path);
                             seen(u"error"_s, path);
                         });
        QObject::connect(&downloader, &Downloader::DownloadComplete, &context,
                         [this](qint64 size, const QString& path) {
                             completions.append(size);
                             seen(u"complete"_s, path);
                         });
    }

private:
    void seen(const QString& event, const QString& path)
    {
        paths.append(path);
        if (during && event == duringEvent) {
            const auto action = std::move(during);
            during = nullptr;
            action();
        }
    }
    QObject context;
};

// One download component against its own sample site, saving into a temporary folder.
struct Fixture {
    Fixture()
    {
        site.listen();
        folder = ctx.path(u"files/"_s);
        QDir().mkpath(folder);
        target = folder + u"t.pdf"_s;
    }

    Downloader& start(const QString& url)
    {
        downloader = std::make_unique<Downloader>(network, ctx.clock);
        events.watch(*downloader);
        downloader->BeginDownload(url, target);
        return *downloader;
    }

    bool waitForEnd(int milliseconds = 15000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!events.ended() && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        return events.ended();
    }

    // Every entry of the folder, hidden ones included: temporary files show here.
    QStringList files() const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    CoreTestContext ctx;
    sample::SampleSite site;
    QNetworkAccessManager network;
    Events events;
    std::unique_ptr<Downloader> downloader;
    QString folder;
    QString target;
};

quint16 refusingPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort(); // closed again when server goes
}

} // namespace

class TestDownloader : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void placeholderWhileBodyStreams();
    void existingTargetIsNeverBroken_data();
    void existingTargetIsNeverBroken();
    void bodyOfAnotherTypeTakesItsExtension();
    void linksAreReplacedNeverFollowed_data();
    void linksAreReplacedNeverFollowed();
    void unsizedBodyShowsItsProgress();
    void endedMidway_data();
    void endedMidway();
    void destroyedWhileTheBodyGoesToDisk_data();
    void destroyedWhileTheBodyGoesToDisk();
    void missingFolderFailsAfterStart();
    void fullDiskFails();
    void traceIsQuietUntilSwitchedOn();
    void urlBase_data();
    void urlBase();
    void pageText_data();
    void pageText();
};

void TestDownloader::outcomes_data()
{
    QTest::addColumn<QString>("path"); // empty: a port where nothing listens
    QTest::addColumn<QString>("reason"); // empty: the download completes
    QTest::addColumn<qint64>("max"); // BytesMax of the last progress report
    QTest::addColumn<qint64>("lastRead"); // -1: no progress report
    QTest::addColumn<QByteArray>("content"); // of the target, when it completes
    // How often the server is asked; a negative count -n: n times or more, as the network
    // layer may ask again by itself after a close.
    QTest::addColumn<int>("requests");

    const QByteArray paper = sample::samplePdf(u"Sample paper"_s, 20000);
    const qint64 paperSize = paper.size();
    QTest::newRow("content length")
        << u"/dl/paper.pdf"_s << QString() << paperSize << paperSize << paper << 1;
    QTest::newRow("followed redirect")
        << u"/dl/moved.pdf"_s << QString() << paperSize << paperSize << paper << 1;
    // One request; the last report counts the body in 16-bit units.
    const QByteArray unsizedPaper = sample::samplePdf(u"Unsized parallel paper"_s, 12345);
    QTest::newRow("no content length") << u"/dl2/nolength.pdf"_s << QString() << qint64(12344)
                                       << qint64(12344) << unsizedPaper << 1;
    QTest::newRow("empty body") << u"/dl2/empty"_s << u"下载失败：服务器返回的内容为空"_s
                                << qint64(0) << qint64(0) << QByteArray() << 1;
    const qint64 cutLength = sample::samplePdf(u"Cut at 97"_s, 20000).size();
    QTest::newRow("body cut at 97 %") << u"/dl2/cut.pdf"_s << u"下载不完整"_s << cutLength
                                      << cutLength * 97 / 100 << QByteArray() << 1;
    // An answer whose status says no is no file, whatever its body.
    QTest::newRow("error status with a page")
        << u"/dl2/notfound.html"_s << u"下载失败：404 Not Found"_s << qint64(0) << qint64(-1)
        << QByteArray() << 1;
    // A server may close a connection without an answer once; it is asked once more.
    const QByteArray parallelPaper = sample::samplePdf(u"Parallel paper"_s, 3000);
    QTest::newRow("closed once without an answer")
        << u"/dl2/closed-once.pdf"_s << QString() << qint64(parallelPaper.size())
        << qint64(parallelPaper.size()) << parallelPaper << -2;
    QTest::newRow("always closed without an answer")
        << u"/dl2/closed.pdf"_s << u"服务器无响应"_s << qint64(0) << qint64(-1) << QByteArray()
        << -2;
    QTest::newRow("refused connection")
        << QString() << u"连接失败"_s << qint64(0) << qint64(-1) << QByteArray() << 1;
}

void TestDownloader::outcomes()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QFETCH(qint64, max);
    QFETCH(qint64, lastRead);
    QFETCH(QByteArray, content);
    QFETCH(int, requests);

    Fixture f;
    const QString url =
        path.isEmpty() ? u"http://127.0.0.1:%1/x.pdf"_s.arg(refusingPort()) : f.site.urlText(path);
    f.start(url);
    QVERIFY(f.waitForEnd());
    QTest::qWait(50); // nothing may follow the end

    QCOMPARE(f.events.completions.size() + f.events.errors.size(), 1);
    QCOMPARE(f.events.completions.size(), reason.isEmpty() ? 1 : 0);
    QCOMPARE(f.downloader->failureReason(), reason);
    for (const QString& reported : std::as_const(f.events.paths)) {
        QCOMPARE(reported, f.target);
    }
    if (lastRead >= 0) {
        QVERIFY(!f.events.progress.isEmpty());
        QCOMPARE(f.events.progress.last().read, lastRead);
        QCOMPARE(f.events.progress.last().max, max);
    } else {
        QVERIFY(f.events.progress.isEmpty());
    }
    if (reason.isEmpty()) {
        QCOMPARE(f.files(), QStringList{u"t.pdf"_s});
        QCOMPARE(readFile(f.target), content);
        QCOMPARE(f.events.completions.first(), qint64(content.size()));
    } else {
        QCOMPARE(f.files(), QStringList()); // no placeholder, no hidden file
    }
    if (!path.isEmpty()) {
        const QList<sample::Request> seen = f.site.requestsFor(path);
        if (requests > 0) {
            QCOMPARE(seen.size(), requests);
        } else {
            QVERIFY2(seen.size() >= -requests, qPrintable(QString::number(seen.size())));
        }
        QVERIFY(!seen.first().hasHeader("Referer"));
    }
}

void TestDownloader::placeholderWhileBodyStreams()
{
    Fixture f;
    QByteArray seenDuring;
    f.events.duringEvent = u"progress"_s;
    f.events.during = [&] { seenDuring = readFile(f.target); };
    f.start(f.site.urlText(u"/dl/slow.pdf"_s));

    QCOMPARE(readFile(f.target), kPlaceholder); // on return from BeginDownload
    QVERIFY(f.waitForEnd());
    // While the body arrived the target held only the two bytes: naming decisions still see
    // the file, and nothing incomplete stood under its name.
    QCOMPARE(seenDuring, kPlaceholder);
    QVERIFY(f.events.progress.size() > 1);
    QCOMPARE(readFile(f.target), sample::samplePdf(u"Slow paper"_s, 20000));
    QCOMPARE(f.files(), QStringList{u"t.pdf"_s});
}

void TestDownloader::existingTargetIsNeverBroken_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("download completes") << u"/dl/paper.pdf"_s << true;
    QTest::newRow("download fails") << u"/dl2/empty"_s << false;
    QTest::newRow("body cut short") << u"/dl2/cut.pdf"_s << false;
    QTest::newRow("error page") << u"/dl/missing.pdf"_s << false;
    QTest::newRow("text sent as a pdf") << u"/bad/json-as-pdf.pdf"_s << false;
}

void TestDownloader::existingTargetIsNeverBroken()
{
    QFETCH(QString, path);
    QFETCH(bool, replaced);

    Fixture f;
    const QByteArray old = "an earlier download of this name";
    {
        QFile file(f.target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    f.start(f.site.urlText(path));
    QCOMPARE(readFile(f.target), old); // neither shortened nor written into
    QVERIFY(f.waitForEnd());
    QCOMPARE(readFile(f.target), replaced ? sample::samplePdf(u"Sample paper"_s, 20000) : old);
    QCOMPARE(f.files(), QStringList{u"t.pdf"_s});
}

// A web page where a PDF was expected is stored as the page it is, beside the name it
// reserved, which is given up.
void TestDownloader::bodyOfAnotherTypeTakesItsExtension()
{
    Fixture f;
    f.start(f.site.urlText(u"/bad/signin.pdf"_s));
    QVERIFY(f.waitForEnd());
    QCOMPARE(f.events.completions.size(), 1);
    const QString page = f.folder + u"t.html"_s;
    QCOMPARE(f.events.paths.last(), page);
    QCOMPARE(f.files(), QStringList{u"t.html"_s});
    QVERIFY(readFile(page).contains("<title>用户登录</title>"));
}

void TestDownloader::linksAreReplacedNeverFollowed_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("dangling");
    QTest::newRow("link to a file, download completes") << u"/dl/paper.pdf"_s << false;
    QTest::newRow("link to a file, download fails") << u"/dl2/cut.pdf"_s << false;
    QTest::newRow("dangling link, download completes") << u"/dl/paper.pdf"_s << true;
}

// A target that is a symbolic link: the body replaces the link itself when it completes, and
// nothing ever reaches the file it points to (nor creates the one a dangling link names).
void TestDownloader::linksAreReplacedNeverFollowed()
{
    QFETCH(QString, path);
    QFETCH(bool, dangling);

    Fixture f;
    const QString outside = f.ctx.path(u"outside.pdf"_s);
    if (!dangling) {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
    }
    QVERIFY(QFile::link(outside, f.target));

    f.start(f.site.urlText(path));
    QVERIFY(f.waitForEnd());

    QCOMPARE(QFileInfo::exists(outside), !dangling);
    if (!dangling) {
        QCOMPARE(readFile(outside), QByteArray("the user's own file"));
    }
    const bool completed = !f.events.completions.isEmpty();
    QCOMPARE(QFileInfo(f.target).isSymLink(), !completed);
    if (completed) {
        QCOMPARE(readFile(f.target), sample::samplePdf(u"Sample paper"_s, 20000));
    }
    QCOMPARE(f.files(), QStringList{u"t.pdf"_s});
}

// A body without a length shows what has arrived while it arrives, and its length at the end.
void TestDownloader::unsizedBodyShowsItsProgress()
{
    Fixture f;
    f.start(f.site.urlText(u"/bad/trickle.pdf"_s));
    QVERIFY(f.waitForEnd());
    QCOMPARE(f.events.completions.size(), 1);
    const QByteArray body = sample::samplePdf(u"Trickled paper"_s, 20000);
    QVERIFY(f.events.progress.size() > 2);
    for (qsizetype i = 0; i + 1 < f.events.progress.size(); ++i) {
        QCOMPARE(f.events.progress.at(i).max, qint64(0));
        QVERIFY(f.events.progress.at(i).read <= body.size());
    }
    const qint64 even = body.size() / 2 * 2;
    QCOMPARE(f.events.progress.last().read, even);
    QCOMPARE(f.events.progress.last().max, even);
    QCOMPARE(readFile(f.target), body);
}

void TestDownloader::endedMidway_data()
{
    QTest::addColumn<QString>("how"); // destroy or cancel
    QTest::addColumn<QString>("when");
    QTest::newRow("destroyed while the body streams") << u"destroy"_s << u"progress"_s;
    QTest::newRow("cancelled while the body streams") << u"cancel"_s << u"progress"_s;
    QTest::newRow("destroyed while waiting for an answer") << u"destroy"_s << u"silence"_s;
    QTest::newRow("cancelled while waiting for an answer") << u"cancel"_s << u"silence"_s;
}

void TestDownloader::endedMidway()
{
    QFETCH(QString, how);
    QFETCH(QString, when);

    Fixture f;
    bool ended = false;
    int eventsAtEnd = -1;
    const auto end = [&] {
        if (ended) {
            return;
        }
        ended = true;
        eventsAtEnd = f.events.count();
        if (how == u"destroy"_s) {
            f.downloader.reset();
        } else {
            QCOMPARE(f.downloader->CancelAsyncRead(), false);
        }
    };
    if (when == u"progress"_s) {
        f.events.duringEvent = u"progress"_s;
        f.events.during = end;
        f.start(f.site.urlText(u"/dl2/slow.pdf"_s));
    } else {
        f.start(f.site.urlText(u"/dl2/never"_s));
        QVERIFY(QTest::qWaitFor([&] { return !f.site.requestsFor(u"/dl2/never"_s).isEmpty(); }));
        end();
    }
    QTRY_VERIFY(ended);
    QTest::qWait(300);

    QCOMPARE(f.events.count(), eventsAtEnd); // no event after the end
    QCOMPARE(f.files(), QStringList()); // placeholder and temporary file are gone
    if (f.downloader) {
        QVERIFY(!f.downloader->isRunning());
    }
}

// Stopping a download whose whole body is written but still on its way to a slow disk: the
// window does not wait for the disk, and nothing of the download stays or follows.
void TestDownloader::destroyedWhileTheBodyGoesToDisk_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("body with a length") << u"/dl/paper.pdf"_s;
    QTest::newRow("body without a length") << u"/dl2/nolength.pdf"_s;
}

void TestDownloader::destroyedWhileTheBodyGoesToDisk()
{
    QFETCH(QString, path);

    Fixture f;
    HeldSync sync(f.folder);
    bool destroyed = false;
    bool returnedWhileSyncing = false;
    const auto destroyIfSyncing = [&] {
        if (destroyed || !sync.holding()) {
            return;
        }
        destroyed = true;
        f.downloader.reset();
        returnedWhileSyncing = sync.holding();
        sync.release();
    };
    f.start(f.site.urlText(path));
    QVERIFY(QTest::qWaitFor(
        [&] {
            destroyIfSyncing();
            return destroyed;
        },
        15000));

    QVERIFY(returnedWhileSyncing);
    QTest::qWait(100);
    QCOMPARE(f.events.completions.size() + f.events.errors.size(), 0);
    QCOMPARE(f.files(), QStringList());
}

// The caller finishes starting the download before it learns of the failure.
void TestDownloader::missingFolderFailsAfterStart()
{
    Fixture f;
    f.target = f.folder + u"absent/t.pdf"_s;
    f.start(f.site.urlText(u"/dl2/paper.pdf"_s));
    QCOMPARE(f.events.count(), 0);
    QVERIFY(f.waitForEnd());
    QCOMPARE(f.events.errors, QStringList{f.target});
    QCOMPARE(f.events.count(), 1);
    QCOMPARE(f.downloader->failureReason(), u"无法创建文件"_s);
    QVERIFY(!QFileInfo::exists(f.folder + u"absent"_s));
}

void TestDownloader::fullDiskFails()
{
    Fixture f;
    const FileSizeLimit limit(10000); // the body has 20000 bytes
    f.start(f.site.urlText(u"/dl/paper.pdf"_s));
    QVERIFY(f.waitForEnd());
    QCOMPARE(f.events.errors, QStringList{f.target});
    QCOMPARE(f.downloader->failureReason(), u"写入文件失败"_s);
    QCOMPARE(f.files(), QStringList());
}

namespace {

QStringList g_trace;
void keepTrace(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QByteArray(context.category).startsWith("zorv.")) {
        g_trace << QString::fromLatin1(context.category) + u' ' + message;
    }
}

} // namespace

// A user sends a trace of a failed download: nothing by default, each step when switched on.
void TestDownloader::traceIsQuietUntilSwitchedOn()
{
    const QtMessageHandler previous = qInstallMessageHandler(keepTrace);
    g_trace.clear();
    {
        Fixture f;
        f.start(f.site.urlText(u"/dl/missing.pdf"_s));
        QVERIFY(f.waitForEnd());
    }
    QCOMPARE(g_trace, QStringList());

    QLoggingCategory::setFilterRules(u"zorv.*=true"_s);
    {
        Fixture f;
        f.start(f.site.urlText(u"/dl/missing.pdf"_s));
        QVERIFY(f.waitForEnd());
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    QVERIFY2(!g_trace.filter(u"zorv.network"_s).filter(u"404"_s).isEmpty(),
             qPrintable(g_trace.join(u'\n')));
    QVERIFY2(!g_trace.filter(u"zorv.transfers"_s).filter(u"下载失败：404 Not Found"_s).isEmpty(),
             qPrintable(g_trace.join(u'\n')));
}

void TestDownloader::urlBase_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("base");
    QTest::newRow("path") << u"http://host/a/b.pdf"_s << u"http://host/"_s;
    QTest::newRow("host only") << u"http://host"_s << u"http://host/"_s;
    QTest::newRow("no scheme") << u"host/a"_s << u"http://host/"_s;
    QTest::newRow("port") << u"https://host:8080/x?y=/z"_s << u"https://host:8080/"_s;
}

void TestDownloader::urlBase()
{
    QFETCH(QString, url);
    QFETCH(QString, base);
    QCOMPARE(UrlBase(url), base);
}

void TestDownloader::pageText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString title = u"<title>HTTP 404 未找到</title>"_s;
    QStringEncoder gb("GB18030");
    QStringEncoder utf16(QStringConverter::Utf16LE);
    QTest::newRow("utf-8 mark") << QByteArray("\xEF\xBB\xBF") + title.toUtf8();
    QTest::newRow("utf-16 mark") << QByteArray("\xFF\xFE") + QByteArray(utf16.encode(title));
    QTest::newRow("meta charset") << QByteArray(gb.encode(u"<meta charset=\"gbk\">"_s + title));
    QTest::newRow("meta content type") << QByteArray(gb.encode(
        u"<META http-equiv=Content-Type content=\"text/html; charset=GB2312\">"_s + title));
    QTest::newRow("valid utf-8") << title.toUtf8();
    QTest::newRow("neither: gb18030") << QByteArray(gb.encode(title));
    // A charset the converters do not know falls back to the tests that follow it.
    QTest::newRow("unknown charset")
        << QByteArray(gb.encode(u"<meta charset=\"x-unknown\">"_s + title));
}

void TestDownloader::pageText()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(DecodePageText(bytes).contains(u"<title>HTTP 404 未找到</title>"_s));
}

ZORV_CORE_TEST_MAIN(TestDownloader)
#include "tst_downloader.moc"
