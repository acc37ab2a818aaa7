/*
 * Drives single downloads through the scheduler's method-1 transfer against the rig's sample site,
 * then checks the list row, the download folder and the scheduler state left behind. Every case
 * builds a fresh DownloadRig, adds items, and runs one of them through the helper transfer, which
 * marks it Downloading and calls Inet下载当前文件; all checks run after that call returns. Data-driven
 * cases cover content types, HTTP errors, redirects, short and empty bodies, existing targets and
 * proxy settings. Other cases cap the file size, use the fake pump to reach time-outs, or reorder
 * the list mid-transfer, and the rig's clock supplies the times compared with LastDoneTime.
 */
#include "CoreTestMain.h"
#include "DownloadRig.h"
#include "FileSizeLimit.h"
#include "SamplePdf.h"
#include "TinyProxy.h"
#include "download/Method1Transfer.h"

#include <QFile>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// Size handed to samplePdf for every paper here; the cut row derives its expected byte count from
// it, a quarter of 20000, so 5000.
constexpr qsizetype kPaperSize = 20000;

// Rows and checks call this again with the same title to get the bytes they compare the stored
// file with.
QByteArray paper(const QString& title) { return sample::samplePdf(title, kPaperSize); }

// An unopenable file yields an empty array, so a missing file compares as empty content instead of
// stopping the test.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY inside this void helper returns from the helper only, so a failed open is recorded but
// the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs one item through the transfer as the scheduler would start it.
bool transfer(DownloadRig& rig, const QString& key)
{
    rig.list.setState(key, DownloadState::Downloading);
    // The item key is passed twice with an empty string between; outcomes requires the returned
    // bool to be true exactly when the row ends Completed.
    return rig.scheduler.method1().Inet下载当前文件(key, QString(), key);
}

} // namespace

// Each slot is one QTest case; a slot with a matching _data slot runs once per newRow.
class TestMethod1 : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void progressInChunks();
    void refusedConnectionFails();
    void missingFolderFails();
    void fullDiskFails();
    void existingTarget_data();
    void existingTarget();
    void busyPutsItemBack();
    void silentServerFailsAfterMinute();
    void stalledBodyFailsAfterTwoMinutes_data();
    void stalledBodyFailsAfterTwoMinutes();
    void proxy_data();
    void proxy();
    void rowsMoveDuringTransfer();
};

