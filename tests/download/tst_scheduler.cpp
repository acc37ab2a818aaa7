/*
 * Tests DownloadScheduler against a DownloadRig with a fake clock and a local sample site. The
 * tests drive it by hand through two calls. schedulerTick starts waiting items when the interval
 * allows. supervisorTick notices a finished list, switches Timer_Down off, emits listFinished and
 * requeues rows for automatic redownload. Method 2 runs either through the real Method2Slots or
 * through FakeMethod2, which only records which slot was asked to start what, so the scheduler's
 * choice of slot, file name and timing can be checked without transfers. Other tests cover
 * stopping, switching methods, rate-limited hosts, and starts that come from the event loop rather
 * than from a tick.
 */
#include "CoreTestMain.h"
#include "DownloadRig.h"
#include "app/SettingKeys.h"
#include "download/Method2Slots.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// Writes a complete 15-byte PDF so the same-name check finds an existing file; the Skip test
// expects its size column to read 15.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n%%EOF\n"); // a whole document, 15 bytes
}

// Stands in for the parallel transfers: records what the scheduler asks of them.
class FakeMethod2 final : public Method2Transfers {
public:
    // Slots 1 to busy count as busy, so the first free slot is busy + 1; with busy 1 and three
    // threads the scheduler fills slots 2 and 3.
    bool slotBusy(int slot) const override { return slot <= busy; }
    // Records the start instead of transferring; only the URL path and the file name are kept, so
    // the expected strings do not depend on the site's port or the rig's folder.
    void 多线程下载(int slot, const QString& key, const QString& url, const QString& path) override
    {
        starts << u"%1 %2 %3"_s.arg(slot).arg(QUrl(url).path(), QFileInfo(path).fileName());
        Q_UNUSED(key);
    }
    void runWatchdog() override { ++watchdogs; }
    bool anySlotBusy(int) const override { return busy > 0; }
    int busySlotCount() const override { return busy; }
    // Counted so StopDownload can be seen to release the slots; it also marks every slot free.
    void releaseAllSlots() override
    {
        ++releases;
        busy = 0;
    }
    QStringList starts; // "slot url-path file" for each start
    int watchdogs = 0;
    int releases = 0;
    int busy = 0;
};

} // namespace

class TestScheduler : public QObject {
    Q_OBJECT
private slots:
    void intervalBetweenDownloads();
    void skippedItemsInOneTick();
    void emptyListSwitchesOff();
    void autoStartCountsItemsWithEmptyColumns();
    void autoRedownload_data();
    void autoRedownload();
    void failingItemIsRetriedAgainAndAgain();
    void autoRedownloadRefusedWhileClientExecutes();
    void rateLimitedHostIsLeftAlone_data();
    void rateLimitedHostIsLeftAlone();
    void stopFailsRunningItemAndKeepsWaiting();
    void methodSwitchCancelsRunningTransfer();
    void parallelTransfersSeam();
    void nextItemStartsWithoutWaitingForATick();
    void freedSlotIsRefilledAsTheIntervalAllows();
};

