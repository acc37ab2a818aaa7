#include "CoreTestMain.h"
#include "DownloadRig.h"
#include "SamplePdf.h"
#include "download/Method2Slots.h"
#include "net/Downloader.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <functional>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The download list, scheduler and method-2 slots against the sample site, as the download
// window runs them under method 2: the test calls the ticks and moves the fake clock.
struct Method2Rig : DownloadRig {
    explicit Method2Rig(int threads = 3)
        : method2(list, network, ctx.clock, scheduler)
    {
        ctx.shared.setDownloadMethod(2);
        scheduler.setMethod2(&method2);
        scheduler.setThreadCount(threads);
        scheduler.startDownloading();
    }

    // One scheduler tick, a second (or the step given) after the previous one.
    void tick(double step = 1.0)
    {
        ctx.clock.advance(step);
        scheduler.schedulerTick();
    }

    static bool waitFor(const std::function<bool()>& condition, int milliseconds = 15000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!condition() && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        return condition();
    }

    bool waitWhileDownloading(const QString& key)
    {
        return waitFor([&] { return list.state(key) != DownloadState::Downloading; });
    }

    Method2Slots method2;
};

} // namespace

class TestMethod2 : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void busySlotsAndStop();
    void startOrder();
    void stallWatchdog_data();
    void stallWatchdog();
    void unsizedBodyThatKeepsComingIsNeverStalled();
    void sameNameInOneTick_data();
    void sameNameInOneTick();
    void methodSwitchedWhileASlotRuns();
    void sixThreads();
};

void TestMethod2::outcomes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("downloaded"); // "*": whatever arrived
    QTest::addColumn<QString>("percentage");
    QTest::addColumn<QString>("file"); // the one file kept; empty: none at all
    QTest::addColumn<qint64>("stored"); // its length
    QTest::addColumn<bool>("done"); // the interval before the next start counts from the end

    const int completed = int(DownloadState::Completed);
    const int failed = int(DownloadState::Failed);
    const QString any = u"*"_s;
    QTest::newRow("3000-byte pdf")
        << u"/dl2/paper.pdf"_s << completed << u"pdf"_s << u"3000"_s << u"3000"_s << u"100%"_s
        << u"item.pdf"_s << qint64(3000) << true;
    // A web page is stored as the page it is.
    const qint64 page =
        QByteArray("<html><head><title>文章页</title></head><body><p>正文</p></body></html>")
            .size();
    const QString pageSize = QString::number(page);
    QTest::newRow("small ordinary page") << u"/dl/page.html"_s << completed << u"html"_s << pageSize
                                         << pageSize << u"100%"_s << u"item.html"_s << page << true;
    // Error answers and error pages are no files, whatever their size.
    QTest::newRow("700-byte 404 page")
        << u"/dl2/notfound.html"_s << failed << u"pdf"_s << u"下载失败：404 Not Found"_s
        << QString() << QString() << QString() << qint64(0) << false;
    QTest::newRow("GB18030 404 page")
        << u"/dl2/gb-404.html"_s << failed << u"pdf"_s << u"下载失败：服务器返回错误页面"_s << any
        << QString() << QString() << qint64(0) << false;
    QTest::newRow("GB18030 404 page without a charset")
        << u"/dl2/gb-404-plain.html"_s << failed << u"pdf"_s << u"下载失败：服务器返回错误页面"_s
        << any << QString() << QString() << qint64(0) << false;
    QTest::newRow("20000-byte error page") << u"/dl2/error-page.html"_s << failed << u"pdf"_s
                                           << u"下载失败：500 Internal Server Error"_s << QString()
                                           << QString() << QString() << qint64(0) << false;
    // Counted in 16-bit units, stored whole.
    QTest::newRow("no content length")
        << u"/dl2/nolength.pdf"_s << completed << u"pdf"_s << u"12344"_s << u"12344"_s << u"100%"_s
        << u"item.pdf"_s << qint64(12345) << true;
    const qint64 cutLength = sample::samplePdf(u"Cut at 97"_s, 20000).size();
    QTest::newRow("body cut at 97 %")
        << u"/dl2/cut.pdf"_s << failed << u"pdf"_s << u"下载不完整"_s
        << QString::number(cutLength * 97 / 100) << u"97%"_s << QString() << qint64(0) << false;
    QTest::newRow("empty body") << u"/dl2/empty"_s << failed << u"pdf"_s
                                << u"下载失败：服务器返回的内容为空"_s << u"0"_s << QString()
                                << QString() << qint64(0) << false;
}