// Each row gives the served path, the type set on the item beforehand, and the expected state,
// final type, size, downloaded and percentage texts, the sole file left in the folder and its
// bytes; an empty string means the column or folder stays empty.
void TestMethod1::outcomes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("endType");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("downloaded");
    QTest::addColumn<QString>("percentage");
    QTest::addColumn<QString>("file"); // the one file in the folder afterwards, or none
    QTest::addColumn<QByteArray>("content");

    const int done = int(DownloadState::Completed);
    const int failed = int(DownloadState::Failed);
    const QByteArray pdf = paper(u"Sample paper"_s);
    const QString pdfSize = QString::number(pdf.size());
    QTest::newRow("pdf with length") << u"/dl/paper.pdf"_s << u"pdf"_s << done << u"pdf"_s
                                     << pdfSize << pdfSize << u"100%"_s << u"paper.pdf"_s << pdf;
    // The redirect row expects the very bytes of the first row, so the moved path must end at the
    // same paper.
    QTest::newRow("followed redirect") << u"/dl/moved.pdf"_s << u"pdf"_s << done << u"pdf"_s
                                       << pdfSize << pdfSize << u"100%"_s << u"paper.pdf"_s << pdf;

    const QByteArray octet = paper(u"Octet paper"_s);
    const QString octetSize = QString::number(octet.size());
    QTest::newRow("octet-stream pdf keeps its name")
        << u"/dl/octet.pdf"_s << u"pdf"_s << done << u"pdf"_s << octetSize << octetSize << u"100%"_s
        << u"paper.pdf"_s << octet;

    const QByteArray page =
        "<html><head><title>文章页</title></head><body><p>正文</p></body></html>";
    const QString pageSize = QString::number(page.size());
    // The item starts as pdf and ends as html, so the stored name takes html as its extension.
    QTest::newRow("html with a charset parameter")
        << u"/dl/page.html"_s << u"pdf"_s << done << u"html"_s << pageSize << pageSize << u"100%"_s
        << u"paper.html"_s << page;

    // Without a length the body is fetched whole and counted in 16-bit units.
    const QByteArray unsized = paper(u"Unsized paper"_s);
    // Integer halving drops an odd last byte: a 20001-byte body shows 20000 in both columns while
    // the file still holds all 20001 bytes.
    const QString even = QString::number(unsized.size() / 2 * 2);
    QTest::newRow("no length") << u"/dl/nolength.pdf"_s << u"pdf"_s << done << u"pdf"_s << even
                               << even << u"100%"_s << u"paper.pdf"_s << unsized;
    const QByteArray unsizedOctet = paper(u"Unsized octet paper"_s);
    const QString evenOctet = QString::number(unsizedOctet.size() / 2 * 2);
    // With no type on the item, the extension comes out in upper case and names the stored file.
    QTest::newRow("no length, no type: extension from the leading bytes")
        << u"/dl/nolength-octet.pdf"_s << QString() << done << u"PDF"_s << evenOctet << evenOctet
        << u"100%"_s << u"paper.PDF"_s << unsizedOctet;
    // A one-byte body fails like an empty one: the size column holds the failure text, downloaded
    // shows 0, and no file stays.
    QTest::newRow("one-byte body counts as empty")
        << u"/dl/onebyte"_s << u"pdf"_s << failed << u"pdf"_s << u"下载失败：服务器返回的内容为空"_s
        << u"0"_s << QString() << QString() << QByteArray();

    const QString none;
    // For HTTP errors the status line lands in the size column and the other three columns stay
    // empty.
    QTest::newRow("404") << u"/dl/missing.pdf"_s << u"pdf"_s << failed << u"pdf"_s
                         << u"下载失败：404 Not Found"_s << none << none << none << QByteArray();
    QTest::newRow("500") << u"/dl/error.pdf"_s << u"pdf"_s << failed << u"pdf"_s
                         << u"下载失败：500 Internal Server Error"_s << none << none << none
                         << QByteArray();
    QTest::newRow("redirect loop")
        << u"/dl/loop"_s << u"pdf"_s << failed << u"pdf"_s << u"下载失败：重定向次数过多"_s << none
        << none << none << QByteArray();
    // The row expects exactly a quarter of kPaperSize to arrive; the percentage divides by the
    // built paper's real length, so with 20500 bytes, 5000*100/20500 truncates to 24%.
    const qint64 cutSize = paper(u"Cut paper"_s).size();
    const qint64 cutSent = kPaperSize / 4;
    QTest::newRow("body cut short")
        << u"/dl/cut.pdf"_s << u"pdf"_s << failed << u"pdf"_s << u"下载不完整"_s
        << QString::number(cutSent) << QString::number(cutSent * 100 / cutSize) + u'%' << none
        << QByteArray();
    // A type that names a whole media type is no extension: the leading bytes name one.
    const QByteArray zip = QByteArray::fromHex("504b03041400000008000000") + QByteArray(500, '\0');
    // The item asks for pdf, but the row expects ZIP and 512 bytes (12 bytes from hex plus 500
    // zeros), so the stored extension comes from the content.
    QTest::newRow("type with a slash")
        << u"/dl/archive.zip"_s << u"pdf"_s << done << u"ZIP"_s << u"512"_s << u"512"_s << u"100%"_s
        << u"paper.ZIP"_s << zip;
}