void TestScheduler::intervalBetweenDownloads()
{
    DownloadRig rig;
    const QString first = rig.add(u"/dl/paper.pdf"_s, u"first"_s);
    const QString second = rig.add(u"/dl/octet.pdf"_s, u"second"_s);
    // With an interval of 5, a new item starts only when more than five seconds have passed since
    // the last finish.
    rig.scheduler.setInterval(5);
    rig.scheduler.startDownloading();
    // Starting 5.5 s in puts the first tick past the interval already.
    rig.ctx.clock.advance(5.5);

    // Method 1 runs the whole transfer within the tick, so the first row is completed when it
    // returns and LastDoneTime equals the current clock.
    rig.scheduler.schedulerTick();
    QCOMPARE(rig.list.state(first), DownloadState::Completed);
    QCOMPARE(rig.list.state(second), DownloadState::Waiting);
    QCOMPARE(rig.scheduler.LastDoneTime(), rig.ctx.clock.seconds());
    QCOMPARE(rig.scheduler.slotItem(1), first);
    // Panel 3 shows the last transfer's status code and text.
    QCOMPARE(rig.scheduler.panelText(3), u"12 该请求已经完成，并且所有数据均已接收到。"_s);

    rig.ctx.clock.advance(5.0);
    rig.scheduler.schedulerTick(); // not more than five seconds: nothing starts
    QCOMPARE(rig.list.state(second), DownloadState::Waiting);
    QCOMPARE(rig.site.requestsFor(u"/dl/octet.pdf"_s).size(), 0);

    // At 5.5 s after the first finish the interval has passed and the second item runs.
    rig.ctx.clock.advance(0.5);
    rig.scheduler.schedulerTick();
    QCOMPARE(rig.list.state(second), DownloadState::Completed);
    QCOMPARE(rig.files(), (QStringList{u"first.pdf"_s, u"second.pdf"_s}));
}

void TestScheduler::skippedItemsInOneTick()
{
    DownloadRig rig;
    // With Skip, each item whose file already exists is marked done without a request, so all
    // three are handled in a single tick.
    rig.scheduler.setSameNameOption(SameNameOption::Skip);
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s}) {
        touch(rig.folder + name + u".pdf"_s);
        rig.add(u"/dl/"_s + name + u".pdf"_s, name);
    }
    rig.scheduler.startDownloading();
    rig.ctx.clock.advance(1);

    rig.scheduler.schedulerTick();
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(rig.list.at(row).state, DownloadState::Completed);
        QCOMPARE(rig.list.at(row).sizeText(), u"15"_s);
        QCOMPARE(rig.list.at(row).percentageText(), u"已存在，跳过"_s);
    }
    QVERIFY(rig.site.requests().isEmpty());
    // The option is stored at every tick.
    QCOMPARE(rig.ctx.shared.SameNamePolicy(), u"跳过"_s);
    QCOMPARE(rig.ctx.shared.read(SettingKeys::sectionDownload(), SettingKeys::sameNamePolicy(),
                                 QString()),
             u"跳过"_s);

    // The spies are attached before supervisorTick, which sees the finished list, switches
    // Timer_Down off once and emits listFinished with 3 completed and 0 failed.
    QSignalSpy off(&rig.scheduler, &DownloadScheduler::timerDownChanged);
    QSignalSpy finished(&rig.scheduler, &DownloadScheduler::listFinished);
    rig.scheduler.supervisorTick();
    QVERIFY(!rig.scheduler.timerDownEnabled());
    QCOMPARE(off.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0), (QVariantList{3, 0}));
    QVERIFY(rig.scheduler.startMenuEnabled());
    // Panel 4 totals the rows by state.
    QCOMPARE(rig.scheduler.panelText(4), u"总数：3|正在下载：0|等待：0|已完成：3|失败：0"_s);
}

void TestScheduler::emptyListSwitchesOff()
{
    DownloadRig rig;
    rig.scheduler.startDownloading();
    // With no rows the first tick switches Timer_Down off at once.
    rig.scheduler.schedulerTick();
    QVERIFY(!rig.scheduler.timerDownEnabled());
}

void TestScheduler::autoStartCountsItemsWithEmptyColumns()
{
    DownloadRig rig;
    // Auto start counts only rows whose columns are empty: a row carrying the Requeued size note
    // does not switch Timer_Down on, while a fresh row does.
    rig.scheduler.setAutoStart(true);
    const QString putBack = rig.add(u"/dl/paper.pdf"_s, u"paper"_s);
    rig.list.setSizeNote(putBack, SizeNote::Requeued);

    rig.scheduler.supervisorTick();
    QVERIFY(!rig.scheduler.timerDownEnabled());

    rig.add(u"/dl/octet.pdf"_s, u"octet"_s);
    rig.scheduler.supervisorTick();
    QVERIFY(rig.scheduler.timerDownEnabled());
}

