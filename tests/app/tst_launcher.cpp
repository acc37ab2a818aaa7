/*
 * Drives the launcher window fCover and the about box frmAbout through a TestContext that supplies
 * the UI, a form registry, the service config and a prompter that records message boxes. Each
 * launcher test builds fCover with injected startup steps and an end-program callback, calls
 * load(), and then waits for the one-shot Timer1 to enable Command1 and Command3. The
 * version-check tests point the config at a local SampleSite or SampleServer and then inspect the
 * uXMLHTTP2 child, Label3 and the prompter. The form tests register factories in ctx.forms so that
 * the search window and the launcher can be loaded, shown and unloaded by name.
 */
#include "FindChild.h"
#include "SampleSite.h"
#include "TestContext.h"
#include "TestMain.h"
#include "app/fCover.h"
#include "app/frmAbout.h"
#include "net/uXMLHTTP.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// The launcher requests the manifest at this path. The tests route replies to it and count the
// requests made to it.
const QString kManifestPath = u"/maker/latest-version.txt"_s;

// A loopback port that nothing listens on any more.
quint16 closedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, and the server is closed right after reading it, so
    // a later connection to it is refused.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

// QtTest runs each private slot as one test. A slot ending in _data supplies the rows for the slot
// of the same name.
class TestLauncher : public QObject {
    Q_OBJECT
private slots:
    void buttonsWaitForTheDeferredStep();
    void failingStepDoesNotStopStartup();
    void searchButtonHidesLauncherAndOpensSearchWindow();
    void quitButtonAndCloseBoxEndTheProgram_data();
    void quitButtonAndCloseBoxEndTheProgram();
    void aboutBoxShowsTitleVersionAndSystem();
    void latestVersionShownWhenPlausible_data();
    void latestVersionShownWhenPlausible();
    void missingManifestShowsTheMessageOnce();
    void unreachableManifestEndsQuietly_data();
    void unreachableManifestEndsQuietly();
};

// The startup steps run inside load(), in the given order. Both buttons stay disabled until the
// 100 ms Timer1 fires once.
void TestLauncher::buttonsWaitForTheDeferredStep()
{
    TestContext ctx;
    QStringList order;
    // Each step appends a label, so the recorded order shows that load() runs the first step
    // before the second.
    StartupSteps steps{[&] { order << u"os"_s; }, [&] { order << u"emulation"_s; }};
    fCover cover(ctx.ui, steps, [] {});
    cover.load();
    auto* search = child<QPushButton>(&cover, u"Command1"_s);
    auto* quit = child<QPushButton>(&cover, u"Command3"_s);
    auto* timer1 = child<QTimer>(&cover, u"Timer1"_s);
    QCOMPARE(cover.windowTitle(), u"QelvoZORV资料下载管理器"_s);
    QCOMPARE(child<QLabel>(&cover, u"Label1"_s)->text(), u"版本:1.4.9"_s);
    QVERIFY(child<QLabel>(&cover, u"Label3"_s)->isHidden());
    // The steps have already run when load() returns, before the event loop has turned once.
    QCOMPARE(order, (QStringList{u"os"_s, u"emulation"_s}));
    QVERIFY(cover.isVisible());
    QVERIFY(!search->isEnabled());
    QVERIFY(!quit->isEnabled());
    QVERIFY(timer1->isActive());
    QCOMPARE(timer1->interval(), 100);
    // Clicking a disabled button emits nothing, so the launcher must still be visible.
    search->click(); // disabled: nothing happens
    QVERIFY(cover.isVisible());

    // QTRY_VERIFY keeps the event loop running until its timeout, which gives Timer1 the chance to
    // fire.
    QTRY_VERIFY(search->isEnabled());
    QVERIFY(quit->isEnabled());
    QVERIFY(!timer1->isActive()); // it fires once
}

// Both steps throw. An exception escaping load() would end the test, so reaching the checks shows
// that the launcher contains both failures and still finishes startup.
void TestLauncher::failingStepDoesNotStopStartup()
{
    TestContext ctx;
    StartupSteps steps{[] { throw std::runtime_error("no os-release"); },
                       [] { throw std::runtime_error("registry unwritable"); }};
    fCover cover(ctx.ui, steps, [] {});
    cover.load();
    QTRY_VERIFY(child<QPushButton>(&cover, u"Command1"_s)->isEnabled());
    QVERIFY(child<QPushButton>(&cover, u"Command3"_s)->isEnabled());
}

