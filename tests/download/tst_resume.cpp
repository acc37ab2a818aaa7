/*
 * Tests resuming a broken download under both download methods. ResumeRig wires a DownloadRig to
 * the scheduler, adding Method2Slots when method 2 is chosen, and drives the fake clock and both
 * ticks until the list is done. In each case the first answer is cut off after 150000 bytes. The
 * test then checks that the row failed and that whether the partial body was kept in a hidden
 * .part file depends on the server's ETag. It requeues the failed rows and checks the second try's
 * Range and If-Range headers, the stored file, and that no hidden file is left.
 */
#include "CoreTestMain.h"
#include "DownloadRig.h"
#include "SamplePdf.h"
#include "TestFiles.h"
#include "download/DownloadListCommands.h"
#include "download/Method2Slots.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;
using namespace zorvtest;

// A download that breaks off keeps its bytes in its hidden file; downloading the row again asks
// only for the rest, and what the server answers decides whether the rest is appended or the
// body starts over.

namespace {

// Two different documents, so the stored file shows whether the second try appended to the first
// version or started over with the revised one.
QByteArray paper() { return sample::samplePdf(u"Paper sent in two parts"_s, 400000); }
QByteArray revised() { return sample::samplePdf(u"Paper revised between the tries"_s, 300000); }

// How the route answers after the first cut-off answer: serve the range, ignore it and send
// everything, send a changed document under a new ETag, or send no ETag at all; PastTheEnd serves
// ranges while the test pads the kept file beyond the body's length.
enum class Server { Honours, IgnoresRanges, Changed, PastTheEnd, NoVersion };

// The item's row through the scheduler of either method until the list is done.
struct ResumeRig {
    // Method 2 uses the real Method2Slots with two slots; both methods use the Rename same-name
    // option.
    explicit ResumeRig(int method)
        : parallel(rig.list, rig.network, rig.ctx.clock, rig.scheduler)
        , commands(rig.list, rig.scheduler, rig.ctx.prompter, rig.ctx.shell)
    {
        rig.ctx.shared.setDownloadMethod(method);
        if (method == 2) {
            rig.scheduler.setMethod2(&parallel);
            rig.scheduler.setThreadCount(2);
        }
        rig.scheduler.setSameNameOption(SameNameOption::Rename);
    }
    void run()
    {
        rig.scheduler.startDownloading();
        // A real 20-second limit ends the loop if the list never finishes; each turn moves the
        // fake clock 0.25 s, runs both ticks, and lets network events arrive through qWait.
        const QDeadlineTimer deadline(20000);
        while (!rig.list.检测是否下载列表完毕() && !deadline.hasExpired()) {
            rig.ctx.clock.advance(0.25);
            rig.scheduler.schedulerTick();
            rig.scheduler.supervisorTick();
            QTest::qWait(5);
        }
        // Stopping after each run leaves the scheduler idle between the two tries.
        rig.scheduler.StopDownload();
    }
    // Names starting with a dot, which is where the partial body and its note are kept.
    QStringList hiddenFiles() const { return rig.files().filter(QRegularExpression(u"^\\."_s)); }

    DownloadRig rig;
    Method2Slots parallel;
    DownloadListCommands commands;
};

} // namespace

class TestResume : public QObject {
    Q_OBJECT
private slots:
    void secondTryAsksForTheRest_data();
    void secondTryAsksForTheRest();
    void removedRowTakesItsKeptBytes();
};

void TestResume::secondTryAsksForTheRest_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<Server>("server");
    QTest::addColumn<bool>("askedForTheRest"); // the second request carried a range
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("requests"); // of the second try
    const struct {
        const char* name;
        Server server;
        bool ranged;
        QByteArray stored;
        int requests;
    } cases[] = {
        {"range served: the rest appended", Server::Honours, true, paper(), 1},
        {"ranges ignored: the whole body again", Server::IgnoresRanges, true, paper(), 1},
        {"document changed: If-Range starts over", Server::Changed, true, revised(), 1},
        {"kept bytes past the end: asked again", Server::PastTheEnd, true, paper(), 2},
        {"no version named: nothing kept", Server::NoVersion, false, paper(), 1},
    };
    // Each case runs under method 1 and method 2, giving ten rows.
    for (const int method : {1, 2}) {
        for (const auto& c : cases) {
            QTest::addRow("method %d, %s", method, c.name)
                << method << c.server << c.ranged << c.stored << c.requests;
        }
    }
}

