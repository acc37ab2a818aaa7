/*
 * Tests WebEngineBrowser against a local sample site served by BrowserFixture. It covers reading a
 * live page's DOM through the Document and Element wrappers, acting on inputs, and withstanding
 * pages that open windows, ask to close, show dialogs, guard against leaving or run scripts
 * forever. The fixture and its extra routes live for the whole test case, while each test function
 * gets a fresh silent browser, shown at 800 by 600 in init and destroyed in cleanup. Tests drive
 * it with loadPage or navigate, poll with ZORV_WAIT, then check location, title, busy state,
 * signals and widget counts.
 */
#include "BrowserFixture.h"
#include "TestMain.h"
#include "search/ArticleList.h"
#include "search/PageParsers.h"

#include <QApplication>
#include <QPointer>
#include <QWebEngineView>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// The anchor's class has extra blanks and a further class, and its href is relative, so the tests
// can see that className is returned raw while href is resolved. The form sends a GET request
// whose query the fixture records.
const QString kDomPage = uR"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>DOM</title>
</head><body>
<a class="  highwire-cite-linked-title extra " href="../../content/95/1/1" rel="bookmark"
   name="first">  First <b>title</b> </a>
<ul><li class="cit e2 toc-cit"><div><h4>Heading</h4></div>
  <a rel="full-text.pdf" href="/content/93/4/1.full.pdf+html">PDF</a></li></ul>
<form action="/fixture/submitted.html" method="get">
  <input name="UserName" type="text" value="old"><input type="submit" value="go"></form>
</body></html>)"_s;

// Returns the first anchor in the current document whose resolved href ends with pathEnd, or null
// if none does.
ElementPtr linkTo(Browser& browser, const QString& pathEnd)
{
    const std::shared_ptr<Document> document = browser.document();
    for (const ElementPtr& anchor : document->getElementsByTagName(u"A"_s)) {
        if (anchor->href().endsWith(pathEnd)) {
            return anchor;
        }
    }
    return nullptr;
}

// Counts the QWebEngineView widgets in the application, so a test can check that handling a
// new-window request created no extra view.
int webViewWindows()
{
    int views = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        views += qobject_cast<QWebEngineView*>(widget) ? 1 : 0;
    }
    return views;
}

} // namespace

class TestBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void readsElementsAndActsOnThem();
    void pagesWithoutHtmlHaveNoElements_data();
    void pagesWithoutHtmlHaveNoElements();
    void newWindowsOpenInThisView_data();
    void newWindowsOpenInThisView();
    void pageCannotCloseTheBrowser();
    void silentModeKeepsBoxesAway();
    void silentModeLetsPagesBeLeft();
    void floodingPageDoesNotHoldTheBrowser_data();
    void floodingPageDoesNotHoldTheBrowser();
    void historyWithoutEntriesIsIgnored();
    void busyWhileTheTopLevelDocumentLoads();
    void pageThatDoesNotAnswerReadsAsEmpty(); // last: its page never frees its renderer

private:
    std::unique_ptr<BrowserFixture> m_fixture;
    std::unique_ptr<WebEngineBrowser> m_browser;
};

void TestBrowser::initTestCase()
{
    m_fixture = std::make_unique<BrowserFixture>();
    m_fixture->site.route(u"/fixture/page/dom.html"_s,
                          [](const sample::Request&) { return sample::Response::html(kDomPage); });
    // The page sets its title to busy and then loops forever from a timer callback, so a title of
    // busy shows that the endless script has started.
    m_fixture->site.route(u"/fixture/busy.html"_s, [](const sample::Request&) {
        return sample::Response::html(
            u"<html><body><a href='/'>home</a><script>"
            "setTimeout(function () { document.title = 'busy'; for (;;) {} }, 0);"
            "</script></body></html>"_s);
    });
    // The page asks to stay when it is left, and its mousedown handler changes the title so the
    // test can tell the page has received user input.
    m_fixture->site.route(u"/fixture/leave.html"_s, [](const sample::Request&) {
        return sample::Response::html(
            u"<html><body style='height: 100%'><script>"
            "addEventListener('beforeunload', function (e) { e.preventDefault();"
            " e.returnValue = 'stay'; });"
            "addEventListener('mousedown', function () { document.title = 'touched'; });"
            "</script><p>unsaved work</p></body></html>"_s);
    });
    // This is the form's target; the requests made to it are recorded so the submitted query can
    // be checked.
    m_fixture->site.route(u"/fixture/submitted.html"_s, [](const sample::Request&) {
        return sample::Response::html(u"<html><body>submitted</body></html>"_s);
    });
}

