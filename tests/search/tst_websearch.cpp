/*
 * Runs the fWebSearch window end to end against the fixture site. It covers captions and menus,
 * size and splitter rules, adding pages, the add-all crawl, analysis handing rows to
 * DownloadSession, clearing, export and the other menu commands. WindowContext points the services
 * at the site, registers an fCover factory, and opens the window once the home page has loaded.
 * AnalysisWindow adds the seven parsed articles of an issue page and counts hand-offs. Tests drive
 * modal dialogs and popups by polling with a 10 ms QTimer, and act mid-run through the pump's
 * onPump hook.
 */
#include "BrowserFixture.h"
#include "FindChild.h"
#include "MenuChoice.h"
#include "TestContext.h"
#include "TestMain.h"
#include "app/SettingKeys.h"
#include "cache/BrowserDiskCache.h"
#include "cache/fIEcache.h"
#include "download/DownloadList.h"
#include "download/DownloadSession.h"
#include "files/fSeleFileSavePath.h"
#include "search/ArticleList.h"
#include "search/SearchLayout.h"
#include "search/SearchSession.h"
#include "search/fWebSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeView>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// A test context whose pump waits for real events, with the sample site as the journal.
struct WindowContext {
    // ui is built in the initializer list before the body replaces services.config. Both config
    // bases are the fixture site, which is why the menu tests expect shell calls under the site's
    // base.
    explicit WindowContext(BrowserFixture& fixture)
        : ui{services, ctx.forms, fixture.profile.get(), nullptr}
    {
        services.config = AppConfig::forBases(fixture.site.base(), fixture.site.base());
        // Each fCover widget the window asks for is kept in covers so the destructor can delete
        // it.
        ctx.forms.registerForm(u"fCover"_s, [this] {
            auto* cover = new QWidget;
            cover->setObjectName(u"fCover"_s);
            covers.append(cover);
            return cover;
        });
    }
    ~WindowContext()
    {
        // Deleting through a null QPointer does nothing, so a window that already destroyed itself
        // after close is fine here.
        delete window.data();
        qDeleteAll(covers);
    }

    // The search window, shown, with the home page loaded.
    fWebSearch* open()
    {
        window = new fWebSearch(ui, downloads);
        window->show();
        // Waits for the home page title with no load in progress. If that never happens, open
        // returns nullptr and callers fail at QVERIFY(w).
        const bool home = waitUntil([this] {
            return window->browser().title() == u"Journal of Sample Studies"_s
                && !window->browser().isBusy();
        });
        return home ? window.data() : nullptr;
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
    UiServices ui;
    QNetworkAccessManager network;
    DownloadSession downloads{services, network};
    // A QPointer lets tests see the window turn null once it deletes itself after closing.
    QPointer<fWebSearch> window;
    QList<QWidget*> covers;
};

// The search window with the issue listing's seven articles in its list and the download
// session to hand them to.
struct AnalysisWindow {
    explicit AnalysisWindow(BrowserFixture& fixture)
        : c(fixture)
    {
        // Stores prompting as "1" in the settings before the window opens, so the window reads it
        // when it loads.
        c.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"1"_s);
        // The connection's context is the download session, so the counter stops when that session
        // goes.
        QObject::connect(&c.downloads, &DownloadSession::handedOff, &c.downloads,
                         [this] { ++handOffs; });
    }
    // Returns false if the home page never settles, the issue page fails to load, or parsing does
    // not yield exactly 7 articles. The folder is passed to parseShownPage directly.
    bool open(BrowserFixture& fixture)
    {
        w = c.open();
        if (!w || !loadPage(w->browser(), fixture.url(u"/issue/94/1"_s))) {
            return false;
        }
        w->session().parseShownPage(u"/tmp/books/"_s);
        return w->session().articles().count() == 7;
    }
    // Lists each entry's analysisStatus in list order; rows not yet analysed give an empty string.
    QStringList statuses()
    {
        QStringList found;
        for (const ArticleEntry& entry : w->session().articles().entries()) {
            found << entry.analysisStatus;
        }
        return found;
    }

    // The rows handed over.
    DownloadList& handed() { return c.downloads.list(); }

    WindowContext c;
    int handOffs = 0;
    fWebSearch* w = nullptr;
};

// Writes separators as "-", so expected menu lists can show where they fall.
QStringList entryCaptions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* action : menu->actions()) {
        captions << (action->isSeparator() ? u"-"_s : action->text());
    }
    return captions;
}

// Closes every modal dialog as soon as it shows and remembers its name.
class ModalCloser {
public:
    // A modal QDialog runs its own event loop, and the 10 ms timer still fires inside it. Each
    // poll rejects whatever modal QDialog is active and records its objectName. Modal widgets that
    // are not QDialogs are left alone.
    ModalCloser()
    {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                names << modal->objectName();
                modal->reject();
            }
        });
        m_poll.start(10);
    }
    QStringList names;

private:
    QTimer m_poll;
};