void TestMethod1::outcomes()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    QFETCH(int, state);
    QFETCH(QString, endType);
    QFETCH(QString, size);
    QFETCH(QString, downloaded);
    QFETCH(QString, percentage);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);

    DownloadRig rig;
    const QString key = rig.add(path, u"paper"_s, type);
    // Advancing by 5 gives before a distinct reading; LastDoneTime must equal it afterwards, so
    // the transfer records the time without the fake clock moving.
    rig.ctx.clock.advance(5);
    const double before = rig.ctx.clock.seconds();

    const bool result = transfer(rig, key);

    const DownloadItem item = rig.list.item(key);
    QCOMPARE(int(item.state), state);
    QCOMPARE(result, state == int(DownloadState::Completed));
    QCOMPARE(item.type, endType);
    QCOMPARE(item.sizeText(), size);
    QCOMPARE(item.downloadedText(), downloaded);
    QCOMPARE(item.percentageText(), percentage);
    // The display text stays paper in every row, failures and changed extensions included.
    QCOMPARE(item.text, u"paper"_s);
    // Exactly the finished file, or nothing: no partial file and no temporary file.
    QCOMPARE(rig.files(), file.isEmpty() ? QStringList() : QStringList{file});
    if (!file.isEmpty()) {
        QCOMPARE(readFile(rig.folder + file), content);
        // The row names the stored file: opening, re-queueing and checking it find it.
        QCOMPARE(rig.list.targetPath(key), rig.folder + file);
    }
    // These hold for failing rows too: the busy flag is clear, the last-done time is set, and
    // panel 2 shows the completion message with the item's name.
    QVERIFY(!rig.scheduler.TransferBusy());
    QCOMPARE(rig.scheduler.LastDoneTime(), before);
    QCOMPARE(rig.scheduler.panelText(2), u"完成下载:paper"_s);

    // The first request for the path must carry the site base as Referer, including on redirect
    // and error rows.
    const QList<sample::Request> requests = rig.site.requestsFor(path);
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.first().header("Referer"), rig.site.base().toUtf8());
}

// Records each new downloaded reading with its percentage and checks that they rise, end at the
// full length and never expose a partial body under the final name.
void TestMethod1::progressInChunks()
{
    DownloadRig rig;
    const QString key = rig.add(u"/dl/slow.pdf"_s, u"slow"_s);
    const QString target = rig.folder + u"slow.pdf"_s;
    const qsizetype length = paper(u"Slow paper"_s).size();

    QStringList downloaded;
    QStringList percentages;
    bool visibleEarly = false;
    connect(&rig.list, &DownloadList::dataChanged, this, [&] {
        const DownloadItem item = rig.list.item(key);
        // value() on an empty list gives an empty string, so the first non-empty reading is always
        // recorded; later ones only when the text changes.
        if (!item.downloadedText().isEmpty()
            && downloaded.value(downloaded.size() - 1) != item.downloadedText()) {
            downloaded << item.downloadedText();
            percentages << item.percentageText();
            // Latches true if the target file exists while the row is still Downloading and short
            // of the full length.
            visibleEarly = visibleEarly
                || (item.state == DownloadState::Downloading
                    && item.downloadedText().toLongLong() < length && QFile::exists(target));
        }
    });

    QVERIFY(transfer(rig, key));

    QVERIFY2(downloaded.size() >= 4, qPrintable(downloaded.join(u' ')));
    QCOMPARE(downloaded.last(), QString::number(length));
    QCOMPARE(percentages.first(), u"0%"_s);
    QCOMPARE(percentages.last(), u"100%"_s);
    for (qsizetype i = 1; i < downloaded.size(); ++i) {
        QVERIFY(downloaded.at(i).toLongLong() > downloaded.at(i - 1).toLongLong());
        QVERIFY(percentages.at(i).chopped(1).toInt() >= percentages.at(i - 1).chopped(1).toInt());
    }
    // The body arrives in 2048-byte pieces and is read in 2048-byte chunks.
    for (qsizetype i = 0; i + 1 < downloaded.size(); ++i) {
        // The final reading is excluded because the full length need not be a multiple of 2048.
        QCOMPARE(downloaded.at(i).toLongLong() % 2048, 0);
    }
    QVERIFY2(!visibleEarly, "a partial body appeared under the final name");
    QCOMPARE(readFile(target), paper(u"Slow paper"_s));
}

