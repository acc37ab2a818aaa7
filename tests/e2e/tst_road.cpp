// The whole road as a user walks it, through the program's own windows as the program wires
// them: launcher -> search window -> the sample site's result pages -> add all pages ->
// analyse -> download window -> start -> PDF files on disk.

#include "BrowserFixture.h"
#include "FindChild.h"
#include "MenuChoice.h"
#include "ProgramRig.h"
#include "SamplePdf.h"
#include "TestContext.h"
#include "TestMain.h"
#include "app/SettingKeys.h"
#include "download/DownloadList.h"
#include "download/DownloadScheduler.h"
#include "download/DownloadSession.h"
#include "download/fFileDownload.h"
#include "files/FileNames.h"
#include "program/ProgramWindows.h"
#include "search/ArticleList.h"
#include "search/SearchSession.h"
#include "search/fWebSearch.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// Where the road stores an article's PDF: its cleaned title in the papers folder.
QString savedFile(const ProgramRig& p, const QString& title)
{
    return p.folder + u'/' + SanitizeFileName(title) + u".pdf"_s;
}

QString pathOf(const QString& url) { return QUrl(url).path(); }

// The body the server sends for url, fetched past the program.
QByteArray served(const QString& url)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    waitUntil([&] { return reply->isFinished(); });
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

} // namespace

class TestRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fromResultPagesToFiles_data();
    void fromResultPagesToFiles();
    void misbehavingServers_data();
    void misbehavingServers();
    void windowsComeAndGoByTheProgramsRules();

private:
    std::unique_ptr<BrowserFixture> m_fixture;
};

void TestRoad::initTestCase() { m_fixture = std::make_unique<BrowserFixture>(); }

void TestRoad::cleanupTestCase() { m_fixture.reset(); }

void TestRoad::fromResultPagesToFiles_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("method 1, one at a time") << 1;
    QTest::newRow("method 2, six at once") << 2;
}

