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
};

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
    dialog.Check1->setChecked(proxyOn);
    dialog.Text6->setText(address);
    dialog.Text8->setText(port);
    dialog.show();
    dialog.Command1->click();
    QCOMPARE(ctx.prompter.messages().contains(u"代理服务器网址或者端口格式不对！"_s), warned);
    // The values are stored trimmed either way, and the dialog closes.
    QCOMPARE(stored(ctx, SettingKeys::proxyAddress()), address.trimmed());
    QCOMPARE(stored(ctx, SettingKeys::proxyPort()), port.trimmed());
    QCOMPARE(stored(ctx, SettingKeys::proxyEnabled()), proxyOn ? u"1"_s : u"0"_s);
    QCOMPARE(ctx.shared.ProxyPort(), port.trimmed());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Confirming announces the method, also the one in force, so an open download window resets its
// thread selector with it.
void TestOptions::methodIsAnnounced()
{
    TestContext ctx;
    fOption dialog(ctx.ui);
    QCOMPARE(ctx.shared.DownloadMethod(), qint16(2)); // the stored default, read for the dialog
    QSignalSpy changed(&ctx.shared, &SharedSettings::changed);
    dialog.Option2->setChecked(true);
    dialog.Command1->click();
    QVERIFY(changed.contains({QVariant::fromValue(SharedSettings::Key::DownloadMethod)}));
    QCOMPARE(ctx.shared.DownloadMethod(), qint16(2));

    fOption again(ctx.ui);
    again.Option1->setChecked(true);
    again.Command1->click();
    QCOMPARE(ctx.shared.DownloadMethod(), qint16(1));
    QCOMPARE(stored(ctx, SettingKeys::downloadMethod()), u"1"_s);
}

void TestOptions::methodOneWithoutDownloadWindowOnlyStores()
{
    TestContext ctx;
    fOption dialog(ctx.ui);
    dialog.Option1->setChecked(true);
    dialog.Check2->setChecked(false);
    dialog.Command1->click();
    QCOMPARE(ctx.shared.DownloadMethod(), qint16(1));
    QCOMPARE(stored(ctx, SettingKeys::downloadMethod()), u"1"_s);
    QCOMPARE(stored(ctx, SettingKeys::promptSavePath()), u"0"_s);
    QVERIFY(ctx.prompter.boxes.isEmpty());
}

void TestOptions::closeStoresNothing()
{
    TestContext ctx;
    fOption dialog(ctx.ui);
    dialog.Option1->setChecked(true);
    dialog.Text6->setText(u"proxy"_s);
    dialog.Command2->click();
    QCOMPARE(stored(ctx, SettingKeys::downloadMethod()), u"<absent>"_s);
    QCOMPARE(stored(ctx, SettingKeys::proxyAddress()), u"<absent>"_s);
}

void TestOptions::showsStoredValuesBeforeDownloadWindowLoaded()
{
    TestContext ctx;
    using namespace SettingKeys;
    ctx.shared.write(sectionSettings(), downloadMethod(), u"1"_s);
    ctx.shared.write(sectionSettings(), proxyEnabled(), u"1"_s);
    ctx.shared.write(sectionSettings(), proxyAddress(), u"127.0.0.1"_s);
    ctx.shared.write(sectionSettings(), proxyPort(), u"3128"_s);
    ctx.shared.write(sectionSettings(), promptSavePath(), u"0"_s);
    fOption dialog(ctx.ui);
    QVERIFY(dialog.Option1->isChecked());
    QVERIFY(dialog.Check1->isChecked());
    QCOMPARE(dialog.Text6->text(), u"127.0.0.1"_s);
    QCOMPARE(dialog.Text8->text(), u"3128"_s);
    QVERIFY(!dialog.Check2->isChecked());
    QCOMPARE(dialog.Text9->text(), ctx.services.config.journalHomePage);
    dialog.Command1->click(); // confirming keeps the stored proxy
    QCOMPARE(stored(ctx, proxyAddress()), u"127.0.0.1"_s);
    QCOMPARE(stored(ctx, proxyPort()), u"3128"_s);
    QCOMPARE(stored(ctx, downloadMethod()), u"1"_s);
    QCOMPARE(stored(ctx, promptSavePath()), u"0"_s);
}

ZORV_TEST_MAIN(TestOptions)
#include "tst_options.moc"