void TestLauncher::searchButtonHidesLauncherAndOpensSearchWindow()
{
    TestContext ctx;
    // The factory hands back this existing object instead of building a new one, so loading
    // "fCover" by name registers this very launcher with the forms.
    auto* cover = new fCover(ctx.ui, {}, [] {});
    ctx.forms.registerForm(u"fCover"_s, [cover] { return cover; });
    ctx.forms.registerForm(u"fWebSearch"_s, [] {
        auto* window = new QWidget;
        window->setObjectName(u"fWebSearch"_s);
        return window;
    });
    ctx.forms.load(u"fCover"_s);
    cover->load();
    auto* search = child<QPushButton>(cover, u"Command1"_s);
    QTRY_VERIFY(search->isEnabled());
    // The click hides the launcher and loads fWebSearch through its registered factory, and that
    // window ends up visible.
    search->click();
    QVERIFY(cover->isHidden());
    QVERIFY(IsFormLoaded(u"fWebSearch"_s));
    QVERIFY(ctx.forms.loaded(u"fWebSearch"_s)->isVisible());
}

// There are two rows, one clicking Command3 and one closing the window. Both must end the program
// exactly once.
void TestLauncher::quitButtonAndCloseBoxEndTheProgram_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("退出软件") << false;
    QTest::newRow("close box") << true;
}

void TestLauncher::quitButtonAndCloseBoxEndTheProgram()
{
    QFETCH(bool, closeBox);
    TestContext ctx;
    int ended = 0;
    // The callback stands in for program exit: it counts each call and unloads every form.
    auto* cover = new fCover(ctx.ui, {}, [&] {
        ++ended;
        ctx.forms.unloadAll();
    });
    ctx.forms.registerForm(u"fCover"_s, [cover] { return cover; });
    ctx.forms.registerForm(u"fWebSearch"_s, [] {
        auto* window = new QWidget;
        window->setObjectName(u"fWebSearch"_s);
        return window;
    });
    ctx.forms.load(u"fCover"_s);
    cover->load();
    // fWebSearch is shown first so that the last check proves it is unloaded together with the
    // launcher.
    ctx.forms.show(u"fWebSearch"_s);
    auto* quit = child<QPushButton>(cover, u"Command3"_s);
    QTRY_VERIFY(quit->isEnabled());
    if (closeBox) {
        cover->close();
    } else {
        quit->click();
    }
    // The callback unloads the launcher itself, yet the count stays at 1 on both paths.
    QCOMPARE(ended, 1);
    QVERIFY(!IsFormLoaded(u"fCover"_s));
    QVERIFY(!IsFormLoaded(u"fWebSearch"_s)); // every window goes with the launcher
}

void TestLauncher::aboutBoxShowsTitleVersionAndSystem()
{
    // The system name is passed in and must appear in lblSystem. The version label only has to
    // contain the version.
    frmAbout about(u"Debian GNU/Linux 12[64位]"_s);
    QCOMPARE(about.objectName(), u"frmAbout"_s);
    QCOMPARE(child<QLabel>(&about, u"lblTitle"_s)->text(), u"QelvoZORV资料下载管理器"_s);
    QVERIFY(child<QLabel>(&about, u"lblVersion"_s)->text().contains(u"1.4.9"_s));
    QVERIFY(child<QLabel>(&about, u"lblSystem"_s)->text().contains(u"Debian GNU/Linux 12[64位]"_s));
}

// The label shows the trimmed body after a prefix, but only when the trimmed body is 1 to 10
// characters long. For example, " 1.2.3.4567\r\n" trims to 10 characters and is shown, while
// "1.2.3.45678" has 11 and leaves Label3 hidden.
void TestLauncher::latestVersionShownWhenPlausible_data()
{
    QTest::addColumn<bool>("ownManifest"); // the sample site's manifest, or body below
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("label"); // empty: Label3 stays hidden

    QTest::newRow("sample site") << true << QByteArray()
                                 << u"最新版本：V"_s + sample::SampleSite::latestVersion();
    QTest::newRow("1.05 and a line break") << false << "1.05\n"_ba << u"最新版本：V1.05"_s;
    QTest::newRow("10 characters") << false << " 1.2.3.4567\r\n"_ba << u"最新版本：V1.2.3.4567"_s;
    QTest::newRow("11 characters") << false << "1.2.3.45678"_ba << QString();
    QTest::newRow("empty") << false << QByteArray() << QString();
}

