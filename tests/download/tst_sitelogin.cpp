/*
 * Tests the site login, first by driving SiteLogin directly and then through the PicWebBK panel of
 * the download window, all against one shared browser profile and sample site. Each test builds a
 * LoginRig whose services run on a fake clock moved by a SteppingPump. The pump's advance
 * predicate lets the clock move only while the browser is idle and no login page is loading, so
 * the login's timed waits pass quickly without skipping page loads. Before each test, init deletes
 * every cookie so the test starts signed out. Whether a login happened is read from the session
 * cookie in the profile's jar and from the site's recorded posts to /login/submit.
 */
#include "../search/BrowserFixture.h"
#include "FindChild.h"
#include "SamplePdf.h"
#include "TestContext.h"
#include "TestMain.h"
#include "download/DownloadScheduler.h"
#include "download/DownloadSession.h"
#include "download/PicWebBK.h"
#include "download/SiteLogin.h"
#include "download/fFileDownload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

const QString kAccount = u"reader"_s;
const QString kPassword = u"secret"_s;
// signedIn looks for this name in the jar; it is compared through toLatin1 because QNetworkCookie
// names are byte arrays.
const QString kSessionCookie = u"zorvsession"_s;

// What the windows are handed, over the shared browser profile: a pump that waits for real
// events and moves the fake clock only while no login page is loading, and network access
// whose cookie jar is the profile's.
struct LoginRig {
    // services and ui are built from ctx, pump and network, which are declared above them, so the
    // order of the members below must be kept.
    explicit LoginRig(BrowserFixture& shared)
        : fixture(shared)
        , services{ctx.store,
                   ctx.shared,
                   ctx.clock,
                   pump,
                   ctx.prompter,
                   ctx.shell,
                   ctx.registry,
                   ctx.services.config,
                   ctx.services.executablePath,
                   ctx.services.programFolder,
                   ctx.services.OsName}
        , ui{services, ctx.forms, fixture.profile.get(), &network}
    {
        // Sharing the profile's jar lets the download session send the cookies that the browser
        // login received.
        network.setCookieJar(fixture.profile->cookieJar());
        // The access manager takes ownership of a jar it is given, so the jar is handed back to
        // the profile and outlives this rig's network.
        fixture.profile->cookieJar()->setParent(fixture.profile.get());
        folder = ctx.path(u"files/"_s);
        QDir().mkpath(folder);
        // Clears the record so requests() counts only what the current test causes.
        fixture.site.clearRequests();
    }

    QString url(const QString& path) const { return fixture.url(path); }
    int requests(const QString& path) const
    {
        return static_cast<int>(fixture.site.requestsFor(path).size());
    }
    ~LoginRig()
    {
        // The windows go before the session they show.
        ctx.forms.unloadAll();
        // Flushes deferred deletions so that windows closed with deleteLater are destroyed while
        // the services and network they use still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool signedIn() const
    {
        for (const QNetworkCookie& cookie :
             fixture.profile->cookieJar()->cookiesForUrl(QUrl(url(u"/login/papers/x.pdf"_s)))) {
            if (cookie.name() == kSessionCookie.toLatin1()) {
                return true;
            }
        }
        return false;
    }

    BrowserFixture& fixture;
    TestContext ctx;
    SteppingPump pump{ctx.clock, 0.5};
    AppServices services;
    QNetworkAccessManager network;
    UiServices ui;
    // Built on the shared network, so downloads carry the login's cookies.
    DownloadSession session{services, network};
    QString folder;
};

void signOut(BrowserFixture& fixture)
{
    // The web engine deletes cookies asynchronously, so the test waits until the jar that the
    // network uses also sees none for the login path.
    fixture.profile->profile()->cookieStore()->deleteAllCookies();
    QVERIFY(waitUntil([&] {
        return fixture.profile->cookieJar()
            ->cookiesForUrl(QUrl(fixture.url(u"/login/papers/x.pdf"_s)))
            .isEmpty();
    }));
}

// The value of the first input of that name on the page shown.
QString inputValue(Browser& browser, const QString& name)
{
    for (const ElementPtr& input : browser.document()->getElementsByTagName(u"INPUT"_s)) {
        if (input->name() == name) {
            return input->value();
        }
    }
    // Returns a value no page input can hold, so a missing input makes the comparison fail instead
    // of matching an empty value.
    return u"<none>"_s;
}

} // namespace

class TestSiteLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void fillAndSubmit_data();
    void fillAndSubmit();
    void fieldsMissing();
    void pageThatNeverLoads();
    void gatedPapersAfterAutomaticLogin();
    void panelControls();
    void closeDuringLogin();

private:
    // Created once in initTestCase and shared by all tests, so the browser profile and the sample
    // site start only once.
    std::unique_ptr<BrowserFixture> m_fixture;
};

void TestSiteLogin::initTestCase()
{
    m_fixture = std::make_unique<BrowserFixture>();
    // Serves a page with a known title, which panelControls expects to see in Panel3.
    m_fixture->site.route(u"/fixture/titled.html"_s, [](const sample::Request&) {
        return sample::Response::html(
            QByteArray("<html><head><title>期刊首页</title></head><body>首页</body></html>"));
    });
}

void TestSiteLogin::cleanupTestCase() { m_fixture.reset(); }

void TestSiteLogin::init() { signOut(*m_fixture); }

void TestSiteLogin::fillAndSubmit_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("filled");
    QTest::addColumn<bool>("submitted");
    QTest::addColumn<QStringList>("posted");
    QTest::addColumn<QStringList>("valuesShown"); // inputs of the page left in place

    QTest::newRow("UserName and PassWord")
        << u"/login/form.html"_s << 2 << true
        << QStringList{u"UserName=reader"_s, u"PassWord=secret"_s} << QStringList();
    // A page with only a password input: one field is filled, nothing is posted, and the input
    // keeps the password.
    QTest::newRow("only a password") << u"/login/password-only.html"_s << 1 << false
                                     << QStringList() << QStringList{u"passwd=secret"_s};
    QTest::newRow("two account inputs")
        << u"/login/two-accounts.html"_s << 2 << true
        << QStringList{u"userid=reader"_s, u"USER=reader"_s} << QStringList();
    // With the button placed before the inputs, two fields are filled but nothing is posted, and
    // the unrelated keyword input keeps its own value.
    QTest::newRow("button before the fields")
        << u"/login/button-first.html"_s << 2 << false << QStringList()
        << QStringList{u"keyword=keep"_s, u"user=reader"_s, u"pass=secret"_s};
}

void TestSiteLogin::fillAndSubmit()
{
    QFETCH(QString, page);
    QFETCH(int, filled);
    QFETCH(bool, submitted);
    QFETCH(QStringList, posted);
    QFETCH(QStringList, valuesShown);

    LoginRig rig(*m_fixture);
    WebEngineBrowser browser(m_fixture->profile.get());
    browser.setSilent(true);
    browser.view()->resize(800, 500);
    browser.view()->show();
    SiteLogin login(browser, rig.ctx.clock, rig.pump, rig.ctx.prompter);
    // Moves the fake clock only while neither the browser nor the login is loading, so settle
    // waits run out without cutting a page load short.
    rig.pump.advance = [&] { return !browser.isBusy() && !login.LoginPageLoading; };
    QStringList titles;
    connect(&login, &SiteLogin::pageTitleChanged, this,
            [&](const QString& title) { titles << title; });
    QList<bool> running;
    connect(&login, &SiteLogin::runningChanged, this, [&](bool on) { running << on; });

    // The address, account and password are padded with spaces; the posted values reader and
    // secret show that they are trimmed.
    login.setFields(u" "_s + rig.url(page) + u" "_s, u" reader "_s, u"secret "_s);
    const double started = rig.ctx.clock.seconds();
    login.run(false);

    QCOMPARE(login.lastFilled(), filled);
    QCOMPARE(login.lastSubmitted(), submitted);
    // running must turn on once and off once, whether or not anything was submitted.
    QCOMPARE(running, (QList<bool>{true, false}));
    // The fake clock must pass the settle time, which proves the login waited after filling the
    // form.
    QVERIFY(rig.ctx.clock.seconds() - started > SiteLogin::kSettleSeconds);
    QVERIFY(rig.ctx.prompter.boxes.isEmpty());
    const QList<sample::Request> posts = m_fixture->site.requestsFor(u"/login/submit"_s);
    if (submitted) {
        QCOMPARE(posts.size(), 1);
        QStringList fields;
        // The form is compared fully decoded, as name=value pairs in the order they were posted.
        for (const auto& [name, value] : posts.first().form().queryItems(QUrl::FullyDecoded)) {
            fields << name + u'=' + value;
        }
        QCOMPARE(fields, posted);
        QVERIFY(rig.signedIn());
        QCOMPARE(titles.last(), u"登录成功"_s);
    } else {
        QCOMPARE(posts.size(), 0);
        QVERIFY(!rig.signedIn());
        for (const QString& shown : valuesShown) {
            // Each expected value is split at its first '=' into an input name and the value that
            // input must still show.
            QCOMPARE(inputValue(browser, shown.section(u'=', 0, 0)), shown.section(u'=', 1));
        }
        QCOMPARE(titles.last(), u"用户登录"_s);
    }
}

