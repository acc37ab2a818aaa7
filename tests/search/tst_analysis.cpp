/*
 * Tests the analysis of a search session's article list, the hand-off of found PDFs to a download
 * list, and the list's clear and export commands. AnalysisRig wires a SearchSession, a
 * RecordingView, a DownloadSession, EntryAnalysis and ArticleListCommands around one
 * CoreTestContext, whose pump, prompter and shared settings the tests drive and inspect. A run
 * walks the chosen rows, gives each a success or failure status, adds its PDF to the download list
 * and reports progress and then a summary. The session's StopAnalysis flag is cleared during a run
 * and ends it early once set. The clear commands treat a cleared flag as a run in progress.
 */
#include "CoreTestContext.h"
#include "CoreTestMain.h"
#include "download/DownloadList.h"
#include "download/DownloadSession.h"
#include "platform/Browser.h"
#include "platform/MemoryDocument.h"
#include "search/ArticleListCommands.h"
#include "search/EntryAnalysis.h"
#include "search/HandOff.h"
#include "search/SearchSession.h"

#include <QFile>
#include <QSignalSpy>

#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

const QString kSite = u"http://127.0.0.1:8765"_s;
// The search result page that each added entry names as the place it was found.
const QString kPage = kSite + u"/search/results?q=bone"_s;

// What the progress panel and the status bar were told, in order.
class RecordingView final : public AnalysisView {
public:
    // Records every progress text in order, including the opening panel text, and whether the
    // panel is up, so tests can check the sequence shown and that the panel is hidden at the end.
    void showProgressPanel(const QString& text) override
    {
        panelVisible = true;
        texts << text;
    }
    void showProgress(const QString& text) override { texts << text; }
    void hideProgressPanel() override { panelVisible = false; }
    void showSummary(const QString& text) override { summary = text; }
    QStringList texts;
    bool panelVisible = false;
    QString summary;
};

// The article list of a search session with the analysis, the list commands and a download
// window to hand entries to.
struct AnalysisRig {
    // The members are built in declaration order, and session, downloads, analysis and commands
    // take earlier members by reference; ctx, browser, view and network are therefore declared
    // before them.
    AnalysisRig()
        : session(ctx.services, browser)
        , downloads(ctx.services, network)
        , analysis(session, ctx.services, view, downloads)
        , commands(session, ctx.prompter)
    {
        // Each handedOff signal from the download session counts as the window being brought
        // forward.
        QObject::connect(&downloads, &DownloadSession::handedOff, &downloads,
                         [this] { ++window.shown; });
        // With prompt mode 1 and a save folder set, the chooser is not shown by default; the
        // chooser hook counts its calls and sets the cancelled flag from cancelChooser.
        ctx.shared.setPromptSavePath(1);
        ctx.shared.setSaveFolder(u"/tmp/chosen/"_s);
        session.showSaveFolderChooser = [this] {
            ++choosers;
            ctx.shared.setSaveFolderCancelled(cancelChooser);
        };
    }

    // Adds an entry; status as given.
    void add(const QString& title, const QString& path, const QString& type = u"USA"_s,
             const QString& status = QString(), const QString& folder = u"/tmp/page/"_s)
    {
        // Appends an entry at kSite plus path, found on kPage, of kind pdf with the given folder
        // and type; a status, when given, is then set on the new last row.
        ArticleList& list = session.articles();
        list.加入LV1(title, kSite + path, kPage, u"pdf"_s, folder, type);
        if (!status.isEmpty()) {
            list.setAnalysisStatus(list.count() - 1, status);
        }
    }
    void addTitles(const QStringList& titles)
    {
        for (int i = 0; i < titles.size(); ++i) {
            // Paths are numbered from 1 so each title gets a distinct key.
            add(titles.at(i), u"/content/1/1/%1"_s.arg(i + 1));
        }
    }
    QStringList statuses()
    {
        QStringList found;
        for (const ArticleEntry& entry : session.articles().entries()) {
            found << entry.analysisStatus;
        }
        return found;
    }
    QStringList titles()
    {
        QStringList found;
        for (const ArticleEntry& entry : session.articles().entries()) {
            found << entry.title;
        }
        return found;
    }
    QString key(int row) { return session.articles().entry(row).key; }