void TestMethod2::outcomes()
{
    QFETCH(QString, path);
    QFETCH(int, state);
    QFETCH(QString, type);
    QFETCH(QString, size);
    QFETCH(QString, downloaded);
    QFETCH(QString, percentage);
    QFETCH(QString, file);
    QFETCH(qint64, stored);
    QFETCH(bool, done);

    Method2Rig rig;
    const QString key = rig.add(path, u"item"_s, u"pdf"_s);
    const double before = rig.scheduler.LastDoneTime();
    rig.tick();
    QCOMPARE(rig.list.state(key), DownloadState::Downloading);
    QCOMPARE(rig.scheduler.slotItem(1), key);
    QCOMPARE(rig.scheduler.CountDownloaders(), 2);
    QVERIFY(rig.waitWhileDownloading(key));

    const DownloadItem item = rig.list.item(key);
    QCOMPARE(int(item.state), state);
    QCOMPARE(item.type, type);
    QCOMPARE(item.sizeText(), size);
    if (downloaded != u"*"_s) {
        QCOMPARE(item.downloadedText(), downloaded);
    }
    QCOMPARE(item.percentageText(), percentage);
    QVERIFY(!rig.method2.downloader(1));
    QCOMPARE(rig.scheduler.CountDownloaders(), 1);
    QCOMPARE(rig.scheduler.LastDoneTime(), done ? rig.ctx.clock.seconds() : before);
    // No page, no placeholder, no hidden file: exactly the file kept, or nothing.
    QCOMPARE(rig.files(), file.isEmpty() ? QStringList() : QStringList{file});
    if (!file.isEmpty()) {
        QCOMPARE(QFileInfo(rig.folder + file).size(), stored);
        QCOMPARE(rig.list.targetPath(key), rig.folder + file);
        QCOMPARE(item.storedPath, rig.folder + file);
    }
}

// Slots busy in every phase: reading a body with a length, one without, and waiting for an
// answer.
void TestMethod2::busySlotsAndStop()
{
    Method2Rig rig(3);
    const QString streaming = rig.add(u"/dl2/slow.pdf"_s, u"streaming"_s);
    const QString silent = rig.add(u"/dl2/never"_s, u"silent"_s);
    const QString unsized = rig.add(u"/bad/trickle.pdf"_s, u"unsized"_s);
    const QString waiting = rig.add(u"/dl2/paper.pdf"_s, u"waiting"_s);

    rig.tick();
    QCOMPARE(rig.scheduler.CountDownloaders(), 4);
    QCOMPARE(rig.list.state(waiting), DownloadState::Waiting);
    QVERIFY(Method2Rig::waitFor([&] {
        return rig.list.item(streaming).received && rig.list.item(unsized).received
            && !rig.site.requestsFor(u"/dl2/never"_s).isEmpty();
    }));
    QCOMPARE(rig.list.item(unsized).sizeText(), u"未知"_s); // and what arrived shows
    rig.scheduler.supervisorTick();
    QVERIFY(rig.scheduler.TransferBusy());
    // The placeholders reserve the names; the bodies go to hidden files beside them.
    const QStringList underWay = rig.files();
    QCOMPARE(underWay.filter(u".part"_s).size(), 3);
    QCOMPARE(QStringList(underWay).filter(QRegularExpression(u"^[a-z]"_s)),
             (QStringList{u"silent.pdf"_s, u"streaming.pdf"_s, u"unsized.pdf"_s}));

    rig.scheduler.StopDownload();

    for (const QString& key : {streaming, silent, unsized}) {
        QCOMPARE(rig.list.state(key), DownloadState::Failed);
        QCOMPARE(rig.list.item(key).sizeText(), u"下载取消"_s);
    }
    QCOMPARE(rig.list.state(waiting), DownloadState::Waiting);
    QCOMPARE(rig.scheduler.CountDownloaders(), 1);
    for (int slot = 1; slot <= Method2Slots::kMaxThreads; ++slot) {
        QVERIFY(!rig.method2.downloader(slot));
    }
    QVERIFY(!rig.scheduler.TransferBusy());
    // Nothing half-done stays under the names, and nothing arrives afterwards.
    QCOMPARE(rig.files(), QStringList());
    const QString progress = rig.list.item(streaming).downloadedText();
    QTest::qWait(300);
    QCOMPARE(rig.list.item(streaming).downloadedText(), progress);
    QCOMPARE(rig.list.state(streaming), DownloadState::Failed);
}