void TestSiteLogin::fieldsMissing()
{
    LoginRig rig(*m_fixture);
    WebEngineBrowser browser(m_fixture->profile.get());
    SiteLogin login(browser, rig.ctx.clock, rig.pump, rig.ctx.prompter);
    // A password made only of spaces counts as missing.
    login.setFields(rig.url(u"/login/form.html"_s), kAccount, u"  "_s);
    login.run(true);
    QCOMPARE(rig.ctx.prompter.messages(),
             QStringList{u"必须先设置登录网址、登录帐号、登录密码！"_s});
    QCOMPARE(rig.ctx.prompter.boxes.first().icon, Prompter::Icon::Critical);
    // Silent mode skips the message, so the box count stays at the one from the first run.
    login.run(false); // silent
    QCOMPARE(rig.ctx.prompter.boxes.size(), 1);
    QVERIFY(!login.isRunning());
    // The check happens before any navigation: the form page is never requested.
    QCOMPARE(rig.requests(u"/login/form.html"_s), 0);
}

// A login page that never arrives: the wait gives up after ten seconds, nothing is filled,
// and the login ends after its five seconds.
void TestSiteLogin::pageThatNeverLoads()
{
    LoginRig rig(*m_fixture);
    WebEngineBrowser browser(m_fixture->profile.get());
    browser.setSilent(true);
    SiteLogin login(browser, rig.ctx.clock, rig.pump, rig.ctx.prompter);
    login.setFields(rig.url(u"/dl/silent"_s), kAccount, kPassword);
    const double started = rig.ctx.clock.seconds();
    login.run(true);
    const double waited = rig.ctx.clock.seconds() - started;
    // The bounds allow for the clock steps taken while pumping on top of the fifteen seconds.
    QVERIFY2(waited > 15.0 && waited < 18.0, qPrintable(QString::number(waited)));
    QCOMPARE(login.lastFilled(), 0);
    QVERIFY(!login.lastSubmitted());
    QVERIFY(rig.ctx.prompter.boxes.isEmpty());
    // Moves the browser off the address that never answers before the browser is destroyed.
    browser.navigate(u"about:blank"_s);
}