    CoreTestContext ctx;
    NullBrowser browser;
    SearchSession session;
    RecordingView view;
    QNetworkAccessManager network;
    DownloadSession downloads;
    // What reached the download session: its rows, and how often it was told to come forward.
    struct {
        DownloadList& list;
        int shown = 0;
    } window{downloads.list()};
    EntryAnalysis analysis;
    ArticleListCommands commands;
    int choosers = 0;
    bool cancelChooser = false;
};

// The two statuses an analysis writes; an empty status means the row was never analysed.
const QString kOk = u"成功"_s;
const QString kFailed = u"分析失败"_s;

} // namespace

class TestAnalysis : public QObject {
    Q_OBJECT
private slots:
    void pdfLinks_data();
    void pdfLinks();
    void handOffNamesAndFolders_data();
    void handOffNamesAndFolders();
    void samePdfFromTwoEntriesIsOneItem();
    void commandsTakeTheirRows_data();
    void commandsTakeTheirRows();
    void everyRowIsShownAndTheWindowComesForward();
    void analyseFailedTwice();
    void stopKeepsTheLaterRows();
    void longListIsServedInBatches();
    void chooser_data();
    void chooser();
    void emptyListReportsNothing();

    void clearTitles_data();
    void clearTitles();
    void clearSelectedAndSucceeded();
    void clearAllAsksFirst();
    void clearCommandsRefuseDuringAnalysis();
    void exportWritesOneLinePerRow();
    void exportFailureSaysSo();
    void savedMessage_data();
    void savedMessage();
};

// How PdfLinkOf derives a PDF from a key by type. For USA, .full.pdf is appended and the key is
// the referer, unless the key already ends in .pdf in any case; then it is used as is, with the
// result page as referer. For ENG the key must end in +HTML, which is cut off, or there is no PDF.
// The type check is case-sensitive, so usa gets none.
void TestAnalysis::pdfLinks_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("url"); // empty: no PDF
    QTest::addColumn<QString>("referer");
    const QString a = kSite + u"/content/94/1/1"_s;
    QTest::newRow("article") << u"USA"_s << a << a + u".full.pdf"_s << a;
    QTest::newRow("already a pdf") << u"USA"_s << a + u".PDF"_s << a + u".PDF"_s << kPage;
    QTest::newRow("toc entry") << u"ENG"_s << a + u".full.pdf+HTML"_s << a + u".full.pdf"_s
                               << a + u".full.pdf+HTML"_s;
    QTest::newRow("toc entry without +html")
        << u"ENG"_s << a + u".full.pdf"_s << QString() << QString();
    QTest::newRow("other type") << u"usa"_s << a << QString() << QString();
}

void TestAnalysis::pdfLinks()
{
    QFETCH(QString, type);
    QFETCH(QString, key);
    QFETCH(QString, url);
    QFETCH(QString, referer);
    // Only key and type vary between rows; the other fields stay fixed.
    const ArticleEntry entry{key, u"T"_s, u"pdf"_s, QString(), QString(), type, kPage};
    const std::optional<PdfLink> link = PdfLinkOf(entry);
    QCOMPARE(link.has_value(), !url.isEmpty());
    if (link) {
        QCOMPARE(link->url, url);
        QCOMPARE(link->referringUrl, referer);
    }
}

// How 加入下载列表 names an item. The title is trimmed, and line breaks and characters unfit for file
// names are dropped, with spaces collapsed: the first title becomes "Bone graft a review". With
// nameFromUrl, the last URL part without its extension is used (1.full.pdf gives 1.full). An empty
// title name falls back to the URL name, and an empty folder falls back to the shared save folder.
void TestAnalysis::handOffNamesAndFolders_data()
{
    QTest::addColumn<bool>("nameFromUrl");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("savedIn");
    QTest::addColumn<QString>("file"); // the last part of the url
    const QString pdf = u"1.full.pdf"_s;
    QTest::newRow("title, line breaks out")
        << false << u" Bone\r\n graft: a <review>?\n "_s << u"/tmp/a/"_s << u"Bone graft a review"_s
        << u"/tmp/a/"_s << pdf;
    QTest::newRow("name from the url")
        << true << u"Bone graft"_s << u"/tmp/a/"_s << u"1.full"_s << u"/tmp/a/"_s << pdf;
    QTest::newRow("nothing left of the title")
        << false << u" ?*: "_s << u"/tmp/a/"_s << u"1.full"_s << u"/tmp/a/"_s << pdf;
    QTest::newRow("no folder: the save folder")
        << false << u"Bone"_s << QString() << u"Bone"_s << u"/tmp/save/"_s << pdf;
    // Nothing left of either source: a neutral name, never the hidden file ".pdf".
    QTest::newRow("nothing left of either")
        << false << u"..."_s << u"/tmp/a/"_s << u"未命名"_s << u"/tmp/a/"_s << u".pdf"_s;
}

