/*
 * Builds and runs the search window: a browser panel above a splitter bar, and below it a list
 * panel holding the command buttons, the article list view and a progress panel for analysis runs.
 * The window creates the browser, the SearchSession that owns the article list, the
 * ArticleListCommands and the EntryAnalysis. It also serves as the AnalysisView the analysis
 * reports to. Layout is computed in twips by SearchLayout and converted to pixels on each resize,
 * splitter release and status-bar change. Long commands go through m_commandsRunning, so closing
 * the window while one runs defers its deletion until it returns.
 */
#include "search/fWebSearch.h"

#include "app/AccessibilityHelpers.h"
#include "app/AppServices.h"
#include "app/CommandNesting.h"
#include "app/Forms.h"
#include "app/ListHelpers.h"
#include "app/SharedSettings.h"
#include "app/UiServices.h"
#include "app/WidgetBuilders.h"
#include "app/WindowHelpers.h"
#include "app/fOption.h"
#include "app/frmAbout.h"
#include "cache/fIEcache.h"
#include "files/fSeleFileSavePath.h"
#include "platform/EventPump.h"
#include "platform/Prompter.h"
#include "platform/WebEngineBrowser.h"
#include "search/ArticleList.h"
#include "search/ArticleListCommands.h"
#include "search/SearchLayout.h"
#include "search/SearchSession.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

// Command4 shows the second caption while an add-all runs, and showAddAllState swaps the two.
const QString kAddAllCaption = u"加入全部到列表"_s;
const QString kStopAddAllCaption = u"停止加入全部"_s;

// Design-time sizes, in twips.
constexpr int kDesignWidth = 14400;
// Together with kDesignWidth, this is the size in twips the window opens at; at 1440 twips to the
// inch that is 10 by 7.5 inches.
constexpr int kDesignHeight = 10800;
// This is the button row's least height; arrangeListPanel makes the row taller when the buttons'
// size hint asks for more.
constexpr int kButtonRowHeight = 480;
// The article rows the list shows when the window opens at its default size.
constexpr int kOpeningRows = 8;
// This is the progress panel's least size in twips; the panel grows to its size hint when its text
// needs more room.
constexpr QSize kProgressPanel(4800, 1200);
// The analysis sets the progress text for every row; painting it at once is held to one
// paint in this many milliseconds, the pending events paint the rest.
constexpr int kProgressPaintMs = 15;

} // namespace

fWebSearch::fWebSearch(UiServices& ui, DownloadSession& downloads, QWidget* parent)
    : QMainWindow(parent)
    , m_ui(ui)
    , m_downloads(downloads)
    , m_commandsRunning(*this)
{
    setObjectName(u"fWebSearch"_s);
    setWindowTitle(u"ZORV数据检索分析-Qelvo软件"_s);

    // The build order matters. connectBrowser wires the browser to m_panels[1], so the status bar
    // must exist first, and the menus are built before the connect calls use them.
    buildPanels();
    buildStatusBar();
    menus = SearchMenus::build(menuBar());
    connectMenus();
    connectListCommands();
    connectBrowser();

    const Twips twips(*this);
    setMinimumSize(twips.toPixelsX(SearchLayout::kMinimumWidth),
                   twips.toPixelsY(SearchLayout::kMinimumHeight));
    resize(twips.toPixelsX(kDesignWidth), twips.toPixelsY(kDesignHeight));

    // Load.
    menus.menu加入->menuAction()->setVisible(false);
    m_session->StopAnalysis = true;
    // It is loaded here so PromptSavePath holds its value before any add or analysis reads it.
    m_ui.app.shared.loadPromptSavePath();
    m_browser->setSilent(true);
    // The page stays blank until the first show opens the home page from a zero-delay timer.
    m_browser->navigate(u"about:blank"_s);
    // Only from here on does eventFilter lay out or open menus; the resizes above ran before every
    // panel existed.
    m_ready = true;
}

fWebSearch::~fWebSearch()
{
    // The flag is cleared first, so events arriving during teardown pass straight to the base
    // filter.
    m_ready = false;
    // The list view lets go of the model before the session that owns it goes.
    ListView1->viewport()->removeEventFilter(this);
    centralWidget()->removeEventFilter(this);
    ListView1->setModel(nullptr);
    // SearchSession keeps a reference to the browser, so it is destroyed before the browser it
    // refers to.
    m_session.reset();
    m_browser.reset();
}