// Builds a mouse event with both local and global positions and sends it synchronously, so the
// widget has handled it before the call returns.
void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
               const QPoint& local)
{
    QMouseEvent event(type, QPointF(local), widget->mapToGlobal(QPointF(local)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Drags the splitter bar by dy pixels and lets it go.
void dragSplitter(QWidget* bar, int dy)
{
    // The grab point is the bar's centre, which keeps the press on the bar whatever its size.
    const QPoint grab(bar->width() / 2, bar->height() / 2);
    sendMouse(bar, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, grab);
    sendMouse(bar, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grab + QPoint(0, dy));
    // The release is sent at the grab point. The tests show the bar keeps the moved position, so
    // only the move event decides where it lands.
    sendMouse(bar, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, grab);
}

// Returns the share of grabbed pixels that are strongly red (red above 200, green and blue below
// 60), from 0 to 1. For example, 1800 such pixels in a 100 by 30 grab give 0.6.
double redShare(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    }
    return double(red) / (image.width() * image.height());
}

} // namespace

class TestWebSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void controlsMenusAndCaptions();
    void loadReadsTheSettingAndOpensTheHomePage();
    void minimumSizeSnapsBack();
    void splitterSnapsBackOutsideItsRange();
    void panelsFollowTheSplitter();
    void addThisPageCountsTheRows();
    void addThisPageShowsTheChooserWhenSet();
    void addAllShowsItsRunningStateAndStops();
    void closingWhileAddingAllEndsTheCrawlFirst();
    void rightClickOpensTheClearMenuOnAnEmptyList();
    void analyseWithoutSelectionTakesEveryRow();
    void analyseWithSelectionOpensTheMenu();
    void stopEndsTheAnalysisAfterTheRow();
    void closingWhileAnalysingEndsTheRunFirst();
    void clearMenuEntriesReachTheirCommands();
    void exportThroughTheSaveDialog();
    void openGivenUrl_data();
    void openGivenUrl();
    void menusOpenTheirWindowsAndPages_data();
    void menusOpenTheirWindowsAndPages();
    void cacheMenusReachTheViewer();
    void closeStopsItsLoopsAndSaysSo();

private:
    // One fixture serves every test in the class; it is built in initTestCase and released in
    // cleanupTestCase.
    std::unique_ptr<BrowserFixture> m_fixture;
};

void TestWebSearch::initTestCase() { m_fixture = std::make_unique<BrowserFixture>(); }

void TestWebSearch::cleanupTestCase() { m_fixture.reset(); }

// Checks the window's static face: the title, the button captions found by object name, the
// labels, the panels, accessible names, the list headers and the menu bar.
void TestWebSearch::controlsMenusAndCaptions()
{
    WindowContext c(*m_fixture);
    fWebSearch* w = c.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"ZORV数据检索分析-Qelvo软件"_s);
    const QList<std::pair<QString, QString>> captions = {
        {u"Command9"_s, u"加入本页到列表"_s}, {u"Command4"_s, u"加入全部到列表"_s},
        {u"Command2"_s, u"分析下载"_s},       {u"Command7"_s, u"导出数据..."_s},
        {u"Command5"_s, u"停止"_s},
    };
    for (const auto& [name, caption] : captions) {
        auto* button = w->findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->text(), caption);
    }
    QCOMPARE(w->findChild<QLabel*>(u"Label2"_s)->text(), u"待下载列表："_s);
    QCOMPARE(w->findChild<QLabel*>(u"Label1"_s)->text(), u"0"_s);
    QCOMPARE(w->findChild<QLabel*>(u"Label11"_s)->text(), u"正在分析，请稍候..."_s);
    for (const QString& name : {u"PicPanWeb"_s, u"PicBar"_s, u"PicPanList"_s}) {
        QVERIFY2(w->findChild<QWidget*>(name), qPrintable(name));
    }
    // The progress panel starts hidden; it shows only while an analysis runs.
    QVERIFY(w->findChild<QWidget*>(u"PicPanPrograss"_s)->isHidden());
    for (const QString& name : {u"WebBrowser1"_s, u"ListView1"_s}) {
        QWidget* control = w->findChild<QWidget*>(name);
        QVERIFY2(control && !control->accessibleName().isEmpty(), qPrintable(name));
    }
    auto* list = w->findChild<QTreeView*>(u"ListView1"_s);
    QStringList headers;
    for (int i = 0; i < list->model()->columnCount(); ++i) {
        headers << list->model()->headerData(i, Qt::Horizontal).toString();
    }
    QCOMPARE(headers,
             (QStringList{u"标题"_s, u"文件类型"_s, u"分析状态"_s, u"保存路径"_s, u"TYPE"_s}));
    // No edit triggers means titles cannot be edited in place by clicking or typing.
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(w->statusPanel(1)->text(), u"Qelvo软件"_s);

    QStringList topLevel;
    for (const QAction* action : w->menuBar()->actions()) {
        topLevel << action->text() + (action->isVisible() ? QString() : u" (hidden)"_s);
    }
    // The 加入 menu is hidden in the menu bar yet still holds the four analysis choices; the analyse
    // button pops it up when rows are selected.
    QCOMPARE(topLevel,
             (QStringList{u"加入 (hidden)"_s, u"浏览(&B)"_s, u"清除(&C)"_s, u"工具(&T)"_s,
                          u"帮助(&H)"_s}));
    const QList<std::pair<QString, QStringList>> entries = {
        {u"menu加入"_s, {u"分析未分析项"_s, u"分析失败项"_s, u"分析选中项"_s, u"分析全部"_s}},
        {u"menu浏览"_s,
         {u"打开ZORV首页"_s, u"打开指定网址..."_s, u"-"_s, u"后退"_s, u"前进"_s, u"-"_s,
          u"关闭本窗口"_s}},
        {u"menu清除"_s,
         {u"清除选中项"_s, u"清除分析成功项"_s, u"清除标题含指定字符项"_s,
          u"清除标题不含指定字符项"_s, u"清空全部"_s}},
        {u"menu工具"_s,
         {u"设置"_s, u"打开下载窗口"_s, u"-"_s, u"查看IE浏览器缓存"_s, u"清空IE浏览器缓存"_s}},
        {u"menu帮助"_s,
         {u"关于(&A)"_s, u"-"_s, u"作者网站－Qelvo软件"_s, u"最新版本"_s, u"软件定制"_s,
          u"给软件作者建议"_s}},
    };
    for (const auto& [name, expected] : entries) {
        auto* menu = w->findChild<QMenu*>(name);
        QVERIFY2(menu, qPrintable(name));
        QCOMPARE(entryCaptions(menu), expected);
    }
    // Actions are named "menu" followed by their caption, which the choose() and child() calls in
    // later tests rely on.
    QVERIFY(w->findChild<QAction*>(u"menu清除标题不含指定字符项"_s));
    QVERIFY(w->findChild<QAction*>(u"menu给软件作者建议"_s));
}