void TestMethod1::refusedConnectionFails()
{
    DownloadRig rig;
    // The URL points at the port freeLoopbackPort returns, where the test expects connecting to
    // fail; the item goes in through addItem because the URL is not a sample-site path.
    const QString key = u"http://127.0.0.1:%1/dl/paper.pdf"_s.arg(freeLoopbackPort());
    rig.list.addItem(key, u"paper"_s, u"pdf"_s, rig.folder, QString());
    rig.ctx.clock.advance(3);

    QVERIFY(!transfer(rig, key));

    QCOMPARE(rig.list.state(key), DownloadState::Failed);
    QCOMPARE(rig.list.item(key).sizeText(), Method1Transfer::connectFailedText());
    QCOMPARE(rig.scheduler.LastDoneTime(), rig.ctx.clock.seconds());
    // Only the start of panel 3's error text is fixed; the rest may vary.
    QVERIFY(rig.scheduler.panelText(3).startsWith(u"11 与主机通讯时出现了错误:1:"_s));
    QVERIFY(rig.files().isEmpty());
}

void TestMethod1::missingFolderFails()
{
    DownloadRig rig;
    // The target folder does not exist; the last check proves the transfer did not create it.
    const QString key = rig.add(u"/dl/paper.pdf"_s, u"paper"_s, u"pdf"_s, rig.ctx.path(u"gone/"_s));

    QVERIFY(!transfer(rig, key));

    QCOMPARE(rig.list.state(key), DownloadState::Failed);
    QCOMPARE(rig.list.item(key).sizeText(), Method1Transfer::cannotCreateText());
    QVERIFY(!QFile::exists(rig.ctx.path(u"gone"_s)));
}

void TestMethod1::fullDiskFails()
{
    DownloadRig rig;
    const QString key = rig.add(u"/dl/paper.pdf"_s, u"paper"_s);
    {
        // The limit lives only in this block, so writes past 4096 bytes fail during the transfer
        // and the cap is gone before the checks.
        const FileSizeLimit limit(4096);
        QVERIFY(!transfer(rig, key));
    }
    QCOMPARE(rig.list.state(key), DownloadState::Failed);
    QCOMPARE(rig.list.item(key).sizeText(), Method1Transfer::writeFailedText());
    QVERIFY(rig.files().isEmpty());
}

// Each row gives the same-name option, the served path, the files left, the row's final text and
// whether the old paper.pdf bytes survive.
void TestMethod1::existingTarget_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("oldKept");

    QTest::newRow("overwrite replaces the file")
        << int(SameNameOption::Overwrite) << u"/dl/paper.pdf"_s << QStringList{u"paper.pdf"_s}
        << u"paper"_s << false;
    // Rename leaves paper.pdf alone, stores the new body as paper[001].pdf, and the row's text
    // follows to paper[001].
    QTest::newRow("rename stores beside it")
        << int(SameNameOption::Rename) << u"/dl/paper.pdf"_s
        << QStringList{u"paper.pdf"_s, u"paper[001].pdf"_s} << u"paper[001]"_s << true;
    // The old file goes only when a complete new one takes its place.
    QTest::newRow("failed overwrite keeps the old file")
        << int(SameNameOption::Overwrite) << u"/dl/cut.pdf"_s << QStringList{u"paper.pdf"_s}
        << u"paper"_s << true;
}