void fWebSearch::buildPanels()
{
    auto* central = new QWidget(this);
    central->setObjectName(u"central"_s);
    setCentralWidget(central);
    // The panels share the room between menu and status bar, which the status bar's showing
    // changes as well as a resize.
    central->installEventFilter(this);

    PicPanWeb = new QWidget(central);
    PicPanWeb->setObjectName(u"PicPanWeb"_s);
    PicPanWeb->setAccessibleName(u"网页面板"_s);
    // The browser is created before the session, which takes it by reference.
    m_browser = std::make_unique<WebEngineBrowser>(m_ui.browserProfile, PicPanWeb);
    WebBrowser1 = m_browser->view();
    WebBrowser1->setObjectName(u"WebBrowser1"_s);
    WebBrowser1->setAccessibleName(u"期刊网站浏览器"_s);
    m_session = std::make_unique<SearchSession>(m_ui.app, *m_browser);
    // The session and EntryAnalysis::run call this to show the chooser modally, owned by this
    // window.
    m_session->showSaveFolderChooser = [this] { showSaveFolderChooser(); };
    m_commands = std::make_unique<ArticleListCommands>(*m_session, m_ui.app.prompter);
    m_commands->setOwner(this);
    // The window itself is the AnalysisView, so a run's panel, progress and summary calls land in
    // the methods near the end of this file.
    AnalysisView& analysisView = *this;
    m_analysis = std::make_unique<EntryAnalysis>(*m_session, m_ui.app, analysisView, m_downloads);

    PicBar = new SplitterBar(central);
    PicBar->setObjectName(u"PicBar"_s);
    PicBar->setAccessibleName(u"上下分隔条"_s);
    // Dragging only records the new top in twips. The layout runs once on release, and arrange may
    // move the splitter again through SearchLayout.
    connect(PicBar, &SplitterBar::moved, this,
            [this](int top) { m_splitterTop = Twips(*this).fromPixelsY(top); });
    connect(PicBar, &SplitterBar::released, this, &fWebSearch::arrange);

    PicPanList = new QWidget(central);
    PicPanList->setObjectName(u"PicPanList"_s);
    PicPanList->setAccessibleName(u"文章列表面板"_s);
    m_buttonRow = new QWidget(PicPanList);
    Command9 = makeButton(u"Command9"_s, u"加入本页到列表"_s, m_buttonRow);
    Command4 = makeButton(u"Command4"_s, kAddAllCaption, m_buttonRow);
    Command2 = makeButton(u"Command2"_s, u"分析下载"_s, m_buttonRow);
    Command7 = makeButton(u"Command7"_s, u"导出数据..."_s, m_buttonRow);
    Label2 = makeLabel(u"Label2"_s, u"待下载列表："_s, m_buttonRow);
    Label1 = makeLabel(u"Label1"_s, u"0"_s, m_buttonRow);
    describeValueLabel(Label1, u"列表条数"_s);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : {static_cast<QWidget*>(Command9), static_cast<QWidget*>(Command4),
                            static_cast<QWidget*>(Command2), static_cast<QWidget*>(Command7)}) {
        row->addWidget(widget);
    }
    row->addSpacing(12);
    row->addWidget(Label2);
    row->addWidget(Label1);
    row->addStretch();

    ListView1 = new QTreeView(PicPanList);
    ListView1->setObjectName(u"ListView1"_s);
    ListView1->setAccessibleName(u"文章列表"_s);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setAllColumnsShowFocus(true);
    // Selection is by whole rows, several at a time, and there is no editing; the clear and
    // analyse commands act on the selected rows' keys.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setModel(&m_session->articles());
    ListView1->header()->setStretchLastSection(false);
    // Right presses on the rows reach eventFilter, which opens the clear menu.
    ListView1->viewport()->installEventFilter(this);

    auto* progress = new QFrame(PicPanList);
    progress->setFrameShape(QFrame::Box);
    progress->setAutoFillBackground(true);
    PicPanPrograss = progress;
    PicPanPrograss->setObjectName(u"PicPanPrograss"_s);
    PicPanPrograss->setAccessibleName(u"分析进度"_s);
    Label11 = makeLabel(u"Label11"_s, u"正在分析，请稍候..."_s, PicPanPrograss);
    Command5 = makeButton(u"Command5"_s, u"停止"_s, PicPanPrograss);
    auto* progressLayout = new QVBoxLayout(PicPanPrograss);
    progressLayout->addWidget(Label11);
    progressLayout->addWidget(Command5, 0, Qt::AlignCenter);
    // The panel is hidden until showProgressPanel shows it and raises it above the list.
    PicPanPrograss->hide();

    const ArticleList* articles = &m_session->articles();
    // The count label follows insertions, removals and resets, the only changes that alter the
    // count; status changes do not touch it.
    connect(articles, &QAbstractItemModel::rowsInserted, this, &fWebSearch::refreshCount);
    connect(articles, &QAbstractItemModel::rowsRemoved, this, &fWebSearch::refreshCount);
    connect(articles, &QAbstractItemModel::modelReset, this, &fWebSearch::refreshCount);
    connect(Command9, &QPushButton::clicked, this, &fWebSearch::onCommand9);
    connect(Command4, &QPushButton::clicked, this, &fWebSearch::onCommand4);
    connect(Command2, &QPushButton::clicked, this, &fWebSearch::Command2_Click);
    connect(Command7, &QPushButton::clicked, this, &fWebSearch::Command7_Click);
    // Stop only sets the flag, and the running loop ends after the entry at hand.
    connect(Command5, &QPushButton::clicked, this, [this] { m_session->StopAnalysis = true; });
    connect(m_session.get(), &SearchSession::addAllChanged, this, &fWebSearch::showAddAllState);
    connect(m_session.get(), &SearchSession::addAllEnded, this, [this](const QString& text) {
        // The status bar may still be hidden, so it is shown to make the ending text visible.
        StatusBar1->show();
        m_panels[2]->setText(text);
    });
}

