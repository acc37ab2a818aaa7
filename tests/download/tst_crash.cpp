#include "CoreTestMain.h"
#include "DownloadRig.h"
#include "SamplePdf.h"
#include "TestFiles.h"
#include "download/Method2Slots.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;
using namespace zorvtest;

// A download core killed with SIGKILL in the middle of a body leaves nothing under the final
// name that a later run takes for a finished download: the name holds the two-byte placeholder
// (and the body so far a hidden file), which "跳过" does not skip and "重命名" reuses. The next
// run asks only for the rest of the body.

namespace {

QByteArray paper() { return sample::samplePdf(u"Paper cut off by a crash"_s, 400000); }

} // namespace

class TestCrash : public QObject {
    Q_OBJECT
private slots:
    void killedMidBodyIsNoFinishedDownload_data();
    void killedMidBodyIsNoFinishedDownload();
};

void TestCrash::killedMidBodyIsNoFinishedDownload_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("option");
    for (const int method : {1, 2}) {
        QTest::addRow("method %d, skip", method) << method << int(SameNameOption::Skip);
        QTest::addRow("method %d, rename", method) << method << int(SameNameOption::Rename);
    }
}

void TestCrash::killedMidBodyIsNoFinishedDownload()
{
    QFETCH(int, method);
    QFETCH(int, option);

    DownloadRig rig;
    // Slow the first time (about five seconds), at once afterwards.
    auto served = std::make_shared<int>(0);
    rig.site.route(u"/crash/paper.pdf"_s, [served](const sample::Request& request) {
        sample::Response response =
            sample::Response::ranged(request, paper(), "application/pdf", "\"crash-1\"");
        if ((*served)++ == 0) {
            response.delivery = sample::Response::Delivery::Slow;
            response.chunkBytes = 4096;
            response.chunkIntervalMs = 50;
        }
        return response;
    });
    const QString url = rig.url(u"/crash/paper.pdf"_s);
    const QString target = rig.folder + u"paper.pdf"_s;

    QProcess child;
    child.start(QStringLiteral(ZORV_DOWNLOAD_CHILD), {url, rig.folder, u"paper"_s});
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    // Killed once a good part of the body has reached its hidden file.
    const auto bodyUnderWay = [&] {
        const QStringList hidden =
            QDir(rig.folder).entryList({u".*.part"_s}, QDir::Files | QDir::Hidden);
        return hidden.size() == 1 && QFileInfo(rig.folder + hidden.first()).size() > 40000;
    };
    QVERIFY(QTest::qWaitFor(bodyUnderWay, 20000));
    child.kill(); // SIGKILL to the child's PID
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(readFile(target), QByteArray("\x01\x00", 2));
    const QStringList kept = QDir(rig.folder).entryList({u".*.part"_s}, QDir::Files | QDir::Hidden);
    QCOMPARE(kept.size(), 1);
    const qint64 keptBytes = QFileInfo(rig.folder + kept.first()).size();

    // The next run, over the same folder.
    Method2Slots parallel(rig.list, rig.network, rig.ctx.clock, rig.scheduler);
    rig.ctx.shared.setDownloadMethod(method);
    if (method == 2) {
        rig.scheduler.setMethod2(&parallel);
        rig.scheduler.setThreadCount(6);
    }
    rig.scheduler.setSameNameOption(SameNameOption(option));
    const QString key = rig.add(u"/crash/paper.pdf"_s, u"paper"_s);
    rig.scheduler.startDownloading();
    const QDeadlineTimer deadline(20000);
    while (!rig.list.检测是否下载列表完毕() && !deadline.hasExpired()) {
        rig.ctx.clock.advance(0.25);
        rig.scheduler.schedulerTick();
        rig.scheduler.supervisorTick();
        QTest::qWait(5);
    }

    const DownloadItem item = rig.list.item(key);
    QCOMPARE(item.state, DownloadState::Completed);
    QVERIFY(!item.skipped);
    QCOMPARE(item.text, u"paper"_s); // the stale placeholder's name is taken again
    QCOMPARE(readFile(target), paper());
    QCOMPARE(rig.files(), QStringList{u"paper.pdf"_s}); // the kept body went as well
    const QList<sample::Request> asked = rig.site.requestsFor(u"/crash/paper.pdf"_s);
    QCOMPARE(asked.last().header("Range"), "bytes=" + QByteArray::number(keptBytes) + '-');
}

ZORV_CORE_TEST_MAIN(TestCrash)
#include "tst_crash.moc"