void TestWebSearch::loadReadsTheSettingAndOpensTheHomePage()
{
    WindowContext c(*m_fixture);
    // The stored setting "0" must override the in-memory value 1 once the window loads, as checked
    // at PromptSavePath below.
    c.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"0"_s);
    c.ctx.shared.setPromptSavePath(1);
    // The stored home page wins over the configured one.
    c.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::homePage(),
                       m_fixture->url(u"/"_s));
    c.services.config.journalHomePage = m_fixture->url(u"/nowhere"_s);
    fWebSearch* w = c.open();
    QVERIFY(w);
    QCOMPARE(c.ctx.shared.PromptSavePath(), 0);
    QVERIFY(w->browser().isSilent());
    // StopAnalysis starts set, so no analysis counts as running until one is started.
    QVERIFY(w->session().StopAnalysis);
    QVERIFY(child<QStatusBar>(w, u"StatusBar1"_s)->isVisible());
    QCOMPARE(w->browser().locationUrl(), m_fixture->url(u"/"_s));
}

void TestWebSearch::minimumSizeSnapsBack()
{
    WindowContext c(*m_fixture);
    fWebSearch* w = c.open();
    QVERIFY(w);
    // The minimum size is 9000 by 5000 twips, converted for this window. At 15 twips per pixel,
    // the width snaps back to 600 pixels.
    const Twips twips(*w);
    w->resize(200, 100);
    QCOMPARE(w->width(), twips.toPixelsX(9000));
    QCOMPARE(w->height(), twips.toPixelsY(5000));
}

void TestWebSearch::splitterSnapsBackOutsideItsRange()
{
    WindowContext c(*m_fixture);
    fWebSearch* w = c.open();
    QVERIFY(w);
    const Twips twips(*w);
    auto* bar = child<QWidget>(w, u"PicBar"_s);
    // Four fifths is computed in twips from the frame height and converted back to pixels. For
    // example, a 600 pixel frame at 15 twips per pixel is 9000 twips, then 7200, then 480 pixels.
    const int fourFifths = twips.toPixelsY(twips.fromPixelsY(w->frameGeometry().height()) * 4 / 5);
    // The first layout leaves the list room for eight rows under the status bar.
    auto* list = child<QTreeView>(w, u"ListView1"_s);
    // A list row is counted as at least 13 pixels, or the font height plus one if that is larger.
    const int row = qMax(13, QFontMetrics(list->font()).height() + 1);
    // The list is measured only after the status bar shows, since its height is meant to leave
    // room below the list for it.
    QTRY_VERIFY(child<QStatusBar>(w, u"StatusBar1"_s)->isVisible());
    QVERIFY2(list->viewport()->height() >= 8 * row,
             qPrintable(u"%1 < 8 x %2"_s.arg(list->viewport()->height()).arg(row)));
    QVERIFY(bar->y() < fourFifths);

    const int opening = bar->y();
    dragSplitter(bar, -opening / 2); // further up: it stays
    const int middle = bar->y();
    // A tolerance of 2 pixels covers rounding. For example, with the bar opening at 400, a drag of
    // -200 leaves it near 200, and the web panel's height equals the bar's new top.
    QVERIFY(qAbs(middle - (opening - opening / 2)) <= 2);
    QCOMPARE(child<QWidget>(w, u"PicPanWeb"_s)->height(), middle);

    // Into the status bar: back to four fifths of the height.
    const int statusBarTop = child<QStatusBar>(w, u"StatusBar1"_s)->mapTo(w, QPoint(0, 0)).y();
    dragSplitter(bar, statusBarTop - w->centralWidget()->y() - middle + 5);
    QCOMPARE(bar->y(), fourFifths);
    // Dragging 20 pixels above the top is outside the range too, so the bar snaps back to four
    // fifths.
    dragSplitter(bar, -bar->y() - 20); // above the web panel
    QCOMPARE(bar->y(), fourFifths);
}