void fWebSearch::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setAccessibleName(u"状态栏"_s);
    StatusBar1->setSizeGripEnabled(true);
    const QStringList names = {u"状态栏软件名称"_s, u"浏览器状态"_s, u"分析结果"_s};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = makeLabel(u"StatusBar1Panel%1"_s.arg(i + 1), QString(), StatusBar1);
        describeValueLabel(m_panels[i], names.at(i));
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        // Only the middle panel, which receives the browser's status text, takes the spare width,
        // with stretch 1.
        StatusBar1->addWidget(m_panels[i], i == 1 ? 1 : 0);
    }
    m_panels[0]->setText(u"Qelvo软件"_s);
    setStatusBar(StatusBar1);
    // The bar stays hidden until a page is opened from the menu, the home page is shown, or an
    // add-all reports its end.
    StatusBar1->hide();
}

QLabel* fWebSearch::statusPanel(int number) const
{
    // Panels are numbered 1 to 3; any other number gives nullptr.
    return number >= 1 && number <= 3 ? m_panels[number - 1] : nullptr;
}

void fWebSearch::connectMenus()
{
    AppServices& app = m_ui.app;
    // Each menu action gets its handler through connectMenuCommand, with this window as context.
    const auto on = [this](QAction* action, auto handler) {
        connectMenuCommand(action, this, handler);
    };
    on(menus.menu打开ZORV首页, [this] { openHomePage(); });
    on(menus.menu打开指定网址, [this] { openGivenUrl(); });
    // Without history the browser does nothing.
    on(menus.menu后退, [this] { m_browser->goBack(); });
    on(menus.menu前进, [this] { m_browser->goForward(); });
    on(menus.menu关闭本窗口, [this] { close(); });
    on(menus.menu设置, [this] { fOption::showModal(m_ui, this); });
    on(menus.menu打开下载窗口, [this] { m_ui.forms.show(u"fFileDownload"_s); });
    on(menus.menu查看IE浏览器缓存, [this] { viewBrowserCache(); });
    on(menus.menu清空IE浏览器缓存, [this] { clearBrowserCache(); });
    on(menus.menu关于, [this] { frmAbout::showModal(m_ui.app.OsName, this); });
    on(menus.menu作者网站,
       [&app] { OpenInBrowser(app.shell, app.prompter, app.config.makerWebSite, true); });
    on(menus.menu最新版本,
       [&app] { OpenInBrowser(app.shell, app.prompter, app.config.makerDownloadPage, false); });
    on(menus.menu软件定制,
       [&app] { OpenInBrowser(app.shell, app.prompter, app.config.makerCustomPage, true); });
    on(menus.menu给软件作者建议,
       [this, &app] { SendSuggestion(app.shell, app.prompter, app.config, this); });
}

