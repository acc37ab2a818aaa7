/*
 * Checks the shared settings object of a fresh test context. It covers the defaults the load calls
 * give when nothing is stored, and how a stored text value is turned into a 16-bit number or
 * rejected. It also checks that writes reach a settings file another store can read, and how the
 * home page falls back to the caller's default. The load calls must run before the getters reflect
 * the store.
 */
#include "CoreTestContext.h"
#include "CoreTestMain.h"
#include "app/AppInfo.h"
#include "app/SettingKeys.h"

#include <QFile>

using namespace Qt::StringLiterals;
using namespace zorvtest;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void emptyStoreGivesDefaults();
    void nonNumericValueKeepsVariable_data();
    void nonNumericValueKeepsVariable();
    void valuesSurviveAReopenedStore();
    void homePageFallsBackToConfiguredDefault();
};

void TestSettings::emptyStoreGivesDefaults()
{
    CoreTestContext ctx;
    SharedSettings& s = ctx.shared;
    s.loadDownloadWindowSettings();
    s.loadPromptSavePath();
    // Nothing is stored, so each getter here shows the value the loads fall back to.
    QCOMPARE(s.DownloadMethod(), qint16(2));
    QCOMPARE(s.SameNamePolicy(), u"重命名"_s);
    QCOMPARE(s.ProxyEnabled(), qint16(0));
    QCOMPARE(s.ProxyAddress(), QString());
    QCOMPARE(s.ProxyPort(), QString());
    QCOMPARE(s.PromptSavePath(), qint16(1));
    // The store is empty, so these hold only when read hands back the default it is given and the
    // default constants are "2" and "4".
    QCOMPARE(s.read(SettingKeys::sectionDownload(), SettingKeys::threads(),
                    SettingKeys::defaultThreads()),
             u"2"_s);
    QCOMPARE(s.read(SettingKeys::sectionCopyMove(), SettingKeys::opIndex(),
                    SettingKeys::defaultOpIndex()),
             u"4"_s);
    // The variables that are not stored start empty.
    QCOMPARE(s.SaveFolder(), QString());
    QVERIFY(!s.NameFromUrl());
    QVERIFY(!s.SaveFolderCancelled());
}

void TestSettings::nonNumericValueKeepsVariable_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("number") << u"1"_s << 1;
    QTest::newRow("blanks around") << u" 1 "_s << 1;
    // Example: "2.5" becomes 2, not 3, because the halfway case rounds to the even neighbour.
    QTest::newRow("rounded half to even") << u"2.5"_s << 2;
    QTest::newRow("letters") << u"abc"_s << 7;
    QTest::newRow("empty") << QString() << 7;
    // 40000 exceeds the qint16 maximum of 32767, so it is rejected like text and the variable
    // keeps 7.
    QTest::newRow("outside 16 bits") << u"40000"_s << 7;
}

void TestSettings::nonNumericValueKeepsVariable()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);
    CoreTestContext ctx;
    ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::downloadMethod(), stored);
    // Setting 7 before the load makes a rejected value visible, because the variable still reads 7
    // afterwards.
    ctx.shared.setDownloadMethod(7);
    ctx.shared.loadDownloadWindowSettings();
    QCOMPARE(int(ctx.shared.DownloadMethod()), expected);
}

void TestSettings::valuesSurviveAReopenedStore()
{
    CoreTestContext ctx;
    ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::saveFolder(), u"/tmp/x/books/"_s);
    // A second store opened on the same config folder reads the value under the program title, so
    // the write has already reached a file.
    IniSettingsStore reopened(ctx.path(u"config"_s));
    QCOMPARE(reopened.read(AppInfo::title(), SettingKeys::sectionSettings(),
                           SettingKeys::saveFolder(), {}),
             u"/tmp/x/books/"_s);
    QVERIFY(QFile::exists(reopened.filePath(AppInfo::title())));
}

void TestSettings::homePageFallsBackToConfiguredDefault()
{
    CoreTestContext ctx;
    QCOMPARE(ctx.shared.homePage(u"http://127.0.0.1:1/"_s), u"http://127.0.0.1:1/"_s);
    // A value of blanks only counts as unset and gives the caller's default.
    ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::homePage(), u"  "_s);
    QCOMPARE(ctx.shared.homePage(u"http://127.0.0.1:1/"_s), u"http://127.0.0.1:1/"_s);
    ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::homePage(),
                     u"http://j.example/"_s);
    QCOMPARE(ctx.shared.homePage(u"http://127.0.0.1:1/"_s), u"http://j.example/"_s);
}

ZORV_CORE_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
