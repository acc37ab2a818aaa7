#include "CoreTestMain.h"
#include "DownloadRig.h"
#include "SamplePdf.h"
#include "TestFiles.h"
#include "download/Method2Slots.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace Qt::StringLiterals;
using namespace zorvtest;

// Servers that misbehave, run end to end as the download window runs them: a list row, the
// scheduler's ticks, the transfer of either method (method 2 with six threads), and the files
// on disk compared byte for byte. No row ends "已完成" unless its file is the whole document,
// every failed row says why, and nothing of the user's is changed by a failure.

namespace {

constexpr qsizetype kPaperSize = 20000;

// The rig of the download window under either method.
struct WindowRig : DownloadRig {
    explicit WindowRig(int method)
        : slots_(list, network, ctx.clock, scheduler)
    {
        ctx.shared.setDownloadMethod(method);
        if (method == 2) {
            scheduler.setMethod2(&slots_);
            scheduler.setThreadCount(6);
        }
    }

    // Runs the ticks as the window's timers do until every row has ended.
    bool runToTheEnd()
    {
        scheduler.startDownloading();
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            ctx.clock.advance(0.25);
            scheduler.schedulerTick();
            scheduler.supervisorTick();
            if (list.检测是否下载列表完毕()) {
                return true;
            }
            QTest::qWait(5);
        }
        return false;
    }

    Method2Slots slots_;
};

// The reason as expected; one that ends in "…" only has to begin so.
bool reasonMatches(const QString& shown, const QString& expected)
{
    return expected.endsWith(u'…') ? shown.startsWith(expected.chopped(1)) : shown == expected;
}

const QByteArray kUsersPdf = "%PDF-1.4\nthe user's own article\n%%EOF\n";

} // namespace

class TestMisbehaving : public QObject {
    Q_OBJECT
private slots:
    void serverCases_data();
    void serverCases();
    void usersFileUnderEveryPolicy_data();
    void usersFileUnderEveryPolicy();
    void linkUnderTheName_data();
    void linkUnderTheName();
    void wholeTableAtSixThreads();
};

namespace {

struct Case {
    const char* name;
    QString path;
    QString reason; // empty: the row completes
    QString file; // the file it completes with
    QByteArray content;
};

QList<Case> serverCaseList()
{
    const auto paper = [](const QString& title) { return sample::samplePdf(title, kPaperSize); };
    const QString none;
    return {
        {"429", u"/bad/429.pdf"_s, u"服务器限流：3秒后重试"_s, none, {}},
        {"503", u"/bad/503.pdf"_s, u"下载失败：503 Service Unavailable"_s, none, {}},
        {"404 page of 9892 bytes", u"/bad/404.pdf"_s, u"下载失败：404 Not Found"_s, none, {}},
        {"chunked", u"/bad/chunked.pdf"_s, none, u"item.pdf"_s, paper(u"Chunked paper"_s)},
        // The client now and then takes a connection closed inside a chunk for the end of the
        // body; the PDF's missing end tells then ("…": the reason begins so).
        {"chunked, cut before its last chunk",
         u"/bad/chunked-cut.pdf"_s,
         u"下载不完整…"_s,
         none,
         {}},
        // The client takes a chunk line that is no number for the end; the PDF's end is missing.
        {"chunked, a chunk line not hex",
         u"/bad/chunked-not-hex.pdf"_s,
         u"下载不完整：PDF文件不完整"_s,
         none,
         {}},
        {"length cut short", u"/dl/cut.pdf"_s, u"下载不完整"_s, none, {}},
        {"sign-in page sent as a pdf", u"/bad/signin-as-pdf.pdf"_s, none, u"item.html"_s, {}},
        {"sign-in page", u"/bad/signin.pdf"_s, none, u"item.html"_s, {}},
        {"json sent as a pdf",
         u"/bad/json-as-pdf.pdf"_s,
         u"下载失败：服务器返回的不是文件"_s,
         none,
         {}},
        {"text sent as a pdf",
         u"/bad/text-as-pdf.pdf"_s,
         u"下载失败：服务器返回的不是文件"_s,
         none,
         {}},
        {"error page with status 200",
         u"/bad/error-page.pdf"_s,
         u"下载失败：服务器返回错误页面"_s,
         none,
         {}},
        {"empty body", u"/bad/empty.pdf"_s, u"下载失败：服务器返回的内容为空"_s, none, {}},
        {"pdf without its end", u"/bad/no-end.pdf"_s, u"下载不完整：PDF文件不完整"_s, none, {}},
        {"gzip nobody asked for", u"/bad/gzip.pdf"_s, none, u"item.pdf"_s, paper(u"Gzip paper"_s)},
        {"gzip that is not", u"/bad/gzip-corrupt.pdf"_s, u"下载失败：内容解码出错"_s, none, {}},
        {"unknown coding", u"/bad/zstd.pdf"_s, u"下载失败：不支持的内容编码 zstd"_s, none, {}},
        {"length with text after it", u"/bad/length-text.pdf"_s, none, u"item.pdf"_s,
         paper(u"Malformed length paper"_s)},
        {"negative length", u"/bad/length-negative.pdf"_s, none, u"item.pdf"_s,
         paper(u"Malformed length paper"_s)},
        {"redirect to file:", u"/bad/to-file.pdf"_s, u"下载失败：重定向到不支持的地址"_s, none, {}},
        {"redirect to ftp:", u"/bad/to-ftp.pdf"_s, u"下载失败：重定向到不支持的地址"_s, none, {}},
        {"redirect loop", u"/dl/loop"_s, u"下载失败：重定向次数过多"_s, none, {}},
        {"a good pdf", u"/dl/paper.pdf"_s, none, u"item.pdf"_s, paper(u"Sample paper"_s)},
        // An article's page that names its PDF elsewhere: the row follows that link once.
        {"article page naming its pdf", u"/content/96/1/3.full.pdf"_s, none, u"item.pdf"_s, {}},
        {"article page naming a missing pdf",
         u"/bad/cites-missing.pdf"_s,
         u"下载失败：404 Not Found"_s,
         none,
         {}},
        {"article page naming itself", u"/bad/cites-itself.pdf"_s, none, u"item.html"_s, {}},
        {"article page naming such a page", u"/bad/cites-page.pdf"_s, none, u"item.html"_s, {}},
        {"article page naming a local file", u"/bad/cites-file.pdf"_s, none, u"item.html"_s, {}},
        {"sign-in page naming a pdf", u"/bad/signin-cites.pdf"_s, none, u"item.html"_s, {}},
    };
}

} // namespace