void TestResume::secondTryAsksForTheRest()
{
    QFETCH(int, method);
    QFETCH(Server, server);
    QFETCH(bool, askedForTheRest);
    QFETCH(QByteArray, stored);
    QFETCH(int, requests);

    ResumeRig r(method);
    auto served = std::make_shared<int>(0);
    r.rig.site.route(u"/resume/paper.pdf"_s, [served, server](const sample::Request& request) {
        // Counts every request to this route; only the first one gets the cut-off answer.
        const bool first = (*served)++ == 0;
        // From the second request on, Changed serves the revised body under v2, so an If-Range of
        // v1 no longer matches and the whole new body is expected to be stored.
        const QByteArray etag = server == Server::Changed && !first ? "\"v2\"" : "\"v1\"";
        const QByteArray body = server == Server::Changed && !first ? revised() : paper();
        // The first request and every IgnoresRanges request get the full body; other requests get
        // an answer built from the request's own range.
        sample::Response response = server == Server::IgnoresRanges || first
            ? sample::Response::bytes(body, "application/pdf").withHeader("ETag", etag)
            : sample::Response::ranged(request, body, "application/pdf", etag);
        // Without an ETag the client has no version to name, so it keeps nothing and the second
        // request carries no range.
        if (server == Server::NoVersion) {
            response.headers.removeIf([](const auto& header) { return header.first == "ETag"; });
        }
        if (first) {
            response.delivery = sample::Response::Delivery::CutShort;
            // Only 150000 bytes are sent before the answer is cut off.
            response.sendBytes = 150000;
        }
        return response;
    });
    const QString key = r.rig.add(u"/resume/paper.pdf"_s, u"paper"_s);

    r.run();
    QCOMPARE(r.rig.list.state(key), DownloadState::Failed);
    QCOMPARE(r.rig.files().filter(u"paper.pdf"_s).filter(QRegularExpression(u"^p"_s)),
             QStringList()); // nothing under the name
    const QStringList kept = r.hiddenFiles().filter(QRegularExpression(u"\\.part$"_s));
    // One .part file is kept, or none when the answer had no ETag.
    QCOMPARE(kept.size(), server == Server::NoVersion ? 0 : 1);
    qint64 keptBytes = kept.isEmpty() ? 0 : QFileInfo(r.rig.folder + kept.first()).size();
    // Appending as many bytes as the whole body puts the resume offset past the body's end, so the
    // ranged request cannot be served and the client has to ask again without a range, which is
    // why this case expects two requests.
    if (server == Server::PastTheEnd) {
        QFile file(r.rig.folder + kept.first());
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(paper().size(), 'x'));
        file.close();
        keptBytes = file.size();
    } else if (!kept.isEmpty()) {
        // The kept part can never exceed what was sent.
        QVERIFY2(keptBytes > 0 && keptBytes <= 150000, qPrintable(QString::number(keptBytes)));
    }

    // The client may send the first request twice when its answer breaks off: count from here.
    const qsizetype firstTry = r.rig.site.requestsFor(u"/resume/paper.pdf"_s).size();
    // Puts the failed row back to waiting so the next run downloads it again.
    r.rig.list.RequeueRows(RequeueSelector::Failed);
    r.run();

    const DownloadItem item = r.rig.list.item(key);
    QCOMPARE(item.state, DownloadState::Completed);
    QCOMPARE(readFile(r.rig.folder + u"paper.pdf"_s), stored);
    // received counts the whole stored body, not just the bytes of the second answer.
    QCOMPARE(item.received, std::optional<qint64>(stored.size()));
    QCOMPARE(r.hiddenFiles(), QStringList()); // neither the body nor its note is left
    const QList<sample::Request> asked =
        r.rig.site.requestsFor(u"/resume/paper.pdf"_s).mid(firstTry);
    // (A late copy of the first try's request, which the client may send again when its answer
    // breaks off, carries no range.)
    QList<sample::Request> ranged = asked;
    ranged.removeIf([](const sample::Request& request) { return !request.hasHeader("Range"); });
    QCOMPARE(ranged.size(), askedForTheRest ? 1 : 0);
    if (askedForTheRest) {
        // The range starts where the kept bytes end, for example bytes=150000- if everything sent
        // was kept, and If-Range names v1 from the first answer.
        QCOMPARE(ranged.first().header("Range"), "bytes=" + QByteArray::number(keptBytes) + '-');
        QCOMPARE(ranged.first().header("If-Range"), QByteArray("\"v1\""));
    }
    // At least this many, because a late copy of the first request may add one more.
    QVERIFY(asked.size() >= requests);
    if (requests == 2) {
        QVERIFY(!asked.last().hasHeader("Range")); // asked again for the whole body
    }
}

// A method 2 download whose only answer breaks off after 100000 bytes; removing the failed row
// must delete its hidden body and note as well.
void TestResume::removedRowTakesItsKeptBytes()
{
    ResumeRig r(2);
    r.rig.site.route(u"/resume/cut.pdf"_s, [](const sample::Request&) {
        sample::Response response =
            sample::Response::bytes(paper(), "application/pdf").withHeader("ETag", "\"v1\"");
        response.delivery = sample::Response::Delivery::CutShort;
        response.sendBytes = 100000;
        return response;
    });
    const QString key = r.rig.add(u"/resume/cut.pdf"_s, u"cut"_s);
    r.run();
    QCOMPARE(r.rig.list.state(key), DownloadState::Failed);
    QCOMPARE(r.hiddenFiles().size(), 2); // the kept body and its note
    QVERIFY(r.commands.removeFailed());
    QCOMPARE(r.rig.files(), QStringList());
}

ZORV_CORE_TEST_MAIN(TestResume)
#include "tst_resume.moc"
