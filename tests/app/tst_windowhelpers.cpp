/*
 * Exercises the window helper functions with real widgets and with the recording shell and
 * prompter of the test context. It covers form lookup by object name, line-break stripping, column
 * sizing on tree views, row heights and striping, and the mail and browser launch paths. The
 * launch tests read back the commands the fake shell recorded and the message boxes the prompter
 * collected. shell.result decides whether each shell call reports success.
 */
#include "TestContext.h"
#include "TestMain.h"
#include "app/AppInfo.h"
#include "app/ListHelpers.h"
#include "app/TextHelpers.h"
#include "app/WindowHelpers.h"

#include <QHeaderView>
#include <QListView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace zorvtest;

class TestWindowHelpers : public QObject {
    Q_OBJECT
private slots:
    void isFormLoadedIgnoresCase();
    void removeLineBreaks_data();
    void removeLineBreaks();
    void setColumnWidthRanges();
    void autoSizeFitsHeaderAndContents();
    void stripeHeights();
    void suggestionMail();
    void openInBrowserFallsBack();
};

void TestWindowHelpers::isFormLoadedIgnoresCase()
{
    QWidget window;
    window.setObjectName(u"fFileDownload"_s);
    // The lookup finds the live widget by its object name without regard to letter case.
    QVERIFY(IsFormLoaded(u"FFILEDOWNLOAD"_s));
    QVERIFY(!IsFormLoaded(u"fWebSearch"_s));
    // The widget still exists, yet once marked unloaded it no longer counts as loaded.
    markUnloaded(&window);
    QVERIFY(!IsFormLoaded(u"fFileDownload"_s));
}

void TestWindowHelpers::removeLineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // CR LF pairs, lone LF and lone CR are all dropped, so the mixed text collapses to "abcd".
    QTest::newRow("pairs and singles") << u"a\r\nb\nc\rd"_s << u"abcd"_s;
    QTest::newRow("nul") << (u"x"_s + QChar(0) + u"y"_s) << u"xy"_s;
    QTest::newRow("tabs stay") << u"a\tb "_s << u"a\tb "_s;
}

void TestWindowHelpers::removeLineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(RemoveLineBreaks(text), expected);
}

void TestWindowHelpers::setColumnWidthRanges()
{
    QStandardItemModel model(1, 3);
    QTreeView report;
    report.setModel(&model);
    report.header()->resizeSection(0, 50);
    // Column numbers start at 1: column 1 is header section 0, which grows from 50 to 120.
    SetColumnWidth(&report, 1, 120);
    QCOMPARE(report.header()->sectionSize(0), 120);
    SetColumnWidth(&report, 0, 10); // column 0 does not exist
    SetColumnWidth(&report, 4, 10); // beyond the last
    QCOMPARE(report.header()->sectionSize(0), 120);

    // A list view has no report columns, so the call must return without effect or error.
    QListView icons; // not a report view
    icons.setModel(&model);
    SetColumnWidth(&icons, 1, 10); // changes nothing, raises nothing
}

void TestWindowHelpers::autoSizeFitsHeaderAndContents()
{
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({u"A very long header caption"_s, u"B"_s});
    model.setItem(0, 0, new QStandardItem(u"x"_s));
    model.setItem(0, 1, new QStandardItem(u"a much longer cell text than the header"_s));
    QTreeView report;
    report.setModel(&model);
    AutoSizeColumns(&report, kAutoSizeUseHeader);
    const QFontMetrics metrics(report.font());
    // With the header flag, each column is at least as wide as the wider of its caption and its
    // cell text.
    QVERIFY(report.header()->sectionSize(0)
            >= metrics.horizontalAdvance(u"A very long header caption"_s));
    QVERIFY(report.header()->sectionSize(1)
            >= metrics.horizontalAdvance(u"a much longer cell text than the header"_s));
}