void TestAnalysis::handOffNamesAndFolders()
{
    QFETCH(bool, nameFromUrl);
    QFETCH(QString, title);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, savedIn);
    QFETCH(QString, file);
    CoreTestContext ctx;
    ctx.shared.setNameFromUrl(nameFromUrl);
    ctx.shared.setSaveFolder(u"/tmp/save/"_s);
    DownloadList list;
    const QString url = kSite + u"/content/94/1/"_s + file;
    // Returns true when an item is added; the item must wait with no progress and keep the tag it
    // was given, here the referer.
    QVERIFY(加入下载列表(list, ctx.shared, url, title, u"pdf"_s, folder, u"ref"_s));
    QCOMPARE(list.rowCount(), 1);
    const DownloadItem item = list.at(0);
    QCOMPARE(item.key, url);
    QCOMPARE(item.text, name);
    QCOMPARE(item.type, u"pdf"_s);
    QCOMPARE(item.folder, savedIn);
    QCOMPARE(item.tag, u"ref"_s);
    QCOMPARE(item.state, DownloadState::Waiting);
    QVERIFY(!item.hasProgress());
}

void TestAnalysis::samePdfFromTwoEntriesIsOneItem()
{
    AnalysisRig rig;
    // Both keys lead to the same PDF, one by appending .full.pdf and one already ending in it.
    // Both count as succeeded, but only one download item appears, with the first entry's title,
    // folder and page as referer.
    rig.add(u"First"_s, u"/content/94/1/1"_s);
    rig.add(u"Second"_s, u"/content/94/1/1.full.pdf"_s, u"USA"_s, QString(), u"/tmp/other/"_s);
    QCOMPARE(rig.analysis.AnalyseAll(), 2);
    QCOMPARE(rig.statuses(), (QStringList{kOk, kOk}));
    QCOMPARE(rig.window.list.rowCount(), 1);
    QCOMPARE(rig.window.list.at(0).text, u"First"_s);
    QCOMPARE(rig.window.list.at(0).folder, u"/tmp/page/"_s);
    QCOMPARE(rig.window.list.at(0).tag, rig.key(0)); // the article page, not the result page
}

void TestAnalysis::commandsTakeTheirRows_data()
{
    // Unanalysed takes rows with an empty status (A, D). Failed takes only B, which has no PDF and
    // fails again, so nothing is handed. Selected takes C although it was done before. All takes
    // every row, and B's failure does not stop A, C and D.
    QTest::addColumn<int>("selection");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("succeeded");
    QTest::addColumn<QStringList>("handed"); // download item names, in order
    // Rows: A (new), B (ENG without +html, failed before), C (done before), D (ENG, new);
    // C is the selected row.
    QTest::newRow("unanalysed") << int(AnalysisSelection::Unanalysed)
                                << QStringList{kOk, kFailed, kOk, kOk} << 2
                                << QStringList{u"A"_s, u"D"_s};
    QTest::newRow("failed") << int(AnalysisSelection::Failed)
                            << QStringList{QString(), kFailed, kOk, QString()} << 0
                            << QStringList{};
    QTest::newRow("selected") << int(AnalysisSelection::Selected)
                              << QStringList{QString(), kFailed, kOk, QString()} << 1
                              << QStringList{u"C"_s};
    QTest::newRow("all") << int(AnalysisSelection::All) << QStringList{kOk, kFailed, kOk, kOk} << 3
                         << QStringList{u"A"_s, u"C"_s, u"D"_s};
}

void TestAnalysis::commandsTakeTheirRows()
{
    QFETCH(int, selection);
    QFETCH(QStringList, statuses);
    QFETCH(int, succeeded);
    QFETCH(QStringList, handed);
    AnalysisRig rig;
    rig.add(u"A"_s, u"/content/94/1/1"_s);
    rig.add(u"B"_s, u"/content/93/4/1.full.pdf"_s, u"ENG"_s, kFailed);
    rig.add(u"C"_s, u"/content/94/1/3"_s, u"USA"_s, kOk);
    rig.add(u"D"_s, u"/content/93/4/2.full.pdf+html"_s, u"ENG"_s);
    const QSet<QString> selected{rig.key(2)};
    // run returns the number of succeeded rows, and the summary must report the same number.
    QCOMPARE(rig.analysis.run(AnalysisSelection(selection), selected), succeeded);
    QCOMPARE(rig.statuses(), statuses);
    QStringList names;
    for (int row = 0; row < rig.window.list.rowCount(); ++row) {
        names << rig.window.list.at(row).text;
    }
    QCOMPARE(names, handed);
    QCOMPARE(rig.view.summary, u"本次分析成功：%1条"_s.arg(succeeded));
}