void TestScheduler::autoRedownload_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("atOnce"); // web pages come back in the same second
    QTest::addColumn<QStringList>("requeued"); // failed rows after a minute's pause
    // Failed requeues failed rows only after a minute; HtmlPages requeues htm and html rows at
    // once, failed or not; the third choice does both.
    QTest::newRow("failed items") << int(DownloadScheduler::RedownloadChoice::Failed)
                                  << QStringList{} << QStringList{u"bad"_s, u"badpage"_s};
    QTest::newRow("htm and html items")
        << int(DownloadScheduler::RedownloadChoice::HtmlPages)
        << QStringList{u"page"_s, u"badpage"_s} << QStringList{u"page"_s, u"badpage"_s};
    QTest::newRow("both") << int(DownloadScheduler::RedownloadChoice::FailedAndHtmlPages)
                          << QStringList{u"page"_s, u"badpage"_s}
                          << QStringList{u"bad"_s, u"page"_s, u"badpage"_s};
}

void TestScheduler::autoRedownload()
{
    QFETCH(int, choice);
    QFETCH(QStringList, atOnce);
    QFETCH(QStringList, requeued);

    DownloadRig rig;
    const QList<std::pair<QString, QString>> rows{{u"good"_s, u"pdf"_s},
                                                  {u"bad"_s, u"pdf"_s},
                                                  {u"page"_s, u"html"_s},
                                                  {u"badpage"_s, u"htm"_s}};
    for (const auto& [name, type] : rows) {
        // Names starting with bad are failed and the others completed; every row shows progress 5
        // of 5.
        const QString key = rig.add(u"/dl/"_s + name, name, type);
        const bool failed = name.startsWith(u"bad"_s);
        rig.list.setState(key, failed ? DownloadState::Failed : DownloadState::Completed);
        rig.list.setProgress(key, 5, 5);
    }
    rig.scheduler.setAutoRedownload(true);
    rig.scheduler.setRedownloadChoice(DownloadScheduler::RedownloadChoice(choice));
    const auto waiting = [&] {
        QStringList names;
        for (int row = 0; row < rig.list.rowCount(); ++row) {
            if (rig.list.at(row).state == DownloadState::Waiting) {
                names << rig.list.at(row).text;
            }
        }
        return names;
    };

    // The first supervisorTick requeues web pages at once and switches Timer_Down on only if there
    // were any.
    rig.scheduler.supervisorTick();
    QCOMPARE(waiting(), atOnce);
    QCOMPARE(rig.scheduler.timerDownEnabled(), !atOnce.isEmpty());
    // Switched off by hand so the checks after the next tick show whether that tick switched it on
    // again.
    rig.scheduler.setTimerDownEnabled(false);
    // 59 s is inside the minute's pause, so failed rows stay failed.
    rig.ctx.clock.advance(59);
    rig.scheduler.supervisorTick();
    QCOMPARE(waiting(), atOnce);
    rig.scheduler.setTimerDownEnabled(false);
    // At 61 s the pause is over; the newly requeued failed rows join the waiting ones, listed in
    // list order, and Timer_Down comes on only if this tick added rows.
    rig.ctx.clock.advance(2);
    rig.scheduler.supervisorTick();
    QStringList inListOrder;
    for (const auto& [name, type] : rows) {
        if (requeued.contains(name)) {
            inListOrder << name;
        }
    }
    QCOMPARE(waiting(), inListOrder);
    QCOMPARE(rig.scheduler.timerDownEnabled(), requeued.size() > atOnce.size());
    // Requeueing shows no message box.
    QVERIFY(rig.ctx.prompter.boxes.isEmpty());
}