void TestLauncher::latestVersionShownWhenPlausible()
{
    QFETCH(bool, ownManifest);
    QFETCH(QByteArray, body);
    QFETCH(QString, label);
    TestContext ctx;
    sample::SampleSite site;
    QVERIFY(site.listen());
    if (!ownManifest) {
        site.route(kManifestPath,
                   [body](const sample::Request&) { return sample::Response::text(body); });
    }
    // Both bases point at the local site, so the manifest request reaches kManifestPath on it.
    ctx.services.config = AppConfig::forBases(site.base(), site.base());
    fCover cover(ctx.ui, {}, [] {});
    // The user leaves the launcher as soon as it is ready: the answer finds it hidden.
    connect(child<QTimer>(&cover, u"Timer1"_s), &QTimer::timeout, &cover,
            [&cover] { cover.hide(); });
    cover.load();
    // DownOK turns true once the manifest request has ended, so the checks below see the reply
    // already handled.
    QTRY_VERIFY(child<uXMLHTTP>(&cover, u"uXMLHTTP2"_s)->DownOK());

    auto* latest = child<QLabel>(&cover, u"Label3"_s);
    QVERIFY(cover.isHidden());
    QVERIFY(child<QPushButton>(&cover, u"Command1"_s)->isEnabled());
    // Exactly one GET is expected, even though the reply arrives while the launcher is hidden.
    QCOMPARE(site.requestsFor(kManifestPath).size(), 1);
    QCOMPARE(site.requestsFor(kManifestPath).first().method, "GET"_ba);
    // isHidden reads the label's own flag, which stays meaningful while its parent is hidden.
    // isVisible is compared only after show().
    QCOMPARE(latest->isHidden(), label.isEmpty());
    if (!label.isEmpty()) {
        QCOMPARE(latest->text(), label);
    }
    cover.show();
    QCOMPARE(child<QLabel>(&cover, u"Label1"_s)->text(), u"版本:1.4.9"_s);
    QCOMPARE(latest->isVisible(), !label.isEmpty());
    // Neither a plausible nor an implausible reply raises a message box.
    QCOMPARE(ctx.prompter.boxes.size(), 0);
}

// The server answers 404. The waiting check stops at the first box, and qWait(50) leaves time for
// a duplicate, which the messages() comparison would then catch.
void TestLauncher::missingManifestShowsTheMessageOnce()
{
    TestContext ctx;
    sample::SampleServer site;
    QVERIFY(site.listen()); // serves nothing: every path is 404
    ctx.services.config = AppConfig::forBases(site.base(), site.base());
    fCover cover(ctx.ui, {}, [] {});
    cover.load();
    QTRY_COMPARE(ctx.prompter.boxes.size(), 1);
    QTest::qWait(50);

    QCOMPARE(ctx.prompter.messages(), QStringList{u"请保持网络畅通！"_s});
    QCOMPARE(ctx.prompter.boxes.first().icon, Prompter::Icon::Critical);
    QVERIFY(child<QLabel>(&cover, u"Label3"_s)->isHidden());
    QVERIFY(child<QPushButton>(&cover, u"Command1"_s)->isEnabled());
    QVERIFY(child<QPushButton>(&cover, u"Command3"_s)->isEnabled());
}

// In one row the connection is refused on the closed port. In the other, an empty URL means the
// request cannot be opened at all.
void TestLauncher::unreachableManifestEndsQuietly_data()
{
    QTest::addColumn<QString>("manifestUrl");
    QTest::newRow("connection refused")
        << u"http://127.0.0.1:%1/maker/latest-version.txt"_s.arg(closedPort());
    QTest::newRow("request cannot be opened") << QString();
}

void TestLauncher::unreachableManifestEndsQuietly()
{
    QFETCH(QString, manifestUrl);
    TestContext ctx;
    ctx.services.config.versionManifestUrl = manifestUrl;
    fCover cover(ctx.ui, {}, [] {});
    cover.load();
    QTRY_VERIFY(child<QPushButton>(&cover, u"Command1"_s)->isEnabled());
    QVERIFY(child<QPushButton>(&cover, u"Command3"_s)->isEnabled());
    auto* request = child<uXMLHTTP>(&cover, u"uXMLHTTP2"_s);
    // tmrReader is the request's reader timer. When it stops, the request has finished or was
    // never started.
    QTRY_VERIFY(!request->tmrReader->isActive()); // the request has ended, if sent
    // A refused connection still ends with DownOK set, while an empty URL sends nothing and DownOK
    // stays false.
    QCOMPARE(request->DownOK(), !manifestUrl.isEmpty());
    QTest::qWait(50);

    QVERIFY(child<QLabel>(&cover, u"Label3"_s)->isHidden());
    // Unlike the 404 case, neither path stores a version or shows a box.
    QCOMPARE(cover.latestVersion(), QString());
    QCOMPARE(ctx.prompter.boxes.size(), 0);
}

ZORV_TEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