void TestMisbehaving::serverCases_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    for (const int method : {1, 2}) {
        for (const Case& c : serverCaseList()) {
            QTest::addRow("method %d, %s", method, c.name)
                << method << c.path << c.reason << c.file << c.content;
        }
    }
}

void TestMisbehaving::serverCases()
{
    QFETCH(int, method);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);

    WindowRig rig(method);
    const QString key = rig.add(path, u"item"_s);
    QVERIFY(rig.runToTheEnd());

    const DownloadItem item = rig.list.item(key);
    if (reason.isEmpty()) {
        QCOMPARE(item.state, DownloadState::Completed);
        QCOMPARE(rig.files(), QStringList{file});
        QCOMPARE(rig.list.targetPath(key), rig.folder + file);
        if (!content.isEmpty()) {
            QCOMPARE(readFile(rig.folder + file), content);
            QCOMPARE(item.downloadedText(), QString::number(content.size())); // decoded too
        }
        QCOMPARE(item.percentageText(), u"100%"_s);
    } else {
        QCOMPARE(item.state, DownloadState::Failed);
        QVERIFY2(reasonMatches(item.sizeText(), reason), qPrintable(item.sizeText()));
        // The column is narrow; the whole reason shows on hover.
        const QModelIndex sizeCell = rig.list.index(rig.list.rowOf(key), DownloadList::Size);
        QCOMPARE(sizeCell.data(Qt::ToolTipRole).toString(), item.sizeText());
        QVERIFY(item.percentageText() != u"100%"_s);
        QCOMPARE(rig.files(), QStringList()); // no page, no placeholder, no hidden file
    }
}

void TestMisbehaving::usersFileUnderEveryPolicy_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("usersFileKept");

    const QString good = u"/dl/paper.pdf"_s;
    const QString bad = u"/bad/429.pdf"_s;
    const QString page = u"/bad/signin-as-pdf.pdf"_s;
    const QStringList own{u"item.pdf"_s};
    for (const int method : {1, 2}) {
        const auto row = [method](const char* name) -> QTestData& {
            return QTest::addRow("method %d, %s", method, name) << method;
        };
        const int skip = int(SameNameOption::Skip);
        const int overwrite = int(SameNameOption::Overwrite);
        const int rename = int(SameNameOption::Rename);
        row("skip") << skip << good << own << true;
        row("overwrite, whole download") << overwrite << good << own << false;
        row("overwrite, failed download") << overwrite << bad << own << true;
        row("overwrite, a page came")
            << overwrite << page << QStringList{u"item.html"_s, u"item.pdf"_s} << true;
        row("rename, whole download")
            << rename << good << QStringList{u"item.pdf"_s, u"item[001].pdf"_s} << true;
        row("rename, failed download") << rename << bad << own << true;
    }
}