// A paper that only signed-in readers get: before the login it arrives as the sign-in page
// (stored as html), which starts the automatic login; the re-download of html rows then
// brings the PDF through the same cookies. Web pages that end together start one login.
void TestSiteLogin::gatedPapersAfterAutomaticLogin()
{
    LoginRig rig(*m_fixture);
    // Writes download method 1 into the shared settings.
    rig.ctx.shared.write(u"设置"_s, u"下载方式"_s, u"1"_s);
    QPointer<fFileDownload> w = new fFileDownload(rig.ui, rig.session);
    auto* panel = child<PicWebBK>(w, u"PicWebBK"_s);
    rig.pump.advance = [panel] {
        // The panel may not have a browser yet; until it has one, nothing is loading and the clock
        // may move.
        return !panel->hasBrowser()
            || (!panel->browser().isBusy() && !panel->login().LoginPageLoading);
    };
    DownloadList& list = w->downloadList();
    const QString a = rig.url(u"/login/papers/a.pdf"_s);
    list.addItem(a, u"a"_s, u"pdf"_s, rig.folder, rig.url(u"/"_s));
    child<QLineEdit>(panel, u"Text1"_s)->setText(rig.url(u"/login/form.html"_s));
    child<QLineEdit>(panel, u"Text2"_s)->setText(kAccount);
    child<QLineEdit>(panel, u"Text3"_s)->setText(kPassword);
    child<QCheckBox>(panel, u"Check2"_s)->setChecked(true);
    auto* autoRedownload = child<QCheckBox>(w, u"Check4"_s);
    autoRedownload->setChecked(true);
    child<QComboBox>(w, u"Combo4"_s)->setCurrentIndex(1); // htm and html rows

    w->Command4_Click();
    // Moves the clock one second so the scheduler's interval has passed when the tick runs.
    rig.ctx.clock.advance(1);
    w->scheduler().schedulerTick();
    // Before the login, the gated paper arrives as the sign-in page, so the row completes with
    // type html.
    QCOMPARE(list.state(a), DownloadState::Completed);
    QCOMPARE(list.item(a).type, u"html"_s);
    QVERIFY(QFile::exists(rig.folder + u"a.html"_s));
    QCOMPARE(rig.requests(u"/login/submit"_s), 0);

    // Waits for exactly one post, which is the automatic login started by the html result, and for
    // the panel to finish.
    ZORV_WAIT(rig.requests(u"/login/submit"_s) == 1 && !panel->isWorking());
    QVERIFY(rig.signedIn());
    QCOMPARE(child<QLabel>(w, u"Panel3"_s)->text(), u"登录成功"_s);
    QVERIFY(rig.ctx.prompter.boxes.isEmpty());

    // With automatic re-download on and html rows selected in Combo4, the finished list is queued
    // again.
    w->scheduler().supervisorTick(); // the finished list is re-queued and restarted
    QCOMPARE(list.state(a), DownloadState::Waiting);
    QVERIFY(QFile::exists(rig.folder + u"a.html"_s)); // goes only when the PDF has come
    QVERIFY(child<QTimer>(w, u"Timer_Down"_s)->isActive());
    rig.ctx.clock.advance(1);
    w->scheduler().schedulerTick();
    QCOMPARE(list.state(a), DownloadState::Completed);
    QCOMPARE(list.item(a).type, u"pdf"_s);
    QVERIFY(!QFile::exists(rig.folder + u"a.html"_s)); // the row's own sign-in page, superseded
    QFile paper(rig.folder + u"a.pdf"_s);
    QVERIFY(paper.open(QIODevice::ReadOnly));
    QCOMPARE(paper.readAll(), sample::samplePdf(u"Paper for readers /login/papers/a.pdf"_s, 30000));
    // The PDF request carried the session cookie that the login set, through the shared jar.
    QCOMPARE(m_fixture->site.requestsFor(u"/login/papers/a.pdf"_s).last().cookie(kSessionCookie),
             u"signed-in-reader"_s);
    autoRedownload->setChecked(false);
    w->Command31_Click();

    // Two downloads that end as web pages in one pass (as parallel slots may): one login.
    for (const QString& name : {u"c"_s, u"d"_s}) {
        const QString key = rig.url(u"/dl/"_s + name);
        list.addItem(key, name, u"pdf"_s, rig.folder, QString());
        // The two rows are marked finished as web pages directly, with no download taking place.
        list.setType(key, u"HTM"_s);
        list.setState(key, DownloadState::Completed);
    }
    ZORV_WAIT(rig.requests(u"/login/submit"_s) == 2 && !panel->isWorking());
    // Waits a fixed 300 ms so that a second login, if one started, would have time to post before
    // the count is checked.
    waitUntil([] { return false; }, 300);
    // Two posts in total: one from the first part of the test and one for both rows together.
    QCOMPARE(rig.requests(u"/login/submit"_s), 2);

    QVERIFY(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer becomes null once the deferred deletion has run.
    QVERIFY(!w);
}

void TestSiteLogin::panelControls()
{
    LoginRig rig(*m_fixture);
    QPointer<fFileDownload> w = new fFileDownload(rig.ui, rig.session);
    w->resize(1000, 640);
    w->show();
    auto* panel = child<PicWebBK>(w, u"PicWebBK"_s);
    rig.pump.advance = [panel] {
        return !panel->hasBrowser()
            || (!panel->browser().isBusy() && !panel->login().LoginPageLoading);
    };
    auto* list = child<QTreeView>(w, u"ListView3"_s);
    auto* showPanel = child<QPushButton>(w, u"Command1"_s);
    auto* address = child<QLineEdit>(panel, u"Text1"_s);
    auto* autoRefresh = child<QCheckBox>(panel, u"Check1"_s);
    auto* hide = child<QPushButton>(panel, u"Command3"_s);
    auto* timer2 = child<QTimer>(w, u"Timer2"_s);
    const QString page = rig.url(u"/fixture/titled.html"_s);
    w->downloadList().addItem(page, u"titled"_s, u"html"_s, rig.folder, QString());
    list->selectAll();

    // Shown over the list, it opens the selected row's address; the title goes to panel 3.
    showPanel->click();
    QVERIFY(panel->isVisible());
    // The panel covers exactly the list view.
    QCOMPARE(panel->geometry(), list->geometry());
    QWebEngineView* view = panel->browser().view();
    ZORV_WAIT(rig.requests(u"/fixture/titled.html"_s) == 1 && !panel->browser().isBusy());
    ZORV_WAIT(child<QLabel>(w, u"Panel3"_s)->text() == u"期刊首页"_s);
    QCOMPARE(view->objectName(), u"WebBrowser1"_s);
    QCOMPARE(view->x(), 0);
    QVERIFY(view->y() >= child<QLineEdit>(panel, u"Text2"_s)->geometry().bottom());
    // The view reaches to within six pixels of the panel's right and bottom edges.
    QVERIFY(view->geometry().right() < panel->width()
            && view->geometry().right() > panel->width() - 6);
    QVERIFY(view->geometry().bottom() < panel->height()
            && view->geometry().bottom() > panel->height() - 6);
    w->resize(1200, 700); // the browser follows the list's size
    QCoreApplication::processEvents();
    QCOMPARE(panel->geometry(), list->geometry());
    QVERIFY(view->geometry().right() > panel->width() - 6);

    // "浏览" opens the address typed, its button disabled meanwhile.
    address->setText(rig.url(u"/login/form.html"_s));
    auto* browse = child<QPushButton>(panel, u"Command2"_s);
    QList<bool> browseEnabled;
    connect(&panel->login(), &SiteLogin::openingPageChanged, this,
            [&](bool opening) { browseEnabled << browse->isEnabled() << !opening; });
    browse->click();
    // Each signal appends the button state and !opening: opening gives false,false and finishing
    // gives true,true.
    QCOMPARE(browseEnabled, (QList<bool>{false, false, true, true}));
    QCOMPARE(panel->browser().title(), u"用户登录"_s);

    // Refreshed every minute, also while hidden; hiding keeps the page while it refreshes.
    autoRefresh->setChecked(true);
    QVERIFY(timer2->isActive());
    hide->click();
    QVERIFY(!panel->isVisible());
    QCOMPARE(address->text(), rig.url(u"/login/form.html"_s));
    // Shortens the one-minute refresh so it fires within the test; three requests means the browse
    // plus at least two refreshes.
    timer2->setInterval(20);
    ZORV_WAIT(rig.requests(u"/login/form.html"_s) >= 3);

    // With a refresh on, showing the panel keeps its page.
    showPanel->click();
    // The titled page is still requested only once, so showing the panel did not navigate to the
    // selected row.
    QCOMPARE(rig.requests(u"/fixture/titled.html"_s), 1);
    autoRefresh->setChecked(false);
    QVERIFY(!timer2->isActive());
    // Hiding with automatic refresh off and Check2 not set clears the address and blanks the page.
    hide->click(); // both options off: blank page, address cleared
    QCOMPARE(address->text(), QString());
    ZORV_WAIT(panel->browser().locationUrl() == u"about:blank"_s);

    QVERIFY(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
}

// Closed while a login waits (serving the window): the waits end at once and the window goes
// after the login has returned.
void TestSiteLogin::closeDuringLogin()
{
    LoginRig rig(*m_fixture);
    QPointer<fFileDownload> w = new fFileDownload(rig.ui, rig.session);
    w->show();
    auto* panel = child<PicWebBK>(w, u"PicWebBK"_s);
    child<QLineEdit>(panel, u"Text1"_s)->setText(rig.url(u"/login/form.html"_s));
    child<QLineEdit>(panel, u"Text2"_s)->setText(kAccount);
    child<QLineEdit>(panel, u"Text3"_s)->setText(kPassword);
    bool closed = false;
    bool aliveAfterClose = false;
    // Runs on every pump: the first time the panel is working, it closes the window and flushes
    // deletions while the login is still inside its wait.
    rig.pump.onPump = [&] {
        if (!closed && w && panel->isWorking()) { // the panel goes with the window
            closed = true;
            QVERIFY(w->close());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The window must survive that flush, because its deletion waits until the login has
            // returned.
            aliveAfterClose = !w.isNull();
        }
    };
    const double started = rig.ctx.clock.seconds();
    child<QPushButton>(panel, u"Command5"_s)->click();
    rig.pump.onPump = nullptr;
    QVERIFY(closed);
    QVERIFY(aliveAfterClose);
    // Elapsed time below the settle time shows that the close cut the waits short.
    QVERIFY(rig.ctx.clock.seconds() - started < SiteLogin::kSettleSeconds);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
    // The login never reached the submit step.
    QCOMPARE(rig.requests(u"/login/submit"_s), 0);
}

ZORV_TEST_MAIN(TestSiteLogin)
#include "tst_sitelogin.moc"
