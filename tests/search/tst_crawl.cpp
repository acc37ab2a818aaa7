/*
 * Runs SearchSession's crawl over the fixture site's pages. Each test builds a CrawlContext, loads
 * a start page into its browser, and calls addAll, addThisPage or 下一页. It then checks the article
 * list, the requests the site received, where the browser ended up and the signals sent.
 * CrawlContext feeds a TestContext's services into AppServices, then builds a browser and a
 * session on top of them, and turns the session's folder chooser into a counter. The pump's
 * advance hook decides whether the test clock moves. Its onPump hook lets a test act while a page
 * is still loading.
 */
#include "BrowserFixture.h"
#include "TestContext.h"
#include "TestMain.h"
#include "search/SearchSession.h"

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// The services of a test context, with a pump that waits for real events.
struct CrawlContext {
    // The initializer list relies on declaration order: ctx, pump and services are declared above
    // browser and session, so they exist before session takes services and browser. Moving those
    // fields below browser would hand session unbuilt services.
    explicit CrawlContext(BrowserProfile* profile)
        : browser(profile)
        , session(services, browser)
    {
        browser.setSilent(true);
        browser.view()->resize(800, 600);
        browser.view()->show();
        // Replaces the folder dialog with a lambda that counts each call in choosers and stores
        // /tmp/books/ as the save folder. The tests then expect that folder in each entry's
        // saveFolder.
        session.showSaveFolderChooser = [this] {
            ++choosers;
            ctx.shared.setSaveFolder(u"/tmp/books/"_s);
        };
    }

    // Returns the path of each entry's key in list order, so tests can compare entries without the
    // site's host and port.
    QStringList keyPaths()
    {
        QStringList paths;
        for (const ArticleEntry& entry : session.articles().entries()) {
            paths << QUrl(entry.key).path();
        }
        return paths;
    }

    TestContext ctx;
    SteppingPump pump{ctx.clock};
    AppServices services{ctx.store,
                         ctx.shared,
                         ctx.clock,
                         pump,
                         ctx.prompter,
                         ctx.shell,
                         ctx.registry,
                         ctx.services.config,
                         ctx.services.executablePath,
                         ctx.services.programFolder,
                         ctx.services.OsName};
    WebEngineBrowser browser;
    SearchSession session;
    // Counts how often the session asked for a folder; it starts at zero for each context.
    int choosers = 0;
};

} // namespace

class TestCrawl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void nextLinkTexts_data();
    void nextLinkTexts();
    void addAllFollowsEveryNextPage();
    void addAllOnAPageWithoutNextLink();
    void addAllEndsWhereTheNextLinkLeadsBack();
    void stopWhileTheNextPageLoads();
    void nextPageThatNeverLoadsEndsTheCrawl();
    void addThisPageAsksForTheFolderWhenSet_data();
    void addThisPageAsksForTheFolderWhenSet();

private:
    // One fixture serves every test in the class; it is built in initTestCase and released in
    // cleanupTestCase.
    std::unique_ptr<BrowserFixture> m_fixture;
};

void TestCrawl::initTestCase() { m_fixture = std::make_unique<BrowserFixture>(); }

void TestCrawl::cleanupTestCase() { m_fixture.reset(); }

// The rows show that surrounding blanks and letter case are ignored, but the whole text must be a
// known phrase. "  Next page of results \n" matches, while "Next »" and "next page" do not, and an
// empty string is not a next link.
void TestCrawl::nextLinkTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("next");
    QTest::newRow("next") << u"next"_s << true;
    QTest::newRow("Next") << u"Next"_s << true;
    QTest::newRow("blanks around") << u"  Next page of results \n"_s << true;
    QTest::newRow("capitals") << u"NEXT PAGE OF RESULTS"_s << true;
    QTest::newRow("arrow after") << u"Next »"_s << false;
    QTest::newRow("next page") << u"next page"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestCrawl::nextLinkTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, next);
    QCOMPARE(SearchSession::isNextLinkText(text), next);
}