void fWebSearch::connectListCommands()
{
    const auto on = [this](QAction* action, auto handler) {
        connectMenuCommand(action, this, handler);
    };
    on(menus.menu分析未分析项, [this] { runAnalysis(AnalysisSelection::Unanalysed); });
    on(menus.menu分析失败项, [this] { runAnalysis(AnalysisSelection::Failed); });
    on(menus.menu分析选中项, [this] { runAnalysis(AnalysisSelection::Selected); });
    on(menus.menu分析全部, [this] { runAnalysis(AnalysisSelection::All); });

    ArticleListCommands& c = *m_commands;
    // selectedKeys is read only when the command runs, so it takes the selection of that moment,
    // and every clear goes through runClear.
    on(menus.menu清除选中项, [this, &c] { runClear([&] { c.ClearSelected(selectedKeys()); }); });
    on(menus.menu清除分析成功项, [this, &c] { runClear([&] { c.ClearSucceeded(); }); });
    on(menus.menu清除标题含指定字符项, [this, &c] { runClear([&] { c.ClearTitleContains(); }); });
    on(menus.menu清除标题不含指定字符项,
       [this, &c] { runClear([&] { c.ClearTitleNotContains(); }); });
    on(menus.menu清空全部, [this, &c] { runClear([&] { c.ClearAll(); }); });
}

void fWebSearch::connectBrowser()
{
    // New windows and window closing are settled by the browser itself: targets open in
    // this view, and pages cannot close it.
    connect(m_browser.get(), &Browser::statusTextChanged, m_panels[1], &QLabel::setText);
}

void fWebSearch::viewBrowserCache() { fIEcache::showModal(m_ui.forms); }

void fWebSearch::clearBrowserCache() { ClearBrowserCache(m_ui, true); }

void fWebSearch::openHomePage()
{
    // The bar is shown before navigating. Showing it resizes the central widget, whose event
    // filter then lays the panels out again.
    StatusBar1->show();
    m_browser->navigate(m_ui.app.shared.homePage(m_ui.app.config.journalHomePage));
}

void fWebSearch::openGivenUrl()
{
    const std::optional<QString> answer =
        m_ui.app.prompter.input(u"请输入需要打开的网址："_s, u"请输入..."_s, QString(), this);
    // Cancel gives nothing and blanks are trimmed, so only a non-empty address opens a page and
    // shows the status bar.
    const QString url = answer ? answer->trimmed() : QString();
    if (!url.isEmpty()) {
        m_browser->navigate(url);
        StatusBar1->show();
    }
}

void fWebSearch::arrange()
{
    // A minimized window keeps its last layout.
    if (isMinimized()) {
        return;
    }
    const Twips twips(*this);
    const int minimumWidth = twips.toPixelsX(SearchLayout::kMinimumWidth);
    const int minimumHeight = twips.toPixelsY(SearchLayout::kMinimumHeight);
    if (width() < minimumWidth || height() < minimumHeight) {
        resize(qMax(width(), minimumWidth), qMax(height(), minimumHeight));
        return; // the resize lays out again
    }
    // The layout works from the outer frame size, which is why the list panel is clamped to the
    // central widget below.
    const QRect frame = frameGeometry();
    // The status bar's height is passed only while the bar is visible.
    const int statusBar = StatusBar1->isVisible() ? twips.fromPixelsY(StatusBar1->height()) : 0;
    const SearchLayout layout =
        SearchLayout::compute(twips.fromPixelsX(frame.width()), twips.fromPixelsY(frame.height()),
                              m_splitterTop, statusBar);
    // compute may move the splitter, for example by turning -1 into its default, so its result is
    // kept for the next layout.
    m_splitterTop = layout.splitterTop;
    PicBar->setGeometry(twips.toPixels(layout.splitter));
    PicPanWeb->setGeometry(twips.toPixels(layout.webPanel));
    QRect list = twips.toPixels(layout.listPanel);
    // Never under the status bar, whatever the frame of the window adds.
    list.setHeight(qMax(0, qMin(list.height(), centralWidget()->height() - list.top())));
    PicPanList->setGeometry(list);
    arrangeListPanel();
    arrangeWebPanel();
    StripeListBackground(ListView1, false, 13);
}