void TestScheduler::failingItemIsRetriedAgainAndAgain()
{
    DownloadRig rig;
    const QString key = rig.add(u"/dl/missing.pdf"_s, u"missing"_s);
    rig.scheduler.setAutoRedownload(true);
    QSignalSpy finished(&rig.scheduler, &DownloadScheduler::listFinished);
    rig.scheduler.startDownloading();
    // Again and again, but politely: after a minute, then two, then four.
    for (const int pause : {60, 120, 240}) {
        // Each pass: a tick starts the row and it fails, the request count is noted, and a
        // supervisorTick sees the list done.
        rig.ctx.clock.advance(1);
        rig.scheduler.schedulerTick();
        QCOMPARE(rig.list.state(key), DownloadState::Failed);
        const qsizetype asked = rig.site.requestsFor(u"/dl/missing.pdf"_s).size();
        rig.scheduler.supervisorTick(); // the list is done: Timer_Down goes off
        // Just before the pause ends the row is still failed; 1.5 s later it is waiting again,
        // with no new request, because only a schedulerTick starts it.
        rig.ctx.clock.advance(pause - 1);
        rig.scheduler.supervisorTick();
        QCOMPARE(rig.list.state(key), DownloadState::Failed);
        rig.ctx.clock.advance(1.5);
        rig.scheduler.supervisorTick();
        QCOMPARE(rig.list.state(key), DownloadState::Waiting);
        QVERIFY(rig.scheduler.timerDownEnabled());
        QCOMPARE(rig.site.requestsFor(u"/dl/missing.pdf"_s).size(), asked);
    }
    // Told once: a pass that fails as the last one did is no news; a start by the user is
    // answered again.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0), (QVariantList{0, 1}));
    // A start by the user clears that, so the next failed pass reports again.
    rig.scheduler.startDownloading();
    rig.ctx.clock.advance(1);
    rig.scheduler.schedulerTick();
    rig.scheduler.supervisorTick();
    QCOMPARE(finished.size(), 2);
}

void TestScheduler::autoRedownloadRefusedWhileClientExecutes()
{
    DownloadRig rig;
    const QString key = rig.add(u"/dl/paper.pdf"_s, u"paper"_s);
    rig.list.setState(key, DownloadState::Failed);
    rig.scheduler.setAutoRedownload(true);
    // A request that never answers keeps StillExecuting true while the redownload comes due.
    rig.inet.Execute(rig.url(u"/dl/silent"_s));
    QVERIFY(rig.inet.StillExecuting());

    rig.scheduler.supervisorTick(); // the row's pause starts
    rig.scheduler.setTimerDownEnabled(false);
    rig.ctx.clock.advance(61);
    rig.scheduler.supervisorTick();

    // The requeue is refused with an information box asking the user to stop downloading first,
    // and the row stays failed.
    QCOMPARE(rig.ctx.prompter.messages(), QStringList{u"停止下载以后，才能执行此操作！"_s});
    QCOMPARE(rig.ctx.prompter.boxes.first().icon, Prompter::Icon::Information);
    QCOMPARE(rig.list.state(key), DownloadState::Failed);
    QVERIFY(rig.scheduler.timerDownEnabled()); // switched on all the same
    // Cancel ends the pending request so it does not outlive the test.
    rig.inet.Cancel();
}

void TestScheduler::rateLimitedHostIsLeftAlone_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("method 1") << 1;
    QTest::newRow("method 2") << 2;
}