void TestMethod2::startOrder()
{
    Method2Rig rig(3);
    rig.scheduler.setInterval(5);
    QStringList keys;
    keys << rig.add(u"/dl2/never?1"_s, u"one"_s) << rig.add(u"/dl2/paper.pdf?2"_s, u"two"_s)
         << rig.add(u"/dl2/never?3"_s, u"three"_s) << rig.add(u"/dl2/paper.pdf?4"_s, u"four"_s)
         << rig.add(u"/dl2/paper.pdf?5"_s, u"five"_s);
    rig.ctx.clock.advance(5.0);

    rig.tick(); // fills every free slot in list order
    for (int slot = 1; slot <= 3; ++slot) {
        QCOMPARE(rig.scheduler.slotItem(slot), keys.at(slot - 1));
        QCOMPARE(rig.list.state(keys.at(slot - 1)), DownloadState::Downloading);
    }
    QCOMPARE(rig.list.state(keys.at(3)), DownloadState::Waiting);

    QVERIFY(rig.waitWhileDownloading(keys.at(1)));
    QCOMPARE(rig.list.state(keys.at(1)), DownloadState::Completed);
    QVERIFY(!rig.method2.downloader(2));
    const double done = rig.scheduler.LastDoneTime();
    QCOMPARE(done, rig.ctx.clock.seconds());

    rig.ctx.clock.advance(5.0);
    rig.scheduler.schedulerTick(); // five seconds are not more than the interval
    QCOMPARE(rig.list.state(keys.at(3)), DownloadState::Waiting);
    rig.ctx.clock.advance(0.5);
    rig.scheduler.schedulerTick();
    QCOMPARE(rig.scheduler.slotItem(2), keys.at(3));
    QCOMPARE(rig.list.state(keys.at(3)), DownloadState::Downloading);
    QCOMPARE(rig.list.state(keys.at(4)), DownloadState::Waiting);

    // The free slot waits for the interval after any completion, then takes the next item.
    QVERIFY(rig.waitWhileDownloading(keys.at(3)));
    rig.ctx.clock.advance(1.0);
    rig.scheduler.schedulerTick();
    QCOMPARE(rig.list.state(keys.at(4)), DownloadState::Waiting);
    rig.ctx.clock.advance(5.0);
    rig.scheduler.schedulerTick();
    QCOMPARE(rig.scheduler.slotItem(2), keys.at(4));
    QCOMPARE(rig.scheduler.slotItem(1), keys.at(0));
    QCOMPARE(rig.scheduler.slotItem(3), keys.at(2));
    rig.scheduler.StopDownload();
}

void TestMethod2::stallWatchdog_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("server never answers") << u"/dl2/never"_s << u"服务器无响应"_s;
    QTest::newRow("size announced, then silence") << u"/dl/stall.pdf"_s << u"下载停滞"_s;
    QTest::newRow("headers, then silence") << u"/bad/stall.pdf"_s << u"下载停滞"_s;
}