void TestWebSearch::panelsFollowTheSplitter()
{
    WindowContext c(*m_fixture);
    fWebSearch* w = c.open();
    QVERIFY(w);
    auto* webPanel = child<QWidget>(w, u"PicPanWeb"_s);
    auto* listPanel = child<QWidget>(w, u"PicPanList"_s);
    auto* splitter = child<QWidget>(w, u"PicBar"_s);
    // A fixed window size and a 200 pixel drag give a known layout for checking how the panels
    // stack around the bar.
    w->resize(1100, 800);
    dragSplitter(splitter, -200);
    const Twips twips(*w);
    const QRect bar = splitter->geometry();
    const QRect list = child<QTreeView>(w, u"ListView1"_s)->geometry();
    QCOMPARE(webPanel->geometry().top(), 0);
    QCOMPARE(webPanel->geometry().bottom() + 1, bar.top());
    QCOMPARE(listPanel->geometry().top(), bar.bottom() + 1);
    QCOMPARE(listPanel->x(), bar.x());
    QCOMPARE(listPanel->width(), bar.width());
    // The bar is the frame width less 300 twips. A 1100 pixel frame at 15 twips per pixel is 16500
    // twips, less 300 gives 16200, which is 1080 pixels.
    QCOMPARE(bar.width(), twips.toPixelsX(twips.fromPixelsX(w->frameGeometry().width()) - 300));
    QVERIFY(listPanel->geometry().bottom() < w->centralWidget()->height());
    // The list sits inside its panel with 50 twips spare on the right and at the bottom.
    QCOMPARE(list.right() + 1, listPanel->width() - twips.toPixelsX(50));
    QCOMPARE(list.bottom() + 1, listPanel->height() - twips.toPixelsY(50));
    const int browserWidth = child<QWidget>(w, u"WebBrowser1"_s)->width();
    // The browser is 20 twips narrower than its panel, allowing one pixel of rounding.
    QVERIFY(qAbs(browserWidth - (webPanel->width() - twips.toPixelsX(20))) <= 1);
}

void TestWebSearch::addThisPageCountsTheRows()
{
    WindowContext c(*m_fixture);
    c.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"0"_s);
    fWebSearch* w = c.open();
    QVERIFY(w);
    auto* addPage = child<QPushButton>(w, u"Command9"_s);
    auto* count = child<QLabel>(w, u"Label1"_s);
    auto* list = child<QTreeView>(w, u"ListView1"_s);
    QVERIFY(loadPage(w->browser(), m_fixture->url(u"/issue/94/1"_s)));
    // Label1 shows the number of rows in the list. The issue page adds 7, adding it again finds
    // only duplicates, and the table of contents then adds 4 more, giving 11.
    addPage->click();
    QCOMPARE(count->text(), u"7"_s);
    addPage->click(); // the same page again adds nothing
    QCOMPARE(count->text(), u"7"_s);
    QVERIFY(loadPage(w->browser(), m_fixture->url(u"/toc/93/4"_s)));
    addPage->click();
    QCOMPARE(count->text(), u"11"_s); // the rows in the list, not the rows just found
    const QHeaderView* header = list->header();
    // The title column is at least as wide as its contents need.
    QVERIFY(header->sectionSize(0) >= static_cast<QAbstractItemView*>(list)->sizeHintForColumn(0));
    list->edit(list->model()->index(0, 0)); // titles are not edited in place
    QVERIFY(list->findChildren<QLineEdit*>().isEmpty());
}

void TestWebSearch::addThisPageShowsTheChooserWhenSet()
{
    WindowContext c(*m_fixture);
    c.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"1"_s);
    fWebSearch* w = c.open();
    QVERIFY(w);
    QVERIFY(loadPage(w->browser(), m_fixture->url(u"/issue/94/1"_s)));
    const QString folder = c.ctx.path(u"papers"_s);
    int shown = 0;
    QTimer poll;
    // The poll finds the folder chooser once it goes modal, types the folder into Combo1 and
    // presses Command2. Each entry then gets that folder with a trailing slash.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto* chooser = qobject_cast<fSeleFileSavePath*>(QApplication::activeModalWidget())) {
            ++shown;
            child<QComboBox>(chooser, u"Combo1"_s)->setEditText(folder);
            child<QPushButton>(chooser, u"Command2"_s)->click();
        }
    });
    poll.start(10);
    child<QPushButton>(w, u"Command9"_s)->click();
    QCOMPARE(shown, 1);
    QCOMPARE(w->session().articles().count(), 7);
    QCOMPARE(w->session().articles().entry(0).saveFolder, folder + u'/');
}