// A 429 with "Retry-After: 3": its row fails saying so, the other row of that host waits the
// three seconds out, a row of another host goes on meanwhile.
void TestScheduler::rateLimitedHostIsLeftAlone()
{
    QFETCH(int, method);
    DownloadRig rig;
    // Method2Slots is built in both cases but handed to the scheduler only for method 2, with a
    // single slot.
    Method2Slots parallel(rig.list, rig.network, rig.ctx.clock, rig.scheduler);
    rig.ctx.shared.setDownloadMethod(method);
    if (method == 2) {
        rig.scheduler.setMethod2(&parallel);
        rig.scheduler.setThreadCount(1);
    }
    // A second sample site provides a second host.
    sample::SampleSite other;
    QVERIFY(other.listen());
    const QString limited = rig.add(u"/bad/429.pdf"_s, u"limited"_s);
    const QString sameHost = rig.add(u"/dl/paper.pdf"_s, u"same host"_s);
    const QString otherHost = other.urlText(u"/dl/paper.pdf"_s);
    // Added directly with its full URL, which is also the row's key.
    rig.list.addItem(otherHost, u"other host"_s, u"pdf"_s, rig.folder, u"tag"_s);

    const double start = rig.ctx.clock.seconds();
    rig.scheduler.startDownloading();
    const auto runUntil = [&](const QString& key) {
        const QDeadlineTimer deadline(20000);
        while (rig.list.state(key) != DownloadState::Completed && !deadline.hasExpired()) {
            rig.ctx.clock.advance(0.25);
            rig.scheduler.schedulerTick();
            rig.scheduler.supervisorTick();
            QTest::qWait(2);
        }
        return rig.list.state(key) == DownloadState::Completed;
    };
    QVERIFY(runUntil(otherHost));
    // The other host's row finishes before the three seconds are up.
    QVERIFY(rig.ctx.clock.seconds() - start < 3);
    QCOMPARE(rig.list.item(limited).sizeText(), u"服务器限流：3秒后重试"_s);
    QCOMPARE(rig.list.state(sameHost), DownloadState::Waiting);
    // hostBackingOff is decided per host: the same host waits, the other does not.
    QVERIFY(rig.scheduler.hostBackingOff(sameHost));
    QVERIFY(!rig.scheduler.hostBackingOff(otherHost));
    QVERIFY(runUntil(sameHost));
    QVERIFY(rig.ctx.clock.seconds() - start >= 3);
    // One request each: the limited row is not retried, and the same-host row is asked only after
    // the wait.
    QCOMPARE(rig.site.requestsFor(u"/bad/429.pdf"_s).size(), 1);
    QCOMPARE(rig.site.requestsFor(u"/dl/paper.pdf"_s).size(), 1);
}

void TestScheduler::stopFailsRunningItemAndKeepsWaiting()
{
    DownloadRig rig;
    const QString stalled = rig.add(u"/dl/stall.pdf"_s, u"stalled"_s);
    const QString waiting = rig.add(u"/dl/paper.pdf"_s, u"paper"_s);
    // onPump runs while the transfer is under way; once the stalled download shows 4096 bytes and
    // the transfer is busy, StopDownload is called from inside it.
    rig.realPump.onPump = [&] {
        if (rig.list.item(stalled).downloadedText() == u"4096"_s && rig.scheduler.TransferBusy()) {
            rig.scheduler.StopDownload();
        }
    };
    rig.scheduler.startDownloading();
    rig.ctx.clock.advance(1);

    rig.scheduler.schedulerTick(); // returns once the stop has cancelled the transfer

    const DownloadItem item = rig.list.item(stalled);
    QCOMPARE(item.state, DownloadState::Failed);
    QCOMPARE(item.sizeText(), u"下载取消"_s);
    const DownloadItem next = rig.list.item(waiting);
    QCOMPARE(next.state, DownloadState::Waiting);
    // The waiting row was never started.
    QVERIFY(!next.hasProgress());
    QVERIFY(!rig.scheduler.timerDownEnabled());
    QVERIFY(!rig.scheduler.TransferBusy());
    QVERIFY(rig.files().isEmpty()); // the partial body went with its temporary file
    QVERIFY(rig.site.requestsFor(u"/dl/paper.pdf"_s).isEmpty());
}