void TestMethod1::existingTarget()
{
    QFETCH(int, option);
    QFETCH(QString, path);
    QFETCH(QStringList, files);
    QFETCH(QString, name);
    QFETCH(bool, oldKept);

    DownloadRig rig;
    rig.scheduler.setSameNameOption(SameNameOption(option));
    // A file already holds the target name; its bytes, old contents, show whether it survived.
    writeFile(rig.folder + u"paper.pdf"_s, "old contents");
    const QString key = rig.add(path, u"paper"_s);

    // The result is ignored: the cut row fails and the others succeed, and only the folder and row
    // are checked.
    transfer(rig, key);

    QCOMPARE(rig.files(), files);
    QCOMPARE(rig.list.item(key).text, name);
    QCOMPARE(readFile(rig.folder + u"paper.pdf"_s) == "old contents", oldKept);
}

void TestMethod1::busyPutsItemBack()
{
    DownloadRig rig;
    const QString key = rig.add(u"/dl/paper.pdf"_s, u"paper"_s);
    // With the busy flag already set, the transfer returns false without any request and puts the
    // row back to Waiting with the retry text.
    rig.scheduler.setTransferBusy(true);

    QVERIFY(!transfer(rig, key));

    QCOMPARE(rig.list.state(key), DownloadState::Waiting);
    QCOMPARE(rig.list.item(key).sizeText(), u"等待重新下载"_s);
    QVERIFY(rig.site.requests().isEmpty());
}

void TestMethod1::silentServerFailsAfterMinute()
{
    DownloadRig rig(DownloadRig::Pump::Fake);
    // Just before midnight: the wait is measured on the monotonic clock all the same.
    rig.ctx.clock.setTimeOfDay(86390.0);
    const QString key = rig.add(u"/dl/silent"_s, u"silent"_s);
    const double start = rig.ctx.clock.seconds();

    QVERIFY(!transfer(rig, key));

    const double waited = rig.scheduler.LastDoneTime() - start;
    // Strictly between 60 and 61 seconds: a one-minute no-response limit with under a second of
    // slack.
    QVERIFY2(waited > 60.0 && waited < 61.0, qPrintable(QString::number(waited)));
    QCOMPARE(rig.list.state(key), DownloadState::Failed);
    QCOMPARE(rig.list.item(key).sizeText(), Method1Transfer::noResponseText());
    // The rig's Inet object must no longer be executing once the item has failed.
    QVERIFY(!rig.inet.StillExecuting());
    QVERIFY(rig.files().isEmpty());
}

void TestMethod1::stalledBodyFailsAfterTwoMinutes_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("part of the body, then silence") << u"/dl/stall.pdf"_s;
    QTest::newRow("headers, then silence") << u"/bad/stall.pdf"_s;
}

// A body that stops arriving no longer holds the queue until the user stops: after two
// minutes without a byte the item fails, and the next one can start.
void TestMethod1::stalledBodyFailsAfterTwoMinutes()
{
    QFETCH(QString, path);
    DownloadRig rig(DownloadRig::Pump::Fake);
    const QString key = rig.add(path, u"stalled"_s);
    const double start = rig.ctx.clock.seconds();

    QVERIFY(!transfer(rig, key));

    const double waited = rig.scheduler.LastDoneTime() - start;
    // At least 120 and under 122 seconds, a closed lower bound unlike the silent-server case.
    QVERIFY2(waited >= 120.0 && waited < 122.0, qPrintable(QString::number(waited)));
    QCOMPARE(rig.list.state(key), DownloadState::Failed);
    QCOMPARE(rig.list.item(key).sizeText(), u"下载停滞"_s);
    QVERIFY(!rig.scheduler.TransferBusy());
    QVERIFY(rig.files().isEmpty());
}

void TestMethod1::proxy_data()
{
    // enabled is an int because the shared setting takes a qint16; via says whether the request
    // must show the proxy's Via header.
    QTest::addColumn<int>("enabled");
    QTest::addColumn<bool>("refusing");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("via");
    QTest::newRow("through the proxy") << 1 << false << int(DownloadState::Completed) << true;
    QTest::newRow("proxy switched off") << 0 << false << int(DownloadState::Completed) << false;
    QTest::newRow("proxy refuses connections") << 1 << true << int(DownloadState::Failed) << false;
}