void TestAnalysis::everyRowIsShownAndTheWindowComesForward()
{
    AnalysisRig rig;
    rig.add(u"Bone graft"_s, u"/content/94/1/1"_s, u"USA"_s, kOk);
    rig.add(u"Osteobone"_s, u"/content/94/1/2"_s);
    bool runningSeen = false;
    // Runs during the analysis; records whether a run was ever seen with StopAnalysis cleared and
    // the panel up.
    rig.ctx.pump.onPump = [&] {
        runningSeen = runningSeen || (!rig.session.StopAnalysis && rig.view.panelVisible);
    };
    // Only Osteobone is unanalysed, so there is one success; at the end the panel is down,
    // StopAnalysis is set again and the window came forward once.
    QCOMPARE(rig.analysis.AnalyseUnanalysed(), 1);
    QVERIFY(runningSeen);
    // The row that is not taken is shown too.
    QCOMPARE(rig.view.texts,
             (QStringList{u"正在分析,请稍候..."_s, u"正在分析第1/2条记录：Bone graft"_s,
                          u"正在分析第2/2条记录：Osteobone"_s}));
    QVERIFY(!rig.view.panelVisible);
    QVERIFY(rig.session.StopAnalysis);
    QCOMPARE(rig.window.shown, 1);
    QCOMPARE(rig.choosers, 0); // the entries carry the folder chosen when they were added
}

void TestAnalysis::analyseFailedTwice()
{
    AnalysisRig rig;
    rig.add(u"A"_s, u"/content/94/1/1"_s, u"USA"_s, kFailed); // failed while nothing took it
    rig.add(u"B"_s, u"/content/94/1/2"_s, u"USA"_s, kOk);
    // A row that failed earlier is retried and now succeeds; the second call finds no failed row,
    // so nothing is handed and the summary reports 0.
    QCOMPARE(rig.analysis.AnalyseFailed(), 1);
    QCOMPARE(rig.statuses(), (QStringList{kOk, kOk}));
    // Cleared so the second run's hand-offs are counted from zero.
    rig.window.list.clear();
    QCOMPARE(rig.analysis.AnalyseFailed(), 0);
    QCOMPARE(rig.statuses(), (QStringList{kOk, kOk}));
    QCOMPARE(rig.window.list.rowCount(), 0);
    QCOMPARE(rig.view.summary, u"本次分析成功：0条"_s);
}

void TestAnalysis::stopKeepsTheLaterRows()
{
    AnalysisRig rig;
    rig.add(u"A"_s, u"/content/94/1/1"_s, u"USA"_s, kFailed);
    rig.add(u"B"_s, u"/content/94/1/2"_s, u"USA"_s, kFailed);
    rig.add(u"C"_s, u"/content/93/4/1.full.pdf"_s, u"ENG"_s, kOk);
    // Sets StopAnalysis as soon as row A shows success. The run ends before B, so B keeps its
    // failure, C keeps its earlier success, only A is handed, and the window still comes forward
    // once.
    rig.ctx.pump.onPump = [&] {
        if (rig.statuses().constFirst() == kOk) {
            rig.session.StopAnalysis = true; // Stop, pressed while row A was analysed
        }
    };
    QCOMPARE(rig.analysis.AnalyseAll(), 1);
    QCOMPARE(rig.statuses(), (QStringList{kOk, kFailed, kOk}));
    QCOMPARE(rig.window.list.rowCount(), 1);
    QCOMPARE(rig.view.summary, u"本次分析成功：1条"_s);
    QVERIFY(rig.session.StopAnalysis);
    QCOMPARE(rig.window.shown, 1);
}

