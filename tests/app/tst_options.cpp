/*
 * Tests fOption, the settings dialog, against the shared settings store kept in TestContext. Each
 * test sets the dialog's widgets by object name, then clicks Command1 to confirm or Command2 to
 * close. It reads back what reached the store, through the stored helper or through the
 * SharedSettings getters. A QSignalSpy on SharedSettings::changed checks which keys are announced.
 * The dialog reads the stored values when it is constructed, so a second fOption shows what the
 * first one wrote.
 */
#include "FindChild.h"
#include "TestContext.h"
#include "TestMain.h"
#include "app/SettingKeys.h"
#include "app/SharedSettings.h"
#include "app/fOption.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// A key that was never written reads as "<absent>". This tells an unwritten key apart from one
// stored as an empty string, such as a proxy address that trims to nothing.
QString stored(TestContext& ctx, const QString& key)
{
    return ctx.shared.read(SettingKeys::sectionSettings(), key, u"<absent>"_s);
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void proxyWarning_data();
    void proxyWarning();
    void methodIsAnnounced();
    void methodOneWithoutDownloadWindowOnlyStores();
    void closeStoresNothing();
    void showsStoredValuesBeforeDownloadWindowLoaded();
    void rememberDownloadList();
};

// The warning appears only when the proxy is on and either the trimmed address is empty or the
// port is not a plain number; "inf" and "80a" both count as bad ports. For example, " 3128 " trims
// to "3128" and passes. With the proxy off, nothing is checked.
void TestOptions::proxyWarning_data()
{
    QTest::addColumn<bool>("proxyOn");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("warned");
    QTest::newRow("on, empty port") << true << u"proxy.example"_s << QString() << true;
    QTest::newRow("on, empty address") << true << u"  "_s << u"3128"_s << true;
    QTest::newRow("on, port not a number") << true << u"proxy.example"_s << u"80a"_s << true;
    QTest::newRow("on, port infinite") << true << u"proxy.example"_s << u"inf"_s << true;
    QTest::newRow("on, well formed") << true << u" 127.0.0.1 "_s << u" 3128 "_s << false;
    QTest::newRow("off, empty address") << false << QString() << QString() << false;
}