// Two minutes without a byte fail a slot, whether or not a size came.
void TestMethod2::stallWatchdog()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);

    Method2Rig rig;
    const QString key = rig.add(path, u"stalled"_s);
    rig.tick();
    QCOMPARE(rig.method2.slotStart(1), rig.ctx.clock.seconds());
    QVERIFY(Method2Rig::waitFor([&] {
        const Downloader* slot = rig.method2.downloader(1);
        return !rig.site.requestsFor(path).isEmpty()
            && (reason == u"服务器无响应"_s || (slot && slot->hasAnswer()))
            && (path != u"/dl/stall.pdf"_s || rig.list.item(key).received == 4096);
    }));
    QTest::qWait(50); // nothing more is coming

    rig.ctx.clock.advance(119.5);
    rig.scheduler.supervisorTick();
    QCOMPARE(rig.list.state(key), DownloadState::Downloading);
    QVERIFY(rig.method2.downloader(1));

    rig.ctx.clock.advance(0.5);
    rig.scheduler.supervisorTick();
    QCOMPARE(rig.list.state(key), DownloadState::Failed);
    QCOMPARE(rig.list.item(key).sizeText(), reason);
    QVERIFY(!rig.method2.downloader(1));
    QCOMPARE(rig.scheduler.CountDownloaders(), 1);
    QCOMPARE(rig.files(), QStringList());
}

// A body without a length that keeps arriving is never failed, however long it takes, and
// its downloaded column moves while the size reads "未知".
void TestMethod2::unsizedBodyThatKeepsComingIsNeverStalled()
{
    Method2Rig rig;
    const QString key = rig.add(u"/bad/trickle.pdf"_s, u"trickle"_s);
    rig.tick();
    int steps = 0;
    qint64 seen = 0;
    while (rig.list.state(key) == DownloadState::Downloading) {
        QVERIFY(Method2Rig::waitFor([&] {
            return rig.list.item(key).received.value_or(0) > seen
                || rig.list.state(key) != DownloadState::Downloading;
        }));
        seen = rig.list.item(key).received.value_or(0);
        if (rig.list.item(key).size) {
            break; // the whole body is there and goes to the disk
        }
        QCOMPARE(rig.list.item(key).sizeText(), u"未知"_s);
        rig.ctx.clock.advance(60.0); // a minute between two pieces
        rig.scheduler.supervisorTick();
        ++steps;
    }
    QVERIFY2(steps >= 3, qPrintable(QString::number(steps)));
    QVERIFY(rig.waitWhileDownloading(key));
    QCOMPARE(rig.list.state(key), DownloadState::Completed);
    const QByteArray body = sample::samplePdf(u"Trickled paper"_s, 20000);
    QCOMPARE(readFile(rig.folder + u"trickle.pdf"_s), body);
    QCOMPARE(rig.list.item(key).sizeText(), QString::number(body.size() / 2 * 2));
}

void TestMethod2::sameNameInOneTick_data()
{
    QTest::addColumn<SameNameOption>("option");
    QTest::newRow("rename") << SameNameOption::Rename;
    QTest::newRow("skip") << SameNameOption::Skip;
}

// The first item's placeholder exists as soon as its slot starts, so the second item of the
// same name, started in the same tick, already sees it. A placeholder is no finished file, so
// the skip option does not skip it either: the second item is stored under the next name.
void TestMethod2::sameNameInOneTick()
{
    QFETCH(SameNameOption, option);

    Method2Rig rig;
    rig.scheduler.setSameNameOption(option);
    const QString first = rig.add(u"/dl2/paper.pdf?1"_s, u"dup"_s);
    const QString second = rig.add(u"/dl2/paper.pdf?2"_s, u"dup"_s);
    rig.tick();
    QVERIFY(rig.waitWhileDownloading(first));
    QVERIFY(rig.waitWhileDownloading(second));

    const QByteArray paper = sample::samplePdf(u"Parallel paper"_s, 3000);
    QCOMPARE(rig.list.state(first), DownloadState::Completed);
    QCOMPARE(rig.list.item(first).text, u"dup"_s);
    QCOMPARE(readFile(rig.folder + u"dup.pdf"_s), paper);
    const DownloadItem item = rig.list.item(second);
    QCOMPARE(item.state, DownloadState::Completed);
    QCOMPARE(item.text, u"dup[001]"_s);
    QCOMPARE(item.percentageText(), u"100%"_s);
    QCOMPARE(rig.files(), (QStringList{u"dup.pdf"_s, u"dup[001].pdf"_s}));
    QCOMPARE(readFile(rig.folder + u"dup[001].pdf"_s), paper);
}