void TestBrowser::cleanupTestCase() { m_fixture.reset(); }

void TestBrowser::init()
{
    // A fresh browser per test keeps history, silent mode and timeouts from carrying over; all of
    // them share the fixture's profile.
    m_browser = std::make_unique<WebEngineBrowser>(m_fixture->profile.get());
    m_browser->setSilent(true);
    m_browser->view()->resize(800, 600);
    // The view is shown so it has a real size and a focus proxy that synthetic mouse clicks can
    // reach.
    m_browser->view()->show();
}

void TestBrowser::cleanup() { m_browser.reset(); }

void TestBrowser::readsElementsAndActsOnThem()
{
    Browser& browser = *m_browser;
    const QString url = m_fixture->url(u"/fixture/page/dom.html"_s);
    QVERIFY(loadPage(browser, url));
    const std::shared_ptr<Document> document = browser.document();
    QCOMPARE(document->url(), url);

    // Tag lookups ignore case: queries for a, LI and h4 all match, and tagName comes back in upper
    // case.
    const ElementList anchors = document->getElementsByTagName(u"a"_s);
    QCOMPARE(anchors.size(), 2);
    const ElementPtr first = anchors.at(0);
    QCOMPARE(first->tagName(), u"A"_s);
    QCOMPARE(first->className(), u"  highwire-cite-linked-title extra "_s);
    QCOMPARE(first->innerText().trimmed(), u"First title"_s);
    QCOMPARE(first->href(), m_fixture->url(u"/content/95/1/1"_s)); // resolved
    QCOMPARE(first->rel(), u"bookmark"_s);
    QCOMPARE(first->name(), u"first"_s);

    const ElementList items = document->getElementsByTagName(u"LI"_s);
    QCOMPARE(items.size(), 1);
    const ElementList headings = items.first()->getElementsByTagName(u"h4"_s);
    QCOMPARE(headings.size(), 1);
    QCOMPARE(headings.first()->innerText(), u"Heading"_s);
    const ElementList itemLinks = items.first()->getElementsByTagName(u"A"_s);
    QCOMPARE(itemLinks.size(), 1);
    QCOMPARE(itemLinks.first()->rel(), u"full-text.pdf"_s);

    ElementList inputs = document->getElementsByTagName(u"INPUT"_s);
    QCOMPARE(inputs.size(), 2);
    QCOMPARE(inputs.at(0)->name(), u"UserName"_s);
    QCOMPARE(inputs.at(0)->type(), u"text"_s);
    QCOMPARE(inputs.at(0)->value(), u"old"_s);
    // Non-ASCII characters and quotes must survive setValue, which is checked by reading the value
    // back through a fresh lookup.
    QVERIFY(inputs.at(0)->setValue(u"新的-'value'"_s));
    QCOMPARE(document->getElementsByTagName(u"INPUT"_s).at(0)->value(), u"新的-'value'"_s);

    QCOMPARE(inputs.at(1)->type(), u"submit"_s);
    // The spy is attached before the click so the submitted page's documentComplete is not missed.
    QSignalSpy complete(&browser, &Browser::documentComplete);
    QVERIFY(inputs.at(1)->click());
    ZORV_WAIT(!complete.isEmpty());
    const QList<sample::Request> submitted =
        m_fixture->site.requestsFor(u"/fixture/submitted.html"_s);
    QCOMPARE(submitted.size(), 1);
    // The value arrives percent-encoded in the query and must decode to the exact string set
    // above.
    QCOMPARE(submitted.first().query.queryItemValue(u"UserName"_s, QUrl::FullyDecoded),
             u"新的-'value'"_s);

    // Elements of a page that has gone cannot be acted on.
    QVERIFY(!first->click());
    // Elements read from a page that has been navigated away from refuse to act and return false.
    QVERIFY(!inputs.at(0)->setValue(u"x"_s));
}