void TestWebSearch::addAllShowsItsRunningStateAndStops()
{
    WindowContext c(*m_fixture);
    c.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"0"_s);
    fWebSearch* w = c.open();
    QVERIFY(w);
    QVERIFY(loadPage(w->browser(), m_fixture->url(u"/search/stall"_s)));
    // With the clock frozen, the stalled next page never times out, so the crawl is still waiting
    // when onPump acts.
    c.pump.advance = [] { return false; };
    auto* addAll = child<QPushButton>(w, u"Command4"_s);
    QString runningCaption;
    double runningRed = 0;
    c.pump.onPump = [&] {
        // While the next page loads, the button reads as a stop button and is mostly red. That is
        // recorded before the second click stops the crawl.
        if (runningCaption.isEmpty() && w->browser().isBusy()) {
            runningCaption = addAll->text();
            runningRed = redShare(addAll);
            addAll->click(); // stop while the next page loads
        }
    };
    addAll->click();
    QCOMPARE(runningCaption, u"停止加入全部"_s);
    QVERIFY2(runningRed > 0.5, qPrintable(QString::number(runningRed)));
    QCOMPARE(addAll->text(), u"加入全部到列表"_s);
    // After stopping, the caption returns and under 5% of the button is red. The count stays at
    // the first page's 3 rows.
    QVERIFY(redShare(addAll) < 0.05);
    QCOMPARE(child<QLabel>(w, u"Label1"_s)->text(), u"3"_s);
}

void TestWebSearch::closingWhileAddingAllEndsTheCrawlFirst()
{
    WindowContext c(*m_fixture);
    c.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"0"_s);
    fWebSearch* w = c.open();
    QVERIFY(w);
    QVERIFY(loadPage(w->browser(), m_fixture->url(u"/search/stall"_s)));
    c.pump.advance = [] { return false; };
    auto* count = child<QLabel>(w, u"Label1"_s);
    bool closed = false;
    // Closing from inside the pump happens while the crawl's loop is still running in the window.
    c.pump.onPump = [&] {
        if (!closed && w->browser().isBusy()) {
            closed = true;
            w->close(); // while the crawl waits for the next page
        }
    };
    child<QPushButton>(w, u"Command4"_s)->click();
    QVERIFY(closed);
    QVERIFY(c.window); // the window outlives the loop that runs in it
    QVERIFY(!IsFormLoaded(u"fWebSearch"_s));
    QCOMPARE(count->text(), u"3"_s);
    // The window is deleted only after that loop has ended, so the test waits for the QPointer to
    // clear.
    ZORV_WAIT(c.window.isNull());
}

void TestWebSearch::rightClickOpensTheClearMenuOnAnEmptyList()
{
    WindowContext c(*m_fixture);
    fWebSearch* w = c.open();
    QVERIFY(w);
    auto* list = child<QTreeView>(w, u"ListView1"_s);
    QCOMPARE(list->model()->rowCount(), 0);
    // The press goes to the viewport, where the list takes mouse input; an empty list still opens
    // the clear menu.
    sendMouse(list->viewport(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton,
              QPoint(20, 20));
    auto* clearMenu = child<QMenu>(w, u"menu清除"_s);
    QVERIFY(clearMenu->isVisible());
    // The popup is closed so it does not stay open into the next test.
    clearMenu->close();
}

void TestWebSearch::analyseWithoutSelectionTakesEveryRow()
{
    AnalysisWindow a(*m_fixture);
    a.c.ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::promptSavePath(), u"1"_s);
    // The window is opened without AnalysisWindow::open, so the list is still empty for the first
    // click.
    a.w = a.c.open();
    QVERIFY(a.w);
    fWebSearch* w = a.w;
    auto* analyse = child<QPushButton>(w, u"Command2"_s);
    auto* progressPanel = child<QWidget>(w, u"PicPanPrograss"_s);
    // On an empty list the analyse click only shows a message: the button stays enabled and
    // nothing is handed off.
    analyse->click();
    QCOMPARE(a.c.ctx.prompter.messages(), QStringList{u"列表没有数据哦！"_s});
    QVERIFY(analyse->isEnabled());
    QCOMPARE(a.handOffs, 0);

    QVERIFY(loadPage(w->browser(), m_fixture->url(u"/issue/94/1"_s)));
    w->session().parseShownPage(u"/tmp/books/"_s);
    QCOMPARE(w->session().articles().count(), 7);
    QSignalSpy menuShown(child<QMenu>(w, u"menu加入"_s), &QMenu::aboutToShow);
    auto* progress = child<QLabel>(w, u"Label11"_s);
    QStringList seen;
    bool buttonEnabled = false;
    // Progress is sampled on each pump while the panel shows, and the test records whether the
    // button was ever enabled during the run.
    a.c.pump.onPump = [&] {
        if (progressPanel->isVisible()) {
            seen << progress->text();
            buttonEnabled = buttonEnabled || analyse->isEnabled();
        }
    };
    analyse->click();
    a.c.pump.onPump = nullptr;
    // With no rows selected, the 加入 menu is not shown and the run takes all rows.
    QCOMPARE(menuShown.count(), 0);
    QVERIFY(!buttonEnabled);
    QVERIFY(analyse->isEnabled());
    // Eight texts are seen: the opening wait message, then one "n/7" line with the row's title for
    // each of the 7 rows.
    QCOMPARE(seen.size(), 8);
    QCOMPARE(seen.first(), u"正在分析,请稍候..."_s);
    const ArticleList& list = w->session().articles();
    for (int row = 0; row < 7; ++row) {
        QCOMPARE(seen.at(row + 1),
                 u"正在分析第%1/7条记录：%2"_s.arg(row + 1).arg(list.entry(row).title));
    }
    QCOMPARE(a.statuses(), QStringList(7, u"成功"_s));
    QVERIFY(progressPanel->isHidden());
    QCOMPARE(w->statusPanel(3)->text(), u"本次分析成功：7条"_s);
    QCOMPARE(a.handed().rowCount(), 7);
    // Each hand-off key is the entry's key with ".full.pdf" appended.
    QCOMPARE(a.handed().at(0).key, list.entry(0).key + u".full.pdf"_s);
    QCOMPARE(a.handOffs, 1); // the program brings the download window forward
}