void TestScheduler::methodSwitchCancelsRunningTransfer()
{
    DownloadRig rig;
    const QString stalled = rig.add(u"/dl/stall.pdf"_s, u"stalled"_s);
    QSignalSpy switched(&rig.scheduler, &DownloadScheduler::methodSwitched);
    bool done = false;
    // Switches method in the middle of the transfer; done keeps it to a single switch.
    rig.realPump.onPump = [&] {
        if (!done && rig.list.item(stalled).downloadedText() == u"4096"_s) {
            done = true;
            rig.scheduler.switchMethod();
            QVERIFY(rig.scheduler.TransferBusy()); // switching alone stops nothing
            rig.scheduler.supervisorTick(); // the busy rule of the new method clears the flag
        }
    };
    rig.scheduler.startDownloading();
    rig.ctx.clock.advance(1);

    rig.scheduler.schedulerTick();

    QVERIFY(done);
    QCOMPARE(rig.scheduler.method(), 2);
    QCOMPARE(switched.size(), 1);
    QCOMPARE(switched.first().at(0).toInt(), 2);
    // Switching to method 2 leaves one thread.
    QCOMPARE(rig.scheduler.threadCount(), 1);
    QVERIFY(!rig.scheduler.timerDownEnabled());
    QVERIFY(!rig.scheduler.TransferBusy());
    QCOMPARE(rig.list.state(stalled), DownloadState::Failed);
    QCOMPARE(rig.list.item(stalled).sizeText(), u"下载取消"_s);
    QVERIFY(rig.files().isEmpty());

    // Switching again returns to method 1 and signals 1.
    rig.scheduler.switchMethod();
    QCOMPARE(rig.scheduler.method(), 1);
    QCOMPARE(switched.last().at(0).toInt(), 1);
}

void TestScheduler::parallelTransfersSeam()
{
    DownloadRig rig;
    FakeMethod2 parallel;
    rig.scheduler.setMethod2(&parallel);
    rig.ctx.shared.setDownloadMethod(2);
    rig.scheduler.setThreadCount(3);
    touch(rig.folder + u"paper.pdf"_s);
    const QString key = rig.add(u"/dl/paper.pdf"_s, u"paper"_s);
    const QString second = rig.add(u"/dl/octet.pdf"_s, u"oc:tet"_s);
    rig.scheduler.setInterval(2);

    // CountDownloaders is 1 plus the busy slot count: 1 with none busy, 4 with three.
    QCOMPARE(rig.scheduler.CountDownloaders(), 1);
    parallel.busy = 3;
    QCOMPARE(rig.scheduler.CountDownloaders(), 4);
    QVERIFY(rig.scheduler.DownloadsRunning());

    // The scheduler picks and names; the slots only start what they are given.
    parallel.busy = 1;
    rig.scheduler.startDownloading();
    // The clock has not moved, so the 2-second interval holds back the start.
    rig.scheduler.schedulerTick(); // inside the interval
    QVERIFY(parallel.starts.isEmpty());
    rig.ctx.clock.advance(2.5);
    rig.scheduler.schedulerTick();
    // Slot 1 is busy, so slots 2 and 3 are filled; paper.pdf exists, so the first item is renamed
    // paper[001], and the colon in oc:tet is left out of the file name.
    QCOMPARE(parallel.starts,
             (QStringList{u"2 /dl/paper.pdf paper[001].pdf"_s, u"3 /dl/octet.pdf octet.pdf"_s}));
    QCOMPARE(rig.list.item(key).text, u"paper[001]"_s);
    QCOMPARE(rig.scheduler.slotItem(3), second);
    QCOMPARE(rig.list.state(second), DownloadState::Downloading);
    QVERIFY(rig.site.requests().isEmpty()); // method 1 stays out

    // The supervisor tick runs the method 2 watchdog once.
    rig.scheduler.supervisorTick();
    QCOMPARE(parallel.watchdogs, 1);
    QVERIFY(rig.scheduler.TransferBusy());

    // Stop releases all slots, fails the started rows as cancelled and clears the busy flag.
    rig.scheduler.StopDownload();
    QCOMPARE(parallel.releases, 1);
    QVERIFY(!rig.scheduler.TransferBusy());
    QCOMPARE(rig.list.state(key), DownloadState::Failed);
    QCOMPARE(rig.list.item(key).sizeText(), u"下载取消"_s);
    QCOMPARE(rig.scheduler.CountDownloaders(), 1);
}