void TestBrowser::pagesWithoutHtmlHaveNoElements_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("blank page") << u"about:blank"_s;
    QTest::newRow("PDF") << u"/content/95/1/1.full.pdf"_s;
}

void TestBrowser::pagesWithoutHtmlHaveNoElements()
{
    QFETCH(QString, path);
    // Paths starting with a slash are served by the fixture; any other value is loaded as given.
    const QString url = path.startsWith(u'/') ? m_fixture->url(path) : path;
    QVERIFY(loadPage(*m_browser, url));
    const std::shared_ptr<Document> document = m_browser->document();
    QVERIFY(document->getElementsByTagName(u"A"_s).isEmpty());
    ArticleList list;
    QCOMPARE(ParsePage(document.get(), list, QString()), 0);
}

void TestBrowser::newWindowsOpenInThisView_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("linkEnd"); // a link to click on the start page, or none
    QTest::addColumn<QString>("target");
    QTest::newRow("target=_blank") << u"/"_s << u"/popup/target.html"_s << u"/popup/target.html"_s;
    QTest::newRow("window.open") << u"/popup/open.html"_s << QString() << u"/popup/opened.html"_s;
}

// The browser signals each new-window request once but loads the target in its own view, so the
// count of view widgets must not change.
void TestBrowser::newWindowsOpenInThisView()
{
    QFETCH(QString, start);
    QFETCH(QString, linkEnd);
    QFETCH(QString, target);
    Browser& browser = *m_browser;
    const int views = webViewWindows();
    QSignalSpy requested(&browser, &Browser::newWindowRequested);
    if (linkEnd.isEmpty()) {
        browser.navigate(m_fixture->url(start)); // the page opens the window while it loads
    } else {
        QVERIFY(loadPage(browser, m_fixture->url(start)));
        const ElementPtr link = linkTo(browser, linkEnd);
        QVERIFY(link);
        QVERIFY(link->click());
    }
    ZORV_WAIT(browser.locationUrl() == m_fixture->url(target));
    QCOMPARE(browser.locationUrl(), m_fixture->url(target));
    // The test waits until loading ends before checking the request signal and reading the
    // document.
    ZORV_WAIT(!browser.isBusy());
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.first().first().toString(), m_fixture->url(target));
    QCOMPARE(webViewWindows(), views);

    // Readers called now see the page that replaced the start page, and they tag entries with its
    // address.
    if (target == u"/popup/target.html"_s) { // the readers see the page now shown
        ArticleList list;
        QCOMPARE(ParseCiteTitles(browser.document().get(), list, QString()), 2);
        QCOMPARE(list.entry(0).tag, m_fixture->url(target));
    }
}

void TestBrowser::pageCannotCloseTheBrowser()
{
    Browser& browser = *m_browser;
    // The QPointer turns null if the view is deleted, which the checks below would catch.
    QPointer<QWebEngineView> view = m_browser->view();
    QSignalSpy closing(&browser, &Browser::windowCloseRequested);
    QVERIFY(loadPage(browser, m_fixture->url(u"/popup/close.html"_s)));
    ZORV_WAIT(closing.size() == 1);
    QCOMPARE(closing.size(), 1);
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QCOMPARE(browser.title(), u"Closes its window"_s);
    // The browser stays usable after the close request.
    QVERIFY(loadPage(browser, m_fixture->url(u"/"_s)));
    QCOMPARE(browser.title(), u"Journal of Sample Studies"_s);
}