void TestWebSearch::analyseWithSelectionOpensTheMenu()
{
    AnalysisWindow a(*m_fixture);
    QVERIFY(a.open(*m_fixture));
    fWebSearch* w = a.w;
    auto* list = child<QTreeView>(w, u"ListView1"_s);
    auto* analyse = child<QPushButton>(w, u"Command2"_s);
    auto* analyseMenu = child<QMenu>(w, u"menu加入"_s);
    QItemSelectionModel* selection = list->selectionModel();
    // Selecting rows 1 and 3 makes the analyse button pop up the 加入 menu instead of starting at
    // once.
    for (int row : {1, 3}) {
        selection->select(list->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::optional<QPoint> menuAt;
    bool buttonEnabled = true;
    QTimer poll;
    // The poll waits until the active popup is the 加入 menu. It then stops itself, records where
    // the menu sits and whether the button is enabled, and clicks the entry for the selected rows.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu != analyseMenu || !menu->isVisible()) {
            return;
        }
        poll.stop();
        menuAt = menu->pos();
        buttonEnabled = analyse->isEnabled();
        QAction* selected = child<QAction>(menu, u"menu分析选中项"_s);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(selected).center());
    });
    poll.start(10);
    analyse->click();
    QVERIFY(menuAt);
    // The menu opens near the mouse, within 40 pixels as a Manhattan distance.
    QVERIFY((*menuAt - QCursor::pos()).manhattanLength() < 40); // at the mouse
    QVERIFY(!buttonEnabled);
    // Only the two selected rows are analysed and handed off; the rest keep an empty status.
    QCOMPARE(
        a.statuses(),
        (QStringList{QString(), u"成功"_s, QString(), u"成功"_s, QString(), QString(), QString()}));
    QCOMPARE(a.handed().rowCount(), 2);
}

void TestWebSearch::stopEndsTheAnalysisAfterTheRow()
{
    AnalysisWindow a(*m_fixture);
    QVERIFY(a.open(*m_fixture));
    fWebSearch* w = a.w;
    auto* stop = child<QPushButton>(w, u"Command5"_s);
    // Stop is pressed once two rows have been handed over. The run finishes no further rows, so
    // two show success and five stay empty.
    a.c.pump.onPump = [&] {
        if (a.handed().rowCount() == 2) {
            stop->click();
        }
    };
    choose(child<QAction>(w, u"menu分析全部"_s));
    QCOMPARE(
        a.statuses(),
        (QStringList{u"成功"_s, u"成功"_s, QString(), QString(), QString(), QString(), QString()}));
    QCOMPARE(w->statusPanel(3)->text(), u"本次分析成功：2条"_s);
    // After the stop, StopAnalysis is set again, as it is before any run.
    QVERIFY(w->session().StopAnalysis);
}

void TestWebSearch::closingWhileAnalysingEndsTheRunFirst()
{
    AnalysisWindow a(*m_fixture);
    QVERIFY(a.open(*m_fixture));
    fWebSearch* w = a.w;
    bool closed = false;
    a.c.pump.onPump = [&] {
        // The window is closed after the first hand-off, while the analysis loop is still running
        // in it. Only that first row ends up analysed.
        if (!closed && a.handed().rowCount() == 1) {
            closed = true;
            w->close();
        }
    };
    child<QPushButton>(w, u"Command2"_s)->click();
    QVERIFY(closed);
    QVERIFY(a.c.window); // the window outlives the loop that runs in it
    QVERIFY(!IsFormLoaded(u"fWebSearch"_s));
    QCOMPARE(
        a.statuses(),
        (QStringList{u"成功"_s, QString(), QString(), QString(), QString(), QString(), QString()}));
    ZORV_WAIT(a.c.window.isNull());
}