void TestRoad::fromResultPagesToFiles()
{
    QFETCH(int, method);
    sample::SampleSite& site = m_fixture->site;
    ProgramRig p(*m_fixture->profile, site, ProgramRig::Time::Stepping);
    p.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::downloadMethod(),
                       QString::number(method));
    p.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"1"_s);

    // The launcher opens the search window on the journal's home page.
    p.ctx.forms.load(u"fCover"_s);
    p.cover->load();
    ZORV_WAIT(child<QPushButton>(p.cover, u"Command1"_s)->isEnabled());
    child<QPushButton>(p.cover, u"Command1"_s)->click();
    fWebSearch* search = p.search();
    QVERIFY(search && search->isVisible());
    QVERIFY(p.cover->isHidden());
    ZORV_WAIT(search->browser().title() == u"Journal of Sample Studies"_s
              && !search->browser().isBusy());

    // Three result pages, read by adding them all.
    QVERIFY(loadPage(search->browser(), m_fixture->url(u"/search/results?q=bone"_s)));
    child<QPushButton>(search, u"Command4"_s)->click();
    QCOMPARE(p.choosers, 1);
    const ArticleList& articles = search->session().articles();
    QCOMPARE(articles.count(), 24);
    QCOMPARE(child<QLabel>(search, u"Label1"_s)->text(), u"24"_s);

    // Analysed and handed over; the download window comes forward with every article.
    child<QPushButton>(search, u"Command2"_s)->click();
    fFileDownload* download = p.download();
    QVERIFY(download && download->isVisible());
    QCOMPARE(search->statusPanel(3)->text(), u"本次分析成功：24条"_s);
    DownloadList& list = download->downloadList();
    QCOMPARE(list.rowCount(), 24);

    site.clearRequests();
    QVERIFY(p.downloadAll());
    QCOMPARE(download->scheduler().method(), method);
    QCOMPARE(download->scheduler().threadCount(), method == 1 ? 1 : 6);
    QCOMPARE(list.countInState(DownloadState::Completed), 24);
    QCOMPARE(QDir(p.folder).entryList(QDir::Files).size(), 24); // no temporary file is left
    QCOMPARE(site.requests().size(), 24); // one request per PDF
    for (int row = 0; row < 24; ++row) {
        const QString pdf = articles.entry(row).key + u".full.pdf"_s;
        QCOMPARE(site.requestsFor(pathOf(pdf)).size(), 1);
        QCOMPARE(list.item(pdf).tag, articles.entry(row).key); // fetched from the article
    }
    // Each file under its title, the bytes the server sends.
    const auto checkFiles = [&](int firstRow, int rows) {
        for (int row = firstRow; row < firstRow + rows; ++row) {
            const ArticleEntry& entry = articles.entry(row);
            QCOMPARE(entry.analysisStatus, u"成功"_s);
            QFile file(savedFile(p, entry.title));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            const QByteArray bytes = file.readAll();
            QVERIFY(bytes.startsWith("%PDF"));
            QVERIFY(bytes.trimmed().endsWith("%%EOF"));
            const QString pdf = list.keyAt(row);
            QVERIFY2(bytes == served(pdf), qPrintable(entry.title));
        }
    };
    checkFiles(0, 24);
    ZORV_WAIT(child<QLabel>(download, u"Panel4"_s)->text()
              == u"总数：24|正在下载：0|等待：0|已完成：24|失败：0"_s);
    // The finished list is announced; clicking the notice brings the download window forward.
    ZORV_WAIT(p.notifier.notices == QStringList{u"下载列表已完成|已完成：24，失败：0"_s});
    download->hide();
    emit p.notifier.activated();
    QVERIFY(download->isVisible());

    // A table of contents: its entries link to full-text pages, "+html" after the PDF's
    // address.
    QVERIFY(loadPage(search->browser(), m_fixture->url(u"/toc/93/4"_s)));
    child<QPushButton>(search, u"Command9"_s)->click();
    QCOMPARE(p.choosers, 2);
    QCOMPARE(articles.count(), 28);
    child<QPushButton>(search, u"Command2"_s)->click();
    QCOMPARE(search->statusPanel(3)->text(), u"本次分析成功：28条"_s);
    QCOMPARE(list.rowCount(), 28); // the 24 handed over again are not doubled
    site.clearRequests();
    QVERIFY(p.downloadAll());
    QCOMPARE(site.requests().size(), 4);
    for (int row = 24; row < 28; ++row) {
        const ArticleEntry& entry = articles.entry(row);
        QCOMPARE(entry.entryType, u"ENG"_s);
        QVERIFY(entry.key.endsWith(u".full.pdf+html"_s));
        // The PDF is the full-text page's address without "+html".
        const QString pdf = entry.key.chopped(5);
        QCOMPARE(list.keyAt(row), pdf);
        QCOMPARE(site.requestsFor(pathOf(pdf)).size(), 1);
        QCOMPARE(list.item(pdf).tag, entry.key);
    }
    checkFiles(24, 4);
    QCOMPARE(list.countInState(DownloadState::Completed), 28);

    // The road again into the same folder under the skip policy: a new download window, every
    // item skipped, nothing fetched. The list is not remembered here, so the new window starts
    // with only the rows handed over again.
    p.ctx.shared.write(SettingKeys::sectionDownload(), SettingKeys::rememberDownloadList(), u"0"_s);
    download->close();
    ZORV_WAIT(!p.download());
    site.clearRequests();
    child<QPushButton>(search, u"Command2"_s)->click();
    download = p.download();
    QVERIFY(download);
    child<QRadioButton>(download, u"Option1"_s)->click();
    QVERIFY(p.downloadAll());
    DownloadList& again = download->downloadList();
    QCOMPARE(again.rowCount(), 28);
    for (int row = 0; row < again.rowCount(); ++row) {
        const DownloadItem& item = again.at(row);
        QCOMPARE(item.state, DownloadState::Completed);
        QCOMPARE(item.percentageText(), u"已存在，跳过"_s);
        QCOMPARE(item.sizeText(),
                 QString::number(QFileInfo(DownloadList::targetPath(item)).size()));
    }
    QVERIFY(site.requests().isEmpty());
    QCOMPARE(QDir(p.folder).entryList(QDir::Files).size(), 28);
}

void TestRoad::misbehavingServers_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("method 1") << 1;
    QTest::newRow("method 2, six threads") << 2;
}