// Method 1 at interval 0: the start button and every finish start the next item in the next
// turns of the event loop, without a tick and without the clock moving on.
void TestScheduler::nextItemStartsWithoutWaitingForATick()
{
    DownloadRig rig;
    const QString first = rig.add(u"/dl/paper.pdf"_s, u"first"_s);
    const QString second = rig.add(u"/dl/octet.pdf"_s, u"second"_s);
    rig.scheduler.startDownloading();
    // QTRY_COMPARE spins the event loop; no tick runs and the clock does not move, so both starts
    // come from the event loop.
    QTRY_COMPARE(rig.list.state(second), DownloadState::Completed);
    QCOMPARE(rig.list.state(first), DownloadState::Completed);
    QCOMPARE(rig.site.requests().size(), 2);
    QCOMPARE(rig.files(), (QStringList{u"first.pdf"_s, u"second.pdf"_s}));
}

// Method 2: a freed slot takes the next item in the next turn of the event loop at interval
// 0; at interval 5 nothing starts until five seconds after the last finish; a stop while a
// start is pending starts nothing.
void TestScheduler::freedSlotIsRefilledAsTheIntervalAllows()
{
    DownloadRig rig;
    FakeMethod2 parallel;
    rig.scheduler.setMethod2(&parallel);
    rig.ctx.shared.setDownloadMethod(2);
    rig.scheduler.setThreadCount(2);
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}) {
        rig.add(u"/dl/"_s + name + u".pdf"_s, name);
    }
    rig.scheduler.startDownloading();
    // A single turn of the event loop fills both free slots.
    QCoreApplication::processEvents();
    QCOMPARE(parallel.starts, (QStringList{u"1 /dl/a.pdf a.pdf"_s, u"2 /dl/b.pdf b.pdf"_s}));
    parallel.busy = 1; // slot 1 goes on, slot 2 ends
    // A finish is reported by these two calls; with busy 1, slot 2 is free, and at interval 0 the
    // next turn gives it c.
    rig.scheduler.markTransferDone();
    rig.scheduler.transferEnded();
    QCoreApplication::processEvents();
    QCOMPARE(parallel.starts.size(), 3);
    QCOMPARE(parallel.starts.last(), u"2 /dl/c.pdf c.pdf"_s);

    // At interval 5 the finish starts nothing early: at exactly 5 s the tick starts nothing, and
    // at 5.5 s d goes to slot 2.
    rig.scheduler.setInterval(5);
    rig.scheduler.markTransferDone();
    rig.scheduler.transferEnded();
    QTest::qWait(20);
    rig.ctx.clock.advance(5.0);
    rig.scheduler.schedulerTick();
    QCOMPARE(parallel.starts.size(), 3); // not more than five seconds
    rig.ctx.clock.advance(0.5);
    rig.scheduler.schedulerTick();
    QCOMPARE(parallel.starts.last(), u"2 /dl/d.pdf d.pdf"_s);

    // A start is pending when StopDownload comes; after the event loop has run there is still no
    // fifth start, and e stays waiting.
    rig.scheduler.setInterval(0);
    rig.scheduler.transferEnded();
    rig.scheduler.StopDownload();
    QTest::qWait(20);
    QCOMPARE(parallel.starts.size(), 4);
    QCOMPARE(rig.list.state(rig.url(u"/dl/e.pdf"_s)), DownloadState::Waiting);
}

ZORV_CORE_TEST_MAIN(TestScheduler)
#include "tst_scheduler.moc"