void TestWebSearch::clearMenuEntriesReachTheirCommands()
{
    AnalysisWindow a(*m_fixture);
    QVERIFY(a.open(*m_fixture));
    fWebSearch* w = a.w;
    RecordingPrompter& prompter = a.c.ctx.prompter;
    const ArticleList& list = w->session().articles();
    auto* view = child<QTreeView>(w, u"ListView1"_s);
    auto* count = child<QLabel>(w, u"Label1"_s);
    // Each clear command is reached through its action's object name, as the menus would reach it.
    const auto trigger = [w](const QString& entry) { choose(child<QAction>(w, entry)); };
    view->selectionModel()->select(view->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    trigger(u"menu清除选中项"_s);
    QCOMPARE(count->text(), u"6"_s);
    // Row 0 is marked successful by hand, so clearing successful rows removes exactly one, taking
    // the count from 6 to 5.
    w->session().articles().setAnalysisStatus(0, u"成功"_s);
    trigger(u"menu清除分析成功项"_s);
    QCOMPARE(count->text(), u"5"_s);
    const QString title = list.entry(0).title;
    // The answer is the first title in capitals. The title being gone afterwards shows the match
    // ignores case.
    prompter.inputAnswers << std::optional<QString>(title.toUpper());
    trigger(u"menu清除标题含指定字符项"_s);
    QVERIFY(!list.contains(title));
    prompter.inputAnswers << std::optional<QString>(u"("_s);
    trigger(u"menu清除标题不含指定字符项"_s); // every title has one
    const int rows = list.count();
    // The earlier title match may remove more than one row, so any count from 1 to 4 is accepted,
    // as long as Label1 shows it.
    QVERIFY(rows >= 1 && rows < 5);
    QCOMPARE(count->text(), QString::number(rows));
    // The first 清空全部 is declined and leaves the rows; the second is confirmed and empties the
    // list.
    prompter.questionAnswers << false << true;
    trigger(u"menu清空全部"_s);
    QCOMPARE(list.count(), rows);
    trigger(u"menu清空全部"_s);
    QCOMPARE(count->text(), u"0"_s);
    // Updates on the list are enabled again after the clear.
    QVERIFY(view->updatesEnabled());
}

void TestWebSearch::exportThroughTheSaveDialog()
{
    AnalysisWindow a(*m_fixture);
    QVERIFY(a.open(*m_fixture));
    fWebSearch* w = a.w;
    const QString path = a.c.ctx.path(u"articles"_s);
    QString suffix;
    QStringList filters;
    QTimer poll;
    // On its first sighting of the file dialog, the poll records the suffix and filters, sets the
    // file name and accepts.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            return;
        }
        if (!suffix.isEmpty()) {
            dialog->reject(); // still open after the name was given: the test fails below
            return;
        }
        suffix = dialog->defaultSuffix();
        filters = dialog->nameFilters();
        dialog->selectFile(path);
        // With the name box focused, selectFile leaves the box alone: type the name in.
        if (auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)) {
            name->setText(QFileInfo(path).fileName());
        }
        static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
    });
    poll.start(10);
    child<QPushButton>(w, u"Command7"_s)->click();
    QCOMPARE(suffix, u"txt"_s);
    QCOMPARE(filters, QStringList{u"*.txt (*.txt)"_s});
    // The saved file gets the .txt suffix. Splitting on newlines gives 8 pieces for the 7 rows,
    // and each line ends in a carriage return.
    QFile file(path + u".txt"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 8);
    QVERIFY(lines.first().endsWith(u"-【pdf】\r"_s.toUtf8())); // not analysed yet
    QCOMPARE(a.c.ctx.prompter.messages().size(), 1);
    QVERIFY(a.c.ctx.prompter.messages().first().startsWith(u"保存文件完毕："_s));
}

void TestWebSearch::openGivenUrl_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<bool>("navigates");
    // The address is trimmed before navigating, while a blank answer and a cancelled prompt (no
    // value) leave the home page.
    QTest::newRow("address") << std::optional<QString>(u"  <site>/toc/93/4 "_s) << true;
    QTest::newRow("blank answer") << std::optional<QString>(u"   "_s) << false;
    QTest::newRow("cancel") << std::optional<QString>() << false;
}

void TestWebSearch::openGivenUrl()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(bool, navigates);
    WindowContext c(*m_fixture);
    fWebSearch* w = c.open();
    QVERIFY(w);
    if (answer) {
        // The site's address is known only at run time, so the placeholder is filled in here.
        answer->replace(u"<site>"_s, m_fixture->site.base());
    }
    c.ctx.prompter.inputAnswers.enqueue(answer);
    choose(child<QAction>(w, u"menu打开指定网址"_s));
    QCOMPARE(c.ctx.prompter.messages(), QStringList{u"请输入需要打开的网址："_s});
    if (navigates) {
        ZORV_WAIT(w->browser().locationUrl() == m_fixture->url(u"/toc/93/4"_s));
    } else {
        QCOMPARE(w->browser().locationUrl(), m_fixture->url(u"/"_s));
    }
}