// A result page whose servers misbehave, read, analysed and downloaded through the windows:
// only the whole documents (and the sign-in page, as the page it is) end "已完成", every other
// row shows why it failed, and the folder holds exactly the files of the completed rows.
void TestRoad::misbehavingServers()
{
    QFETCH(int, method);
    ProgramRig p(*m_fixture->profile, m_fixture->site, ProgramRig::Time::Real);
    p.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::downloadMethod(),
                       QString::number(method));
    p.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"1"_s);
    fWebSearch* search = p.openSearch();
    QVERIFY(search);
    QVERIFY(loadPage(search->browser(), m_fixture->url(u"/search/misbehaving"_s)));
    child<QPushButton>(search, u"Command9"_s)->click();
    child<QPushButton>(search, u"Command2"_s)->click();
    fFileDownload* download = p.download();
    QVERIFY(download);
    QVERIFY(p.downloadAll());

    const QList<std::pair<QString, QString>> outcomes{
        // title, and the file it ends as or the reason it fails with
        {u"Rate limited (429)"_s, u"服务器限流：3秒后重试"_s},
        {u"Service unavailable (503)"_s, u"下载失败：503 Service Unavailable"_s},
        {u"Not found (404 page)"_s, u"下载失败：404 Not Found"_s},
        {u"Chunked and whole"_s, u"Chunked and whole.pdf"_s},
        {u"Chunked and cut"_s, u"下载不完整…"_s}, // or, now and then, the PDF's end missing
        {u"Chunk line not hex"_s, u"下载不完整：PDF文件不完整"_s},
        {u"Sign-in page sent as PDF"_s, u"Sign-in page sent as PDF.html"_s},
        {u"JSON sent as PDF"_s, u"下载失败：服务器返回的不是文件"_s},
        {u"Error page with status 200"_s, u"下载失败：服务器返回错误页面"_s},
        {u"Empty body"_s, u"下载失败：服务器返回的内容为空"_s},
        {u"PDF without its end"_s, u"下载不完整：PDF文件不完整"_s},
        {u"Gzip nobody asked for"_s, u"Gzip nobody asked for.pdf"_s},
        {u"Unknown coding"_s, u"下载失败：不支持的内容编码 zstd"_s},
        {u"Malformed length"_s, u"Malformed length.pdf"_s},
        {u"Redirect to a local file"_s, u"下载失败：重定向到不支持的地址"_s},
        {u"Redirect loop"_s, u"下载失败：重定向次数过多"_s},
        {u"A good paper"_s, u"A good paper.pdf"_s},
    };
    const DownloadList& list = download->downloadList();
    QCOMPARE(list.rowCount(), outcomes.size());
    QStringList files;
    int failed = 0;
    for (int row = 0; row < list.rowCount(); ++row) {
        const auto& [title, outcome] = outcomes.at(row);
        const DownloadItem& item = list.at(row);
        const QString sizeCell = list.index(row, DownloadList::Size).data().toString();
        const QString percentCell = list.index(row, DownloadList::Percentage).data().toString();
        if (outcome.contains(u'.')) {
            QVERIFY2(item.state == DownloadState::Completed, qPrintable(title + u' ' + sizeCell));
            QCOMPARE(DownloadList::targetPath(item), p.folder + u'/' + outcome);
            QCOMPARE(percentCell, u"100%"_s);
            files << outcome;
        } else {
            QVERIFY2(item.state == DownloadState::Failed, qPrintable(title));
            if (outcome.endsWith(u'…')) {
                QVERIFY2(sizeCell.startsWith(outcome.chopped(1)), qPrintable(sizeCell));
            } else {
                QCOMPARE(sizeCell, outcome);
            }
            QVERIFY(percentCell != u"100%"_s);
            ++failed;
        }
    }
    files.sort();
    QCOMPARE(QDir(p.folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    ZORV_WAIT(
        child<QLabel>(download, u"Panel4"_s)->text()
        == u"总数：17|正在下载：0|等待：0|已完成：%1|失败：%2"_s.arg(17 - failed).arg(failed));
}

// The rules the program keeps for its windows: a hand-off brings the download window forward
// (made anew, with the rows, when it was closed), and the launcher comes back when the search
// window or the download window closes while the other is not loaded.
void TestRoad::windowsComeAndGoByTheProgramsRules()
{
    ProgramRig p(*m_fixture->profile, m_fixture->site, ProgramRig::Time::Real);
    p.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"1"_s);
    fWebSearch* search = p.openSearch();
    QVERIFY(search);
    QVERIFY(p.cover->isHidden());
    QVERIFY(loadPage(search->browser(), m_fixture->url(u"/issue/94/1"_s)));
    child<QPushButton>(search, u"Command9"_s)->click();
    child<QPushButton>(search, u"Command2"_s)->click();
    fFileDownload* download = p.download();
    QVERIFY(download && download->isVisible());
    QCOMPARE(download->downloadList().rowCount(), 7);

    // The download window closes first: the search window is still there.
    QVERIFY(download->close());
    ZORV_WAIT(!p.download());
    QVERIFY(p.cover->isHidden());
    QCOMPARE(p.windows->downloads().list().rowCount(), 0); // its rows went with it

    // Handed over again: a new download window with the rows.
    choose(child<QAction>(search, u"menu分析全部"_s));
    download = p.download();
    QVERIFY(download && download->isVisible());
    QCOMPARE(download->downloadList().rowCount(), 7);

    // The search window closes while the download window is loaded, then the download window.
    QVERIFY(search->close());
    QVERIFY(p.cover->isHidden());
    QVERIFY(download->close());
    QVERIFY(p.cover->isVisible());
}

ZORV_TEST_MAIN(TestRoad)
#include "tst_road.moc"