void TestAnalysis::longListIsServedInBatches()
{
    AnalysisRig rig;
    constexpr int kEntries = 1000;
    {
        // The Batch lives for the whole loop and ends at the closing brace, after all 1000 entries
        // are added.
        const ArticleList::Batch batch(rig.session.articles());
        for (int i = 0; i < kEntries; ++i) {
            rig.add(u"T%1"_s.arg(i), u"/content/1/1/%1"_s.arg(i + 1));
        }
    }
    // With dueEvery at 50, the test requires more than 5 and fewer than 60 pumps for 1000 entries,
    // about one per 50 entries.
    rig.ctx.pump.dueEvery = 50;
    QSignalSpy handed(&rig.window.list, &QAbstractItemModel::rowsInserted);
    QSignalSpy states(&rig.session.articles(), &QAbstractItemModel::dataChanged);
    int pumps = 0;
    int shownAtPumps = 0;
    rig.ctx.pump.onPump = [&] {
        ++pumps;
        // Whenever the window is served, it shows every entry analysed so far.
        shownAtPumps = rig.window.list.rowCount();
        // At every pump the download list must hold as many keys as rows, so each batch is fully
        // inserted before the window is served.
        QCOMPARE(rig.window.list.rowCount(), rig.window.list.keys().size());
    };
    QCOMPARE(rig.analysis.AnalyseAll(), kEntries);
    QCOMPARE(rig.window.list.rowCount(), kEntries);
    QVERIFY2(pumps > 5 && pumps < 60, qPrintable(QString::number(pumps)));
    QVERIFY(shownAtPumps > 0);
    // One insertion and one state change per batch, not one per entry.
    QVERIFY2(handed.size() <= pumps + 1, qPrintable(QString::number(handed.size())));
    QVERIFY2(states.size() <= 2 * (pumps + 1), qPrintable(QString::number(states.size())));
    // Fewer than 70 progress texts for 1000 entries, so progress is not reported for every entry.
    QVERIFY(rig.view.texts.size() < 70);
    QCOMPARE(rig.statuses().count(kOk), kEntries);

    // A stop pressed while the window is served ends the run at the next entry.
    rig.ctx.pump.onPump = [&] { rig.session.StopAnalysis = true; };
    const int before = rig.window.list.rowCount();
    // Cleared so the second run's hand-offs can be counted; AnalyseAll takes the already succeeded
    // entries again.
    rig.window.list.clear();
    QCOMPARE(before, kEntries);
    const int again = rig.analysis.AnalyseAll();
    // The stop comes at the first pump, so at most about one batch is handed before the run ends.
    QVERIFY2(again >= 1 && again <= 60, qPrintable(QString::number(again)));
    QCOMPARE(rig.window.list.rowCount(), again);
}

void TestAnalysis::chooser_data()
{
    // In mode 1 an entry with an empty folder gets the save folder without asking. In mode 0 the
    // chooser is shown once per run, and a cancel there ends the run with nothing analysed.
    QTest::addColumn<int>("promptSavePath");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("choosers");
    QTest::addColumn<int>("succeeded");
    QTest::newRow("chosen when adding") << 1 << true << 0 << 1;
    QTest::newRow("chosen now") << 0 << false << 1 << 1;
    QTest::newRow("chooser cancelled") << 0 << true << 1 << 0;
}

void TestAnalysis::chooser()
{
    QFETCH(int, promptSavePath);
    QFETCH(bool, cancel);
    QFETCH(int, choosers);
    QFETCH(int, succeeded);
    AnalysisRig rig;
    rig.ctx.shared.setPromptSavePath(qint16(promptSavePath));
    rig.ctx.shared.setSaveFolderCancelled(true); // an earlier cancel
    // The flag starts set, so in mode 1 the run must not take it as a cancel, while in mode 0 the
    // chooser's answer replaces it.
    rig.cancelChooser = cancel;
    // A starts failed with no folder, so its save folder must come from the chooser or the shared
    // setting.
    rig.add(u"A"_s, u"/content/94/1/1"_s, u"USA"_s, kFailed, QString());
    QCOMPARE(rig.analysis.AnalyseAll(), succeeded);
    QCOMPARE(rig.choosers, choosers);
    QCOMPARE(rig.statuses(), QStringList{succeeded ? kOk : kFailed}); // a cancel touches nothing
    QCOMPARE(rig.view.summary, u"本次分析成功：%1条"_s.arg(succeeded));
    // Even a cancelled run brings the window forward.
    QCOMPARE(rig.window.shown, 1);
    if (succeeded) {
        QCOMPARE(rig.window.list.at(0).folder, u"/tmp/chosen/"_s);
    }
}