// The method switched while slot 1 runs, and the next item started through method 1, which
// serves slot 1 as well: the running slot still reports into its own row, not the new one's.
void TestMethod2::methodSwitchedWhileASlotRuns()
{
    Method2Rig rig(1);
    const QString slow = rig.add(u"/dl/slow.pdf"_s, u"slow"_s);
    const QString next = rig.add(u"/dl2/paper.pdf"_s, u"next"_s);
    rig.tick();
    QCOMPARE(rig.scheduler.slotItem(1), slow);

    rig.scheduler.switchMethod();
    rig.scheduler.supervisorTick(); // the busy flag falls: nothing runs under method 1
    rig.scheduler.startDownloading();
    rig.tick(); // method 1 fetches the next item inside the tick
    QCOMPARE(rig.scheduler.slotItem(1), next);
    QVERIFY(Method2Rig::waitFor([&] { return !rig.method2.downloader(1); }));

    const QByteArray slowPaper = sample::samplePdf(u"Slow paper"_s, 20000);
    const DownloadItem slowItem = rig.list.item(slow);
    QCOMPARE(slowItem.state, DownloadState::Completed);
    QCOMPARE(slowItem.sizeText(), QString::number(slowPaper.size()));
    QCOMPARE(readFile(rig.folder + u"slow.pdf"_s), slowPaper);
    const DownloadItem nextItem = rig.list.item(next);
    QCOMPARE(nextItem.state, DownloadState::Completed);
    QCOMPARE(nextItem.sizeText(), u"3000"_s);
    QCOMPARE(readFile(rig.folder + u"next.pdf"_s), sample::samplePdf(u"Parallel paper"_s, 3000));
}

// A whole list through six slots, every case mixed, run by the ticks as the window runs them:
// every row ends completed or failed, and the folder holds exactly the usable files.
void TestMethod2::sixThreads()
{
    Method2Rig rig(6);
    struct Case {
        QString path;
        QString name;
        DownloadState end;
    };
    const QList<Case> cases{
        {u"/dl2/paper.pdf?a"_s, u"a"_s, DownloadState::Completed},
        {u"/dl2/notfound.html"_s, u"b"_s, DownloadState::Failed},
        {u"/dl/paper.pdf"_s, u"c"_s, DownloadState::Completed},
        {u"/dl2/cut.pdf"_s, u"d"_s, DownloadState::Failed},
        {u"/dl2/nolength.pdf"_s, u"e"_s, DownloadState::Completed},
        {u"/dl/slow.pdf"_s, u"f"_s, DownloadState::Completed},
        {u"/dl2/empty"_s, u"g"_s, DownloadState::Failed},
        {u"/dl2/gb-404.html"_s, u"h"_s, DownloadState::Failed},
        {u"/dl/octet.pdf"_s, u"i"_s, DownloadState::Completed},
        {u"/dl2/error-page.html"_s, u"j"_s, DownloadState::Failed},
        {u"/dl2/paper.pdf?k"_s, u"k"_s, DownloadState::Completed},
        {u"/dl/missing.pdf"_s, u"l"_s, DownloadState::Failed},
    };
    QStringList expectedFiles;
    for (const Case& c : cases) {
        rig.add(c.path, c.name);
        if (c.end == DownloadState::Completed) {
            expectedFiles << c.name + u".pdf"_s;
        }
    }

    int busiest = 0;
    const bool finished = Method2Rig::waitFor(
        [&] {
            // Short steps keep the stall watchdog far away however slowly the test runs.
            rig.tick(0.25);
            rig.scheduler.supervisorTick();
            busiest = qMax(busiest, rig.scheduler.CountDownloaders() - 1);
            QTest::qWait(20);
            return !rig.scheduler.timerDownEnabled();
        },
        30000);
    QVERIFY(finished);
    QCOMPARE(busiest, 6);
    for (const Case& c : cases) {
        QCOMPARE(rig.list.state(rig.url(c.path)), c.end);
    }
    QCOMPARE(rig.files(), expectedFiles);
    QCOMPARE(rig.scheduler.CountDownloaders(), 1);
    QVERIFY(!rig.scheduler.TransferBusy());
    QCOMPARE(rig.scheduler.panelText(4), rig.list.statusCountsText());
}

ZORV_CORE_TEST_MAIN(TestMethod2)
#include "tst_method2.moc"