void TestCrawl::addAllFollowsEveryNextPage()
{
    CrawlContext c(m_fixture->profile.get());
    // With prompting set to 1, the chooser is expected once for the whole crawl, not once per
    // page.
    c.ctx.shared.setPromptSavePath(1);
    // Time passes only while nothing loads: loads never time out, pages settle at once.
    c.pump.advance = [&] { return !c.browser.isBusy() && !c.session.PageLoading; };
    QVERIFY(loadPage(c.browser, m_fixture->url(u"/search/results?q=bone"_s)));
    // Requests are cleared after page 1 loads, so only the pages the crawl itself fetches are
    // counted below.
    m_fixture->site.clearRequests();
    QSignalSpy running(&c.session, &SearchSession::addAllChanged);

    c.session.addAll();

    QVERIFY(!c.session.isAddingAll());
    // addAllChanged fires twice: true when the crawl starts and false when it ends.
    QCOMPARE(running.size(), 2);
    QCOMPARE(running.at(0).first().toBool(), true);
    QCOMPARE(running.at(1).first().toBool(), false);
    QCOMPARE(c.choosers, 1); // once for the whole crawl
    // Page 1 links on with "next", page 2 with " Next page of results ", page 3 has only
    // look-alikes; every page is read once.
    QCOMPARE(m_fixture->site.requestsFor(u"/search/results"_s).size(), 2);
    QCOMPARE(QUrl(c.browser.locationUrl()).query(), u"q=bone&page=3"_s);
    // Three pages give 24 articles, from /content/95/1/1 to /content/95/3/24, and the last entry's
    // tag carries page 3's query.
    QCOMPARE(c.session.articles().count(), 24);
    const QStringList paths = c.keyPaths();
    QCOMPARE(paths.first(), u"/content/95/1/1"_s);
    QCOMPARE(paths.last(), u"/content/95/3/24"_s);
    for (const ArticleEntry& entry : c.session.articles().entries()) {
        QCOMPARE(entry.saveFolder, u"/tmp/books/"_s);
    }
    QCOMPARE(QUrl(c.session.articles().entries().last().tag).query(), u"q=bone&page=3"_s);
}

// The circle pages link 1 to 2, 2 to 3 and 3 back to 1. The crawl fetches page 1 a second time,
// sees it was read before, and ends with addAllEnded carrying pageReadBeforeText.
void TestCrawl::addAllEndsWhereTheNextLinkLeadsBack()
{
    CrawlContext c(m_fixture->profile.get());
    c.pump.advance = [&] { return !c.browser.isBusy() && !c.session.PageLoading; };
    QVERIFY(loadPage(c.browser, m_fixture->url(u"/search/circle?page=1"_s)));
    m_fixture->site.clearRequests();
    QSignalSpy ended(&c.session, &SearchSession::addAllEnded);

    c.session.addAll();

    QVERIFY(!c.session.isAddingAll());
    QCOMPARE(c.session.articles().count(), 6);
    // Pages 2 and 3, then page 1 again, which ends it.
    QCOMPARE(m_fixture->site.requestsFor(u"/search/circle"_s).size(), 3);
    QCOMPARE(QUrl(c.browser.locationUrl()).query(), u"page=1"_s);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).first().toString(), SearchSession::pageReadBeforeText());
}

// No advance hook is set here because no next page is loaded. addAll reads the single page's 7
// articles and stops, and with prompting at 0 no folder is set.
void TestCrawl::addAllOnAPageWithoutNextLink()
{
    CrawlContext c(m_fixture->profile.get());
    c.ctx.shared.setPromptSavePath(0);
    QVERIFY(loadPage(c.browser, m_fixture->url(u"/issue/94/1"_s)));
    c.session.addAll();
    QVERIFY(!c.session.isAddingAll());
    QCOMPARE(c.choosers, 0);
    QCOMPARE(c.session.articles().count(), 7);
    QCOMPARE(c.session.articles().entry(0).saveFolder, QString());
}