void TestAnalysis::emptyListReportsNothing()
{
    // With no rows nothing is asked, even in mode 0; only the opening panel text shows, the panel
    // ends hidden and the summary reports 0.
    AnalysisRig rig;
    rig.ctx.shared.setPromptSavePath(0);
    QCOMPARE(rig.analysis.AnalyseAll(), 0);
    QCOMPARE(rig.choosers, 0);
    QCOMPARE(rig.view.texts, QStringList{u"正在分析,请稍候..."_s});
    QVERIFY(!rig.view.panelVisible);
    QCOMPARE(rig.view.summary, u"本次分析成功：0条"_s);
    QCOMPARE(rig.window.shown, 1);
}

void TestAnalysis::clearTitles_data()
{
    // Titles match as substrings, ignoring case: "bone" removes Bone Graft and Osteobone. Adjacent
    // matches such as BONE a and b bone must both go. An empty answer or a cancel, an optional
    // with no value, removes nothing.
    QTest::addColumn<bool>("containing");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QStringList>("kept");
    const QStringList three{u"Bone Graft"_s, u"Graft"_s, u"Osteobone"_s};
    QTest::newRow("contains") << true << three << std::optional<QString>(u"bone"_s)
                              << QStringList{u"Graft"_s};
    QTest::newRow("does not contain") << false << three << std::optional<QString>(u"bone"_s)
                                      << QStringList{u"Bone Graft"_s, u"Osteobone"_s};
    QTest::newRow("adjacent matches")
        << true << QStringList{u"Graft"_s, u"BONE a"_s, u"b bone"_s, u"Osteobone"_s, u"x"_s}
        << std::optional<QString>(u"Bone"_s) << QStringList{u"Graft"_s, u"x"_s};
    QTest::newRow("empty answer") << true << three << std::optional<QString>(QString()) << three;
    QTest::newRow("cancel") << false << three << std::optional<QString>() << three;
    QTest::newRow("empty list") << true << QStringList{} << std::optional<QString>(u"bone"_s)
                                << QStringList{};
}

void TestAnalysis::clearTitles()
{
    QFETCH(bool, containing);
    QFETCH(QStringList, titles);
    QFETCH(std::optional<QString>, answer);
    QFETCH(QStringList, kept);
    AnalysisRig rig;
    rig.addTitles(titles);
    // The queued answer is what the input prompt returns; an optional with no value is a cancel.
    rig.ctx.prompter.inputAnswers.enqueue(answer);
    const int removed =
        containing ? rig.commands.ClearTitleContains() : rig.commands.ClearTitleNotContains();
    QCOMPARE(rig.ctx.prompter.messages(), QStringList{u"请输入指定字符："_s});
    QCOMPARE(rig.titles(), kept);
    QCOMPARE(removed, titles.size() - kept.size());
    // The key lookup must follow the kept rows to their new positions after removal.
    for (int row = 0; row < kept.size(); ++row) {
        QCOMPARE(rig.session.articles().rowOfKey(rig.key(row)), row);
    }
}

void TestAnalysis::clearSelectedAndSucceeded()
{
    AnalysisRig rig;
    rig.addTitles({u"A"_s, u"B"_s, u"C"_s, u"D"_s});
    rig.session.articles().setAnalysisStatus(0, kOk);
    rig.session.articles().setAnalysisStatus(2, kFailed);
    rig.session.articles().setAnalysisStatus(3, kOk);
    // A and D are succeeded and go; keys then shift, so key(1) is C, which ClearSelected removes.
    // No message box may be shown.
    QCOMPARE(rig.commands.ClearSucceeded(), 2);
    QCOMPARE(rig.titles(), (QStringList{u"B"_s, u"C"_s}));
    QCOMPARE(rig.commands.ClearSelected({rig.key(1)}), 1);
    QCOMPARE(rig.titles(), QStringList{u"B"_s});
    QVERIFY(rig.ctx.prompter.boxes.isEmpty());
}