void fWebSearch::placeSplitterForOpening()
{
    m_splitterTop = -1;
    arrange(); // four fifths of the height
    // The list's header, its rows, its frame and a horizontal scroll bar, under the status bar
    // that comes with the home page.
    const int row = StripeListBackground(ListView1, false, 13);
    // StripeListBackground's result serves as the row height. For example, a header of 20, eight
    // rows of 18, a 1-pixel frame, a 17-pixel scroll bar and a hidden 22-pixel status bar give
    // 20+144+2+17+22 = 205 pixels, so a 150-pixel list falls 55 short.
    const int wanted = ListView1->header()->sizeHint().height() + kOpeningRows * row
        + 2 * ListView1->frameWidth()
        + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView1)
        + (StatusBar1->isVisible() ? 0 : StatusBar1->sizeHint().height());
    // Only a shortfall moves the splitter; a list that is already tall enough keeps the default
    // position.
    const int shortfall = wanted - ListView1->height();
    if (shortfall > 0) {
        // Up by as much, where that is inside the splitter's range; otherwise the layout puts
        // it back to four fifths.
        m_splitterTop -= Twips(*this).fromPixelsY(shortfall) + 1;
        arrange();
    }
}

void fWebSearch::arrangeListPanel()
{
    const Twips twips(*this);
    const QSize panel = PicPanList->size();
    // The row is at least kButtonRowHeight twips high, and taller when its buttons need it.
    const int rowHeight = qMax(twips.toPixelsY(kButtonRowHeight), m_buttonRow->sizeHint().height());
    m_buttonRow->setGeometry(0, 0, panel.width(), rowHeight);
    const QSize panelTwips(twips.fromPixelsX(panel.width()), twips.fromPixelsY(panel.height()));
    const QRect list =
        SearchLayout::listRect(panelTwips, QPoint(0, twips.fromPixelsY(rowHeight + 2)));
    ListView1->setGeometry(twips.toPixels(list));
    const QSize progress(
        qMax(twips.toPixelsX(kProgressPanel.width()), PicPanPrograss->sizeHint().width()),
        qMax(twips.toPixelsY(kProgressPanel.height()), PicPanPrograss->sizeHint().height()));
    // The progress panel is centred over the whole list panel, covering the list while it shows.
    PicPanPrograss->setGeometry(SearchLayout::centred(panel, progress));
}

void fWebSearch::arrangeWebPanel()
{
    const Twips twips(*this);
    const QSize panel = PicPanWeb->size();
    const QRect inner = SearchLayout::browserRect(
        QSize(twips.fromPixelsX(panel.width()), twips.fromPixelsY(panel.height())));
    WebBrowser1->setGeometry(twips.toPixels(inner));
}

void fWebSearch::onCommand9()
{
    // It runs through m_commandsRunning, so a close during the page read defers the window's
    // deletion; the columns are fitted to the new rows afterwards.
    m_commandsRunning.run([this] {
        m_session->addThisPage();
        AutoSizeColumns(ListView1, kAutoSizeUseHeader);
    });
}

void fWebSearch::onCommand4()
{
    m_commandsRunning.run([this] {
        // addAll pumps events, so a second click on this button arrives as a new call to addAll,
        // and that call only asks the running one to stop.
        m_session->addAll();
        AutoSizeColumns(ListView1, kAutoSizeUseHeader);
    });
}

void fWebSearch::showAddAllState(bool running)
{
    // How the last add-all ended is no longer news once another starts.
    if (running && m_panels[2]->text() == SearchSession::pageReadBeforeText()) {
        m_panels[2]->clear();
    }
    Command4->setText(running ? kStopAddAllCaption : kAddAllCaption);
    // A button shows a background colour of its own only together with a border of its own.
    Command4->setStyleSheet(running ? u"QPushButton#Command4 { background-color: rgb(255, 0, 0);"
                                      " border: 1px solid rgb(128, 0, 0); padding: 3px 10px; }"_s
                                    : QString());
}

void fWebSearch::refreshCount() { Label1->setText(QString::number(m_session->articles().count())); }

void fWebSearch::showSaveFolderChooser() { fSeleFileSavePath::showModal(m_ui, this); }

QSet<QString> fWebSearch::selectedKeys() const
{
    QSet<QString> keys;
    // selectedRows gives one index per fully selected row, and KeyRole reads that row's link
    // address.
    for (const QModelIndex& index : ListView1->selectionModel()->selectedRows()) {
        keys.insert(index.data(ArticleList::KeyRole).toString());
    }
    return keys;
}