// The user's own item.pdf stays byte for byte unless the user chose to overwrite it and a
// whole document came.
void TestMisbehaving::usersFileUnderEveryPolicy()
{
    QFETCH(int, method);
    QFETCH(int, option);
    QFETCH(QString, path);
    QFETCH(QStringList, files);
    QFETCH(bool, usersFileKept);

    WindowRig rig(method);
    rig.scheduler.setSameNameOption(SameNameOption(option));
    writeFile(rig.folder + u"item.pdf"_s, kUsersPdf);
    const QString key = rig.add(path, u"item"_s);
    QVERIFY(rig.runToTheEnd());

    QCOMPARE(rig.files(), files);
    QCOMPARE(readFile(rig.folder + u"item.pdf"_s) == kUsersPdf, usersFileKept);
    if (option == int(SameNameOption::Skip)) {
        QCOMPARE(rig.list.item(key).percentageText(), u"已存在，跳过"_s);
        QVERIFY(rig.site.requests().isEmpty());
    }
    // Going round again (re-queued, as "重新下载" does) deletes nothing of the user's.
    rig.list.RequeueRows(RequeueSelector::Selected, {key});
    QCOMPARE(rig.files(), files);
}

void TestMisbehaving::linkUnderTheName_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<QString>("stored"); // where the download ends; empty: skipped

    for (const int method : {1, 2}) {
        const auto row = [method](const char* name) -> QTestData& {
            return QTest::addRow("method %d, %s", method, name) << method;
        };
        row("skip, link to a whole pdf") << int(SameNameOption::Skip) << false << QString();
        row("skip, dangling link") << int(SameNameOption::Skip) << true << u"item[001].pdf"_s;
        row("overwrite replaces the link")
            << int(SameNameOption::Overwrite) << false << u"item.pdf"_s;
        row("overwrite, dangling link") << int(SameNameOption::Overwrite) << true << u"item.pdf"_s;
        row("rename, link") << int(SameNameOption::Rename) << false << u"item[001].pdf"_s;
        row("rename, dangling link") << int(SameNameOption::Rename) << true << u"item[001].pdf"_s;
    }
}

// A target name that is a symbolic link to a file outside the folder (or to nothing): no
// download writes through it, and nothing is created outside the folder.
void TestMisbehaving::linkUnderTheName()
{
    QFETCH(int, method);
    QFETCH(int, option);
    QFETCH(bool, dangling);
    QFETCH(QString, stored);

    WindowRig rig(method);
    rig.scheduler.setSameNameOption(SameNameOption(option));
    const QString outside = rig.ctx.path(u"elsewhere.pdf"_s);
    if (!dangling) {
        writeFile(outside, kUsersPdf);
    }
    QVERIFY(QFile::link(outside, rig.folder + u"item.pdf"_s));
    const QString key = rig.add(u"/dl/paper.pdf"_s, u"item"_s);
    QVERIFY(rig.runToTheEnd());

    QCOMPARE(rig.list.state(key), DownloadState::Completed);
    QCOMPARE(QFileInfo::exists(outside), !dangling);
    if (!dangling) {
        QCOMPARE(readFile(outside), kUsersPdf);
    }
    if (stored.isEmpty()) {
        QCOMPARE(rig.list.item(key).percentageText(), u"已存在，跳过"_s);
        return;
    }
    const QString path = rig.folder + stored;
    QCOMPARE(rig.list.targetPath(key), path);
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(readFile(path), sample::samplePdf(u"Sample paper"_s, kPaperSize));
    QCOMPARE(QFileInfo(rig.folder + u"item.pdf"_s).isSymLink(), stored != u"item.pdf"_s);
}

// The whole table in one list through six slots: every row ends, and the folder holds exactly
// the files of the rows that completed.
void TestMisbehaving::wholeTableAtSixThreads()
{
    WindowRig rig(2);
    QStringList expected;
    int i = 0;
    for (const Case& c : serverCaseList()) {
        const QString name = u"n%1"_s.arg(++i, 2, 10, QLatin1Char('0'));
        rig.add(c.path + u"?"_s + name, name);
        if (c.reason.isEmpty()) {
            expected << name + c.file.mid(4);
        }
    }
    QVERIFY(rig.runToTheEnd());
    QStringList reasons;
    i = 0;
    for (const Case& c : serverCaseList()) {
        const DownloadItem item =
            rig.list.item(rig.url(c.path + u"?n%1"_s.arg(++i, 2, 10, QLatin1Char('0'))));
        QCOMPARE(item.state, c.reason.isEmpty() ? DownloadState::Completed : DownloadState::Failed);
        QVERIFY2(reasonMatches(item.reason, c.reason), qPrintable(item.reason));
    }
    expected.sort();
    QCOMPARE(rig.files(), expected);
    QCOMPARE(rig.scheduler.CountDownloaders(), 1);
}

ZORV_CORE_TEST_MAIN(TestMisbehaving)
#include "tst_misbehaving.moc"