void TestWebSearch::menusOpenTheirWindowsAndPages_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("modal"); // the dialog it opens, or none
    QTest::addColumn<QString>("shellCall"); // what it asks of the desktop, or none
    // Each row gives the action name, then either the modal dialog's name or the start of the
    // desktop call it makes.
    QTest::newRow("设置") << u"menu设置"_s << u"fOption"_s << QString();
    QTest::newRow("关于") << u"menu关于"_s << u"frmAbout"_s << QString();
    QTest::newRow("作者网站") << u"menu作者网站"_s << QString()
                              << u"openUrlInNewBrowserWindow <maker>/maker/"_s;
    QTest::newRow("最新版本") << u"menu最新版本"_s << QString()
                              << u"openUrl <maker>/maker/download.html"_s;
    QTest::newRow("软件定制") << u"menu软件定制"_s << QString()
                              << u"openUrlInNewBrowserWindow <maker>/maker/custom.html"_s;
    QTest::newRow("给软件作者建议") << u"menu给软件作者建议"_s << QString() << u"openUrl mailto:"_s;
}

void TestWebSearch::menusOpenTheirWindowsAndPages()
{
    QFETCH(QString, entry);
    QFETCH(QString, modal);
    QFETCH(QString, shellCall);
    WindowContext c(*m_fixture);
    fWebSearch* w = c.open();
    QVERIFY(w);
    // The closer rejects any dialog the entry opens, so choose() returns and the dialog's name can
    // be checked.
    ModalCloser closer;
    choose(w->findChild<QAction*>(entry));
    if (!modal.isEmpty()) {
        QCOMPARE(closer.names, QStringList{modal});
        QVERIFY(c.ctx.shell.calls.isEmpty());
    } else {
        QVERIFY(closer.names.isEmpty());
        QCOMPARE(c.ctx.shell.calls.size(), 1);
        // Calls are compared by prefix, so anything the call adds after the expected text does not
        // matter.
        const QString expected = shellCall.replace(u"<maker>"_s, m_fixture->site.base());
        QVERIFY2(c.ctx.shell.calls.first().startsWith(expected),
                 qPrintable(c.ctx.shell.calls.first()));
    }
}

void TestWebSearch::cacheMenusReachTheViewer()
{
    WindowContext c(*m_fixture);
    QTemporaryDir cacheDir;
    // The cache viewer is registered with a store and locations in a temporary folder, so the form
    // can build it when either cache menu asks.
    BrowserDiskCache store(m_fixture->profile->cacheFolder(), cacheDir.filePath(u"files"_s));
    const CacheLocations locations{cacheDir.filePath(u"home"_s), m_fixture->profile->cacheFolder()};
    c.ctx.forms.registerForm(u"fIEcache"_s, [&] { return new fIEcache(c.ui, store, locations); });
    fWebSearch* w = c.open();
    QVERIFY(w);
    {
        ModalCloser closer;
        choose(w->findChild<QAction*>(u"menu查看IE浏览器缓存"_s));
        QCOMPARE(closer.names, QStringList{u"fIEcache"_s});
    }
    // Clearing the cache reports completion and leaves no viewer form loaded.
    choose(w->findChild<QAction*>(u"menu清空IE浏览器缓存"_s));
    QCOMPARE(c.ctx.prompter.messages(), QStringList{u"IE缓存清空完毕！"_s});
    QVERIFY(!IsFormLoaded(u"fIEcache"_s)); // the hidden viewer is gone again
    // Browsing goes on after the cache was emptied under the running browser.
    for (int i = 0; i < 3; ++i) {
        // Three loads after the clear show the running browser still works.
        QVERIFY(loadPage(w->browser(), m_fixture->url(u"/?after-clear=%1"_s.arg(i))));
    }
}

// Closing stops the window's loops and tells the program (which shows the launcher again when
// no download window is loaded).
void TestWebSearch::closeStopsItsLoopsAndSaysSo()
{
    WindowContext c(*m_fixture);
    fWebSearch* w = c.open();
    QVERIFY(w);
    QSignalSpy closed(w, &fWebSearch::closed);
    SearchSession& session = w->session();
    // StopAnalysis is cleared first, so finding it set afterwards shows the close set it.
    session.StopAnalysis = false;
    choose(child<QAction>(w, u"menu关闭本窗口"_s));
    QVERIFY(session.StopAddAll);
    QVERIFY(session.StopAnalysis);
    QVERIFY(!IsFormLoaded(u"fWebSearch"_s));
    QCOMPARE(closed.size(), 1);
    ZORV_WAIT(c.window.isNull()); // the window goes once the close is done
}

ZORV_TEST_MAIN(TestWebSearch)
#include "tst_websearch.moc"