void TestBrowser::silentModeKeepsBoxesAway()
{
    QVERIFY(m_browser->isSilent());
    QVERIFY(loadPage(*m_browser, m_fixture->url(u"/popup/alert.html"_s)));
    // The title changes only after the page's dialogs have passed, so reaching it means none of
    // them blocked.
    ZORV_WAIT(m_browser->title() == u"after the boxes"_s);
    QCOMPARE(m_browser->title(), u"after the boxes"_s);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestBrowser::silentModeLetsPagesBeLeft()
{
    // A page that asks before it is left, once the user has touched it: in silent mode the
    // question is not shown and the page is left.
    Browser& browser = *m_browser;
    QVERIFY(loadPage(browser, m_fixture->url(u"/fixture/leave.html"_s)));
    // The focus proxy is the widget that actually receives input for the web view.
    QWidget* input = m_browser->view()->focusProxy();
    QVERIFY(input);
    // A click that comes before the page takes input is lost: clicked until the page saw one.
    QTimer clicker;
    // The click is repeated every 250 ms until the page's title reports that it saw one.
    connect(&clicker, &QTimer::timeout, input,
            [input] { QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(40, 40)); });
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(40, 40));
    clicker.start(250);
    ZORV_WAIT(browser.title() == u"touched"_s);
    clicker.stop();
    // Leaving must complete within 5 seconds, and no modal question may be left open afterwards.
    QVERIFY(loadPage(browser, m_fixture->url(u"/issue/94/1"_s), 5000));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestBrowser::floodingPageDoesNotHoldTheBrowser_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title"); // once the page floods
    // The title column tells when each page has started flooding.
    QTest::newRow("boxes in a loop") << u"/popup/alert-flood.html"_s << u"flood"_s;
    QTest::newRow("windows in a loop") << u"/popup/open-flood.html"_s << u"flood"_s;
    QTest::newRow("a window every moment") << u"/popup/open-every.html"_s << u"flood"_s;
    QTest::newRow("a script without end") << u"/fixture/busy.html"_s << u"busy"_s;
}

void TestBrowser::floodingPageDoesNotHoldTheBrowser()
{
    QFETCH(QString, page);
    QFETCH(QString, title);
    Browser& browser = *m_browser;
    browser.navigate(m_fixture->url(page));
    ZORV_WAIT(browser.title() == title);
    const QString home = m_fixture->url(u"/issue/94/1"_s);
    // The longer 20 second timeout allows for a flooding page slowing the next load.
    QVERIFY(loadPage(browser, home, 20000));
    QTest::qWait(500); // nothing of the page left behind takes the browser back
    QCOMPARE(browser.locationUrl(), home);
    // The new page's document can be read and has anchors.
    QCOMPARE(browser.document()->getElementsByTagName(u"A"_s).isEmpty(), false);
}

void TestBrowser::historyWithoutEntriesIsIgnored()
{
    Browser& browser = *m_browser;
    // With no history, both calls do nothing and leave the browser idle.
    browser.goBack();
    browser.goForward();
    QVERIFY(!browser.isBusy());
    const QString first = m_fixture->url(u"/issue/94/1"_s);
    const QString second = m_fixture->url(u"/toc/93/4"_s);
    QVERIFY(loadPage(browser, first));
    QVERIFY(loadPage(browser, second));
    browser.goBack();
    ZORV_WAIT(browser.locationUrl() == first);
    QCOMPARE(browser.locationUrl(), first);
    browser.goForward();
    ZORV_WAIT(browser.locationUrl() == second);
    QCOMPARE(browser.locationUrl(), second);
}

void TestBrowser::busyWhileTheTopLevelDocumentLoads()
{
    Browser& browser = *m_browser;
    // The never-ending page must keep the browser busy without completing. Loading another page
    // must then end busy, with the last busyChanged reporting false.
    QSignalSpy busy(&browser, &Browser::busyChanged);
    QSignalSpy complete(&browser, &Browser::documentComplete);
    browser.navigate(m_fixture->url(u"/slow/never.html"_s));
    ZORV_WAIT(browser.isBusy());
    QVERIFY(complete.isEmpty());
    QVERIFY(loadPage(browser, m_fixture->url(u"/"_s)));
    QVERIFY(!browser.isBusy());
    QCOMPARE(busy.last().first().toBool(), false);
}

void TestBrowser::pageThatDoesNotAnswerReadsAsEmpty()
{
    Browser& browser = *m_browser;
    // Reads from a page whose script never yields give up after 500 ms. The document then reads as
    // empty, and the elapsed check bounds the whole read to under 5 seconds.
    m_browser->setScriptTimeout(500);
    QVERIFY(loadPage(browser, m_fixture->url(u"/fixture/busy.html"_s)));
    ZORV_WAIT(browser.title() == u"busy"_s); // its script now runs for ever
    QElapsedTimer elapsed;
    elapsed.start();
    const std::shared_ptr<Document> document = browser.document();
    QVERIFY(document->getElementsByTagName(u"A"_s).isEmpty());
    QVERIFY(elapsed.elapsed() < 5000);
}

ZORV_TEST_MAIN(TestBrowser)
#include "tst_browser.moc"