void TestWindowHelpers::stripeHeights()
{
    QStandardItemModel model(3, 1);
    QTreeView list;
    list.setModel(&model);
    QFont font = list.font();
    font.setPixelSize(6);
    list.setFont(font);
    QCOMPARE(StripeListBackground(&list, false, 40), 40); // the designed height, where it fits
    QCOMPARE(list.sizeHintForRow(0), 40);
    font.setPixelSize(30);
    list.setFont(font);
    // The height taken from the font is its metric height plus one pixel.
    const int fromFont = QFontMetrics(font).height() + 1;
    // A font taller than the designed rows makes them taller: no line is cut off below.
    QCOMPARE(StripeListBackground(&list, false, 13), fromFont);
    QCOMPARE(list.sizeHintForRow(0), fromFont);
    // A designed height of 0 gives the font-based height, and the true flag adds 4 pixels on top
    // of it.
    QCOMPARE(StripeListBackground(&list, false, 0), fromFont);
    QCOMPARE(StripeListBackground(&list, true, 0), fromFont + 4);
    QVERIFY(list.alternatingRowColors());
    // Striping turns on alternating row colours and sets both the base and the alternate colour of
    // the palette.
    QCOMPARE(list.palette().color(QPalette::Base), QColor(231, 248, 237));
    QCOMPARE(list.palette().color(QPalette::AlternateBase), QColor(Qt::white));
}

void TestWindowHelpers::suggestionMail()
{
    // The mail address becomes the URI path, while subject and body travel as query items.
    const QUrl uri =
        suggestionMailUri(u"support@qelvo.example"_s, AppInfo::title(), QDate(2026, 12, 10));
    QCOMPARE(uri.scheme(), u"mailto"_s);
    QCOMPARE(uri.path(), u"support@qelvo.example"_s);
    const QUrlQuery query(uri);
    QCOMPARE(query.queryItemValue(u"subject"_s, QUrl::FullyDecoded),
             u"我要对["_s + AppInfo::title() + u"]提建议"_s);
    const QString body = query.queryItemValue(u"body"_s, QUrl::FullyDecoded);
    QVERIFY(body.startsWith(u"软件名称："_s + AppInfo::title() + u" 姓名：          "_s));
    QVERIFY(body.contains(u" Email：           "_s));
    // The date field uses the system locale's short format, so the expected text is built the same
    // way.
    QVERIFY(body.contains(u" 日期："_s
                          + QLocale::system().toString(QDate(2026, 12, 10), QLocale::ShortFormat)));
    QVERIFY(!uri.toEncoded().contains(' ')); // every blank is percent-encoded

    TestContext ctx;
    // With the shell succeeding, one openUrl of a mailto URI is recorded and nothing else is
    // tried.
    SendSuggestion(ctx.shell, ctx.prompter, ctx.services.config);
    QCOMPARE(ctx.shell.calls.size(), 1);
    QVERIFY(ctx.shell.calls.first().startsWith(u"openUrl mailto:"_s));
}

void TestWindowHelpers::openInBrowserFallsBack()
{
    TestContext ctx;
    // With the last argument true, the default handler is skipped and a new browser window is
    // opened directly.
    OpenInBrowser(ctx.shell, ctx.prompter, u"http://127.0.0.1:1/maker/"_s, true);
    QCOMPARE(ctx.shell.calls,
             QStringList{u"openUrlInNewBrowserWindow http://127.0.0.1:1/maker/"_s});
    ctx.shell.calls.clear();
    ctx.shell.result = false; // the default handler fails: a browser window is tried
    OpenInBrowser(ctx.shell, ctx.prompter, u"http://127.0.0.1:1/maker/"_s, false);
    QCOMPARE(ctx.shell.calls,
             (QStringList{u"openUrl http://127.0.0.1:1/maker/"_s,
                          u"openUrlInNewBrowserWindow http://127.0.0.1:1/maker/"_s}));
    // Neither worked: one box says so.
    QCOMPARE(ctx.prompter.messages(), QStringList{NoHandlerText(u"http://127.0.0.1:1/maker/"_s)});
    // Clearing the boxes empties the prompter's messages; the shell still fails, so the suggestion
    // path shows one box naming the mailto URI.
    ctx.prompter.boxes.clear();
    SendSuggestion(ctx.shell, ctx.prompter, ctx.services.config);
    QCOMPARE(ctx.prompter.messages().size(), 1);
    QVERIFY(ctx.prompter.messages().first().contains(u"mailto:"_s));
}

ZORV_TEST_MAIN(TestWindowHelpers)
#include "tst_windowhelpers.moc"