void TestMethod1::proxy()
{
    QFETCH(int, enabled);
    QFETCH(bool, refusing);
    QFETCH(int, state);
    QFETCH(bool, via);

    TinyProxy proxy;
    QString error;
    // In the refusing row the proxy is never started and its port is replaced by one from
    // freeLoopbackPort, so connecting to the proxy is expected to fail.
    if (!refusing) {
        QVERIFY2(proxy.start(&error), qPrintable(error));
    }
    DownloadRig rig;
    rig.ctx.shared.setProxyEnabled(static_cast<qint16>(enabled));
    rig.ctx.shared.setProxyAddress(u"127.0.0.1"_s);
    rig.ctx.shared.setProxyPort(QString::number(refusing ? freeLoopbackPort() : proxy.port()));
    // The checks after this show enabled 1 giving kNamedProxy with the configured proxy port, and
    // 0 giving kSystemAccess with port 80.
    Method1Transfer::applyProxySettings(rig.inet, rig.ctx.shared); // as the window loads
    QCOMPARE(rig.inet.AccessType(), enabled == 1 ? Inet::kNamedProxy : Inet::kSystemAccess);
    QCOMPARE(rig.inet.RemotePort(), enabled == 1 ? rig.ctx.shared.ProxyPort().toInt() : 80);
    const QString key = rig.add(u"/dl/paper.pdf"_s, u"paper"_s);

    transfer(rig, key);

    QCOMPARE(int(rig.list.state(key)), state);
    const QList<sample::Request> requests = rig.site.requestsFor(u"/dl/paper.pdf"_s);
    // A refused proxy means nothing reaches the site: no request for the path, and the size column
    // shows the connect failure text.
    if (refusing) {
        QCOMPARE(rig.list.item(key).sizeText(), Method1Transfer::connectFailedText());
        QVERIFY(requests.isEmpty());
        return;
    }
    // Exactly one request, and its Via header names tinyproxy only when it came through the proxy.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().header("Via").contains("tinyproxy"), via);
    QCOMPARE(requests.first().header("Referer"), rig.site.base().toUtf8());
}

// While the slow item transfers, the list is sorted by name in descending order and the first item
// removed, so the running row changes position; progress and completion must still reach the
// running key's row.
void TestMethod1::rowsMoveDuringTransfer()
{
    DownloadRig rig;
    const QString first = rig.add(u"/dl/paper.pdf"_s, u"a-first"_s);
    const QString running = rig.add(u"/dl/slow.pdf"_s, u"b-running"_s);
    const QString last = rig.add(u"/dl/octet.pdf"_s, u"c-last"_s);
    bool moved = false;
    // The first time the running row shows progress, the hook reorders once; moved keeps later
    // pumps from repeating it.
    rig.realPump.onPump = [&] {
        if (!moved && !rig.list.item(running).downloadedText().isEmpty()) {
            moved = true;
            rig.list.sort(DownloadList::Name, Qt::DescendingOrder);
            rig.list.removeItem(first);
        }
    };

    QVERIFY(transfer(rig, running));

    QVERIFY(moved);
    // Two rows remain, and the last item stays Waiting with no progress and its own text, so no
    // update strayed into it.
    QCOMPARE(rig.list.rowCount(), 2);
    const DownloadItem done = rig.list.item(running);
    QCOMPARE(done.state, DownloadState::Completed);
    QCOMPARE(done.percentageText(), u"100%"_s);
    const DownloadItem untouched = rig.list.item(last);
    QCOMPARE(untouched.state, DownloadState::Waiting);
    QVERIFY(!untouched.hasProgress());
    QCOMPARE(untouched.text, u"c-last"_s);
    // Only the running item was transferred, so only its file exists.
    QCOMPARE(rig.files(), QStringList{u"b-running.pdf"_s});
}

// The test class is declared in this .cpp file, so its moc output is included at the end, after
// the test main macro.
ZORV_CORE_TEST_MAIN(TestMethod1)
#include "tst_method1.moc"