void TestOptions::proxyWarning()
{
    QFETCH(bool, proxyOn);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(bool, warned);
    TestContext ctx;
    fOption dialog(ctx.ui);
    // Check1 turns the proxy on, Text6 holds its address and Text8 its port.
    child<QCheckBox>(&dialog, u"Check1"_s)->setChecked(proxyOn);
    child<QLineEdit>(&dialog, u"Text6"_s)->setText(address);
    child<QLineEdit>(&dialog, u"Text8"_s)->setText(port);
    dialog.show();
    child<QPushButton>(&dialog, u"Command1"_s)->click();
    // A warning does not stop the save: the checks below run for every row.
    QCOMPARE(ctx.prompter.messages().contains(u"代理服务器网址或者端口格式不对！"_s), warned);
    // The values are stored trimmed either way, and the dialog closes.
    QCOMPARE(stored(ctx, SettingKeys::proxyAddress()), address.trimmed());
    QCOMPARE(stored(ctx, SettingKeys::proxyPort()), port.trimmed());
    QCOMPARE(stored(ctx, SettingKeys::proxyEnabled()), proxyOn ? u"1"_s : u"0"_s);
    // ProxyPort() returns the same trimmed port that was written to the store.
    QCOMPARE(ctx.shared.ProxyPort(), port.trimmed());
    QVERIFY(!dialog.isVisible());
    // The dialog is accepted even after a warning.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Confirming announces the method, also the one in force, so an open download window resets its
// thread selector with it.
void TestOptions::methodIsAnnounced()
{
    TestContext ctx;
    fOption dialog(ctx.ui);
    // Before anything is stored, the method reads as 2.
    QCOMPARE(ctx.shared.DownloadMethod(), qint16(2)); // the stored default, read for the dialog
    QSignalSpy changed(&ctx.shared, &SharedSettings::changed);
    // Option2 selects the method already in force. The changed signal must fire anyway.
    child<QRadioButton>(&dialog, u"Option2"_s)->setChecked(true);
    child<QPushButton>(&dialog, u"Command1"_s)->click();
    QVERIFY(changed.contains({QVariant::fromValue(SharedSettings::Key::DownloadMethod)}));
    QCOMPARE(ctx.shared.DownloadMethod(), qint16(2));

    // A fresh dialog is used so that the second confirmation starts from the stored state. Option1
    // is then written to the store as "1".
    fOption again(ctx.ui);
    child<QRadioButton>(&again, u"Option1"_s)->setChecked(true);
    child<QPushButton>(&again, u"Command1"_s)->click();
    QCOMPARE(ctx.shared.DownloadMethod(), qint16(1));
    QCOMPARE(stored(ctx, SettingKeys::downloadMethod()), u"1"_s);
}

// Choosing method 1 while no download window is loaded only writes the settings and raises no
// message box. Check2 clear is stored as promptSavePath "0".
void TestOptions::methodOneWithoutDownloadWindowOnlyStores()
{
    TestContext ctx;
    fOption dialog(ctx.ui);
    child<QRadioButton>(&dialog, u"Option1"_s)->setChecked(true);
    child<QCheckBox>(&dialog, u"Check2"_s)->setChecked(false);
    child<QPushButton>(&dialog, u"Command1"_s)->click();
    QCOMPARE(ctx.shared.DownloadMethod(), qint16(1));
    QCOMPARE(stored(ctx, SettingKeys::downloadMethod()), u"1"_s);
    QCOMPARE(stored(ctx, SettingKeys::promptSavePath()), u"0"_s);
    QVERIFY(ctx.prompter.boxes.isEmpty());
}

void TestOptions::closeStoresNothing()
{
    TestContext ctx;
    fOption dialog(ctx.ui);
    child<QRadioButton>(&dialog, u"Option1"_s)->setChecked(true);
    child<QLineEdit>(&dialog, u"Text6"_s)->setText(u"proxy"_s);
    // Command2 closes the dialog. The "<absent>" results below show that neither key reached the
    // store.
    child<QPushButton>(&dialog, u"Command2"_s)->click();
    QCOMPARE(stored(ctx, SettingKeys::downloadMethod()), u"<absent>"_s);
    QCOMPARE(stored(ctx, SettingKeys::proxyAddress()), u"<absent>"_s);
}

void TestOptions::showsStoredValuesBeforeDownloadWindowLoaded()
{
    TestContext ctx;
    using namespace SettingKeys;
    // The values are written before the dialog is built, because fOption reads them during
    // construction.
    ctx.shared.write(sectionSettings(), downloadMethod(), u"1"_s);
    ctx.shared.write(sectionSettings(), proxyEnabled(), u"1"_s);
    ctx.shared.write(sectionSettings(), proxyAddress(), u"127.0.0.1"_s);
    ctx.shared.write(sectionSettings(), proxyPort(), u"3128"_s);
    ctx.shared.write(sectionSettings(), promptSavePath(), u"0"_s);
    fOption dialog(ctx.ui);
    QVERIFY(child<QRadioButton>(&dialog, u"Option1"_s)->isChecked());
    QVERIFY(child<QCheckBox>(&dialog, u"Check1"_s)->isChecked());
    QCOMPARE(child<QLineEdit>(&dialog, u"Text6"_s)->text(), u"127.0.0.1"_s);
    QCOMPARE(child<QLineEdit>(&dialog, u"Text8"_s)->text(), u"3128"_s);
    QVERIFY(!child<QCheckBox>(&dialog, u"Check2"_s)->isChecked());
    // Text9 is filled from the config's journalHomePage, not from the settings store.
    QCOMPARE(child<QLineEdit>(&dialog, u"Text9"_s)->text(), ctx.services.config.journalHomePage);
    child<QPushButton>(&dialog, u"Command1"_s)->click(); // confirming keeps the stored proxy
    QCOMPARE(stored(ctx, proxyAddress()), u"127.0.0.1"_s);
    QCOMPARE(stored(ctx, proxyPort()), u"3128"_s);
    QCOMPARE(stored(ctx, downloadMethod()), u"1"_s);
    QCOMPARE(stored(ctx, promptSavePath()), u"0"_s);
}

// "记住下载列表" is on until the user turns it off; the choice is stored and announced.
void TestOptions::rememberDownloadList()
{
    TestContext ctx;
    using namespace SettingKeys;
    fOption dialog(ctx.ui);
    auto* remember = child<QCheckBox>(&dialog, u"Check3"_s);
    QCOMPARE(remember->text(), u"记住下载列表"_s);
    QVERIFY(remember->isChecked());
    QSignalSpy changed(&ctx.shared, &SharedSettings::changed);
    remember->setChecked(false);
    child<QPushButton>(&dialog, u"Command1"_s)->click();
    QVERIFY(!ctx.shared.RememberDownloadList());
    QVERIFY(changed.contains({QVariant::fromValue(SharedSettings::Key::RememberDownloadList)}));
    // This setting lives in the download section, so the stored() helper, which reads the settings
    // section, cannot see it.
    QCOMPARE(ctx.shared.read(sectionDownload(), SettingKeys::rememberDownloadList(), u"<absent>"_s),
             u"0"_s);

    fOption again(ctx.ui);
    // The stored "0" makes a new dialog open with the box cleared.
    QVERIFY(!child<QCheckBox>(&again, u"Check3"_s)->isChecked());
}

ZORV_TEST_MAIN(TestOptions)
#include "tst_options.moc"