void TestAnalysis::clearAllAsksFirst()
{
    AnalysisRig rig;
    rig.addTitles({u"A"_s, u"B"_s});
    // The first question is answered no, so nothing is removed and 0 is returned; the second, yes,
    // clears both rows.
    rig.ctx.prompter.questionAnswers << false << true;
    QCOMPARE(rig.commands.ClearAll(), 0);
    QCOMPARE(rig.titles(), (QStringList{u"A"_s, u"B"_s}));
    QCOMPARE(rig.commands.ClearAll(), 2);
    QCOMPARE(rig.session.articles().count(), 0);
    QCOMPARE(rig.ctx.prompter.boxes.size(), 2);
    QCOMPARE(rig.ctx.prompter.boxes.at(0).text, u"您确定要清空辛辛苦苦搜索的列表数据吗？"_s);
    QCOMPARE(rig.ctx.prompter.boxes.at(0).icon, Prompter::Icon::Question);
}

void TestAnalysis::clearCommandsRefuseDuringAnalysis()
{
    AnalysisRig rig;
    rig.addTitles({u"bone"_s, u"B"_s});
    rig.session.articles().setAnalysisStatus(0, kOk);
    // A cleared StopAnalysis marks a run in progress. Each of the five clear commands must show
    // the critical refusal and remove nothing, and the title commands must refuse before asking
    // for text.
    rig.session.StopAnalysis = false;
    rig.commands.ClearSelected({rig.key(0), rig.key(1)});
    rig.commands.ClearSucceeded();
    rig.commands.ClearTitleContains();
    rig.commands.ClearTitleNotContains();
    rig.commands.ClearAll();
    QCOMPARE(rig.session.articles().count(), 2);
    QCOMPARE(rig.ctx.prompter.messages(), QStringList(5, u"正在分析，不能清除！"_s));
    for (const RecordingPrompter::Box& box : rig.ctx.prompter.boxes) {
        QCOMPARE(box.icon, Prompter::Icon::Critical);
    }
}

void TestAnalysis::exportWritesOneLinePerRow()
{
    AnalysisRig rig;
    rig.addTitles({u"Bone graft"_s, u"骨移植"_s, u"C"_s});
    rig.session.articles().setAnalysisStatus(0, kOk);
    rig.session.articles().setAnalysisStatus(2, kFailed);
    // Each row is written in UTF-8 as title, a dash, the bracketed kind and its status, ending in
    // CR LF. The three lines take 28, 21 and 25 bytes, 74 in all; 74/1024 is about 0.07, shown as
    // 0.1KB. The old 5000-byte file must leave no x bytes behind.
    const QString path = rig.ctx.path(u"export.txt"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x')); // replaced, not written over
    old.close();
    QVERIFY(rig.commands.exportTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected =
        u"Bone graft-【pdf】成功\r\n骨移植-【pdf】\r\nC-【pdf】分析失败\r\n"_s.toUtf8();
    QCOMPARE(file.readAll(), expected);
    QCOMPARE(rig.ctx.prompter.messages(), QStringList{u"保存文件完毕：0.1KB"_s});
    QCOMPARE(rig.ctx.prompter.boxes.at(0).icon, Prompter::Icon::Information);
}

void TestAnalysis::exportFailureSaysSo()
{
    AnalysisRig rig;
    rig.addTitles({u"A"_s});
    // Writing into a folder that does not exist must fail, show one critical box starting with the
    // error text, the path and a newline, and create no file.
    const QString path = rig.ctx.path(u"no/such/folder/export.txt"_s);
    QVERIFY(!rig.commands.exportTo(path));
    QCOMPARE(rig.ctx.prompter.boxes.size(), 1);
    QVERIFY2(rig.ctx.prompter.boxes.at(0).text.startsWith(u"无法保存文件："_s + path + u'\n'),
             qPrintable(rig.ctx.prompter.boxes.at(0).text));
    QCOMPARE(rig.ctx.prompter.boxes.at(0).icon, Prompter::Icon::Critical);
    QVERIFY(!QFileInfo::exists(path));
}

void TestAnalysis::savedMessage_data()
{
    // Size in KB is bytes/1024 with one decimal and group separators: 0 gives 0.0KB, 1536 gives
    // 1.5KB, and 1234*1024+512 gives 1,234.5KB.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << qint64(0) << u"保存文件完毕：0.0KB"_s;
    QTest::newRow("one and a half") << qint64(1536) << u"保存文件完毕：1.5KB"_s;
    QTest::newRow("thousands") << qint64(1234 * 1024 + 512) << u"保存文件完毕：1,234.5KB"_s;
}

void TestAnalysis::savedMessage()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, message);
    QCOMPARE(ArticleListCommands::savedMessage(bytes), message);
}

ZORV_CORE_TEST_MAIN(TestAnalysis)
#include "tst_analysis.moc"