// advance returns false, so the clock never moves and the stalled next page cannot time out. The
// crawl ends only because onPump presses addAll a second time while the browser is busy, which
// sets StopAddAll.
void TestCrawl::stopWhileTheNextPageLoads()
{
    CrawlContext c(m_fixture->profile.get());
    c.ctx.shared.setPromptSavePath(0);
    QVERIFY(loadPage(c.browser, m_fixture->url(u"/search/stall"_s)));
    c.pump.advance = [] { return false; };
    bool pressed = false;
    c.pump.onPump = [&] {
        // The second press of the button while the next page loads.
        if (!pressed && c.browser.isBusy()) {
            pressed = true;
            c.session.addAll();
        }
    };
    c.session.addAll();
    QVERIFY(pressed);
    QVERIFY(c.session.StopAddAll);
    QVERIFY(!c.session.isAddingAll());
    QCOMPARE(c.session.articles().count(), 3); // the page that did not load is not read
    // The request for the stalled page proves the crawl did follow the next link before it was
    // stopped.
    ZORV_WAIT(m_fixture->site.requestsFor(u"/slow/never.html"_s).size() == 1);
}

void TestCrawl::nextPageThatNeverLoadsEndsTheCrawl()
{
    CrawlContext c(m_fixture->profile.get());
    c.ctx.shared.setPromptSavePath(0);
    QVERIFY(loadPage(c.browser, m_fixture->url(u"/search/stall"_s)));
    // Here the clock runs on every pump, so waiting for the stalled page reaches
    // kLoadTimeoutSeconds. 下一页 returns false somewhat after that limit, within 2 seconds, while
    // the browser is still busy.
    c.pump.advance = [] { return true; };
    const double start = c.ctx.clock.seconds();
    QVERIFY(!c.session.下一页());
    const double waited = c.ctx.clock.seconds() - start;
    QVERIFY2(waited > SearchSession::kLoadTimeoutSeconds, qPrintable(QString::number(waited)));
    QVERIFY2(waited < SearchSession::kLoadTimeoutSeconds + 2, qPrintable(QString::number(waited)));
    QVERIFY(c.browser.isBusy());
    QCOMPARE(c.session.articles().count(), 3);

    // The whole crawl ends the same way, silently.
    QVERIFY(loadPage(c.browser, m_fixture->url(u"/search/stall"_s)));
    // The full crawl meets the same stall and ends without showing any message box, keeping the
    // first page's 3 articles.
    c.session.addAll();
    QVERIFY(!c.session.isAddingAll());
    QVERIFY(c.ctx.prompter.boxes.isEmpty());
    QCOMPARE(c.session.articles().count(), 3);
}

void TestCrawl::addThisPageAsksForTheFolderWhenSet_data()
{
    QTest::addColumn<int>("promptSavePath");
    QTest::newRow("ask") << 1;
    QTest::newRow("do not ask") << 0;
}

// The earlier folder /tmp/earlier/ does not reach the entries when prompting is 0: saveFolder
// stays empty. With prompting at 1, the chooser replaces it with /tmp/books/.
void TestCrawl::addThisPageAsksForTheFolderWhenSet()
{
    QFETCH(int, promptSavePath);
    CrawlContext c(m_fixture->profile.get());
    c.ctx.shared.setPromptSavePath(static_cast<qint16>(promptSavePath));
    c.ctx.shared.setSaveFolder(u"/tmp/earlier/"_s);
    QVERIFY(loadPage(c.browser, m_fixture->url(u"/toc/93/4"_s)));
    c.session.addThisPage();
    QCOMPARE(c.choosers, promptSavePath == 1 ? 1 : 0);
    QCOMPARE(c.session.articles().count(), 4);
    QCOMPARE(c.session.articles().entry(0).saveFolder,
             promptSavePath == 1 ? u"/tmp/books/"_s : QString());
    QCOMPARE(c.browser.locationUrl(), m_fixture->url(u"/toc/93/4"_s)); // no next page clicked
}

ZORV_TEST_MAIN(TestCrawl)
#include "tst_crawl.moc"
