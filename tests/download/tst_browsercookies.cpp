/*
 * Checks that downloads use the browser's cookies. A members-only file first fails with 403. A
 * browser page in the same profile then opens the session page, and its cookie lands in the shared
 * jar. The same transfer then succeeds and sends that cookie.
 */
#include "DownloadRig.h"
#include "SamplePdf.h"
#include "TestMain.h"
#include "platform/BrowserProfile.h"

#include <QFile>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QWebEnginePage>

using namespace Qt::StringLiterals;
using namespace zorvtest;

class TestBrowserCookies : public QObject {
    Q_OBJECT
private slots:
    void browserSessionReachesDownloads();
};

void TestBrowserCookies::browserSessionReachesDownloads()
{
    QTemporaryDir storage;
    BrowserProfile profile(storage.filePath(u"browser"_s));
    DownloadRig rig;
    // The transfers' network access uses the browser's cookies, as in the program.
    rig.network.setCookieJar(profile.cookieJar());
    // setCookieJar made the network access the jar's parent; handing the jar back to the profile
    // keeps rig, which is destroyed before profile, from deleting a jar the profile still holds.
    profile.cookieJar()->setParent(&profile);

    const QString key = rig.add(u"/dl/members.pdf"_s, u"members"_s);
    rig.list.setState(key, DownloadState::Downloading);
    // Method 1 is called directly rather than through the scheduler, so the row is put into the
    // downloading state by hand first.
    QVERIFY(!rig.scheduler.method1().Inet下载当前文件(key, QString(), key));
    QCOMPARE(rig.list.item(key).sizeText(), u"下载失败：403 Forbidden"_s); // no session yet

    {
        QWebEnginePage page(profile.profile());
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(rig.site.url(u"/dl/session"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
        QVERIFY(loaded.first().at(0).toBool());
        // The page reporting it has loaded is not enough: the test also waits until the session
        // cookie is in the shared jar for the file's URL.
        QTRY_VERIFY_WITH_TIMEOUT(
            !profile.cookieJar()->cookiesForUrl(rig.site.url(u"/dl/members.pdf"_s)).isEmpty(),
            10000);
    }

    // The failed row goes back to waiting, then into the downloading state again, before the
    // second direct attempt.
    rig.list.RequeueRows(RequeueSelector::Failed);
    rig.list.setState(key, DownloadState::Downloading);
    QVERIFY(rig.scheduler.method1().Inet下载当前文件(key, QString(), key));

    QCOMPARE(rig.list.state(key), DownloadState::Completed);
    QFile file(rig.folder + u"members.pdf"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), sample::samplePdf(u"Members paper"_s, 20000));
    QCOMPARE(rig.site.requestsFor(u"/dl/members.pdf"_s).last().cookie(u"zorvdl"_s),
             u"open-sesame"_s);
}

ZORV_TEST_MAIN(TestBrowserCookies)
#include "tst_browsercookies.moc"