void fWebSearch::Command2_Click()
{
    m_commandsRunning.run([this] {
        // The button is disabled while its work pumps events, so it cannot be clicked again
        // meanwhile.
        Command2->setEnabled(false);
        // An empty list gets a box, no selection analyses every row, and with a selection the
        // analyse menu pops up at the cursor for the user to choose.
        if (m_session->articles().count() == 0) {
            m_ui.app.prompter.message(u"列表没有数据哦！"_s, Prompter::Icon::Information, this);
        } else if (!ListView1->selectionModel()->hasSelection()) {
            runAnalysis(AnalysisSelection::All);
        } else {
            // The chosen command runs before the button's work returns.
            menus.menu加入->exec(QCursor::pos());
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        }
        Command2->setEnabled(true);
    });
}

void fWebSearch::runAnalysis(AnalysisSelection selection)
{
    m_commandsRunning.run([this, selection] {
        // Keys are gathered only for the Selected command, at the moment the run starts, so later
        // changes to the selection do not affect it.
        m_analysis->run(
            selection, selection == AnalysisSelection::Selected ? selectedKeys() : QSet<QString>());
    });
}

void fWebSearch::runClear(const std::function<void()>& clear)
{
    // Boxes may ask first; the list is not painted between the removals.
    const bool painting = ListView1->updatesEnabled();
    ListView1->setUpdatesEnabled(false);
    clear();
    ListView1->setUpdatesEnabled(painting);
    refreshCount();
}

void fWebSearch::Command7_Click()
{
    // An empty list exports nothing and shows no box.
    if (m_session->articles().count() == 0) {
        return;
    }
    QFileDialog dialog(this);
    dialog.setObjectName(u"CommonDialog1"_s);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets .txt.
    dialog.setDefaultSuffix(u"txt"_s);
    dialog.setNameFilter(u"*.txt (*.txt)"_s);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    if (!path.isEmpty()) {
        m_commands->exportTo(path);
    }
}

void fWebSearch::showProgressPanel(const QString& text)
{
    Label11->setText(text);
    PicPanPrograss->show();
    PicPanPrograss->raise();
    // The timer starts here, so a progress text that arrives within kProgressPaintMs gets no
    // immediate repaint.
    m_progressPainted.start();
}

void fWebSearch::showProgress(const QString& text)
{
    Label11->setText(text);
    // If rows arrive every 2 ms, the text changes each time but repaint runs at most once per 15
    // ms, and the pumped events paint the latest text in between.
    if (!m_progressPainted.isValid() || m_progressPainted.elapsed() >= kProgressPaintMs) {
        Label11->repaint();
        m_progressPainted.start();
    }
}

void fWebSearch::hideProgressPanel() { PicPanPrograss->hide(); }

void fWebSearch::showSummary(const QString& text) { m_panels[2]->setText(text); }

void fWebSearch::closeEvent(QCloseEvent* event)
{
    // The flags are set first, so loops running under this close end at their next test.
    m_session->unload();
    markUnloaded(this);
    event->accept();
    emit closed();
    // A command whose loop is running lets the window go when it returns.
    if (!m_commandsRunning.deferDeletion()) {
        deleteLater();
    }
}

void fWebSearch::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Layout runs after the base handler, so the new size is already in place.
    arrange();
}

void fWebSearch::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Later shows only lay out. The first one places the splitter so the list shows kOpeningRows
    // rows, then opens the home page.
    if (m_shownOnce) {
        arrange();
    } else {
        placeSplitterForOpening();
        m_shownOnce = true;
        // With zero delay, the home page loads after the show has finished, once pending events
        // have been pumped.
        QTimer::singleShot(0, this, [this] {
            m_ui.app.pump.pump();
            openHomePage();
        });
    }
}

bool fWebSearch::eventFilter(QObject* watched, QEvent* event)
{
    // Until construction ends, and from the start of destruction, events pass through untouched.
    if (!m_ready) {
        return QMainWindow::eventFilter(watched, event);
    }
    // This covers the status bar showing or hiding, which resizes the central widget without
    // resizing the window.
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        arrange();
    }
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // popup does not block, and the press is not consumed, so the view still handles it.
            menus.menu清除->popup(mouse->globalPosition().toPoint());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
