/*
 * Runs the download window: a top panel of download options, a list view over a decorating proxy
 * of the session's list, the site login panel, a four-panel status bar, menus and three timers.
 * Option controls push their values into the session's scheduler, and the scheduler's signals
 * update indicators, panels and controls in turn. Scheduler ticks, supervisor ticks and automatic
 * logins run through runNested, so the window's deletion waits until such a command has returned.
 * Sizes come from DownloadWindowGeometry, which works in twips of the outer window and is turned
 * back into pixels on every resize.
 */
#include "download/fFileDownload.h"

#include "app/AccessibilityHelpers.h"
#include "app/AppServices.h"
#include "app/CommandNesting.h"
#include "app/Forms.h"
#include "app/ListHelpers.h"
#include "app/SettingKeys.h"
#include "app/SharedSettings.h"
#include "app/UiServices.h"
#include "app/WidgetBuilders.h"
#include "app/WindowHelpers.h"
#include "app/fOption.h"
#include "app/frmAbout.h"
#include "download/DownloadListCommands.h"
#include "download/DownloadMenus.h"
#include "download/DownloadNaming.h"
#include "download/DownloadScheduler.h"
#include "download/DownloadSession.h"
#include "download/DownloadStateIcons.h"
#include "download/DownloadWindowGeometry.h"
#include "download/Method2Slots.h"
#include "download/PdfCheck.h"
#include "download/PicWebBK.h"
#include "download/SiteLogin.h"
#include "files/FileNames.h"
#include "net/Inet.h"
#include "platform/EventPump.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString closeQuestion() { return u"正在下载文件或者下载没有完成，要强制关闭窗口吗？"_s; }
QString makerPanelText() { return u"Qelvo软件与网络技术同步"_s; }
QString intervalCaption() { return u"两个文件下载间隔：        秒"_s; }
// The gap in the interval caption is exactly this wide, and Combo2 gets the same width, so the
// combo covers the run of blanks.
constexpr int kIntervalComboWidth = 52;

// A caption whose run of blanks is where a control sits: the text before and after the run
// is drawn around a gap as wide as the control, the label's text staying the caption.
class GapLabel final : public QLabel {
public:
    GapLabel(const QString& text, int gap, QWidget* parent)
        : QLabel(text, parent)
        , m_gap(gap)
    {
    }
    // The x position where the embedded control sits: the width of the text before the blanks plus
    // the padding.
    int gapStart() const { return fontMetrics().horizontalAdvance(lead()) + kPad; }
    QSize sizeHint() const override
    {
        // Width is lead + pad + gap + pad + trail. Height is at least minimumHeight, which
        // buildTopPanel sets to the combo's height.
        return QSize(gapStart() + m_gap + kPad + fontMetrics().horizontalAdvance(trail()),
                     qMax(fontMetrics().height(), minimumHeight()));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Only the text before and after the blank run is drawn; the gap itself stays empty for the
    // child control.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, lead());
        painter.drawText(area.adjusted(gapStart() + m_gap + kPad, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, trail());
    }

private:
    static constexpr int kPad = 3;
    // The run starts at the first double blank, and a single space does not count. Without a run,
    // lead is the whole text and trail is empty.
    qsizetype blanksAt() const { return text().indexOf(u"  "_s); }
    QString lead() const { return blanksAt() < 0 ? text() : text().left(blanksAt()); }
    // The trail is trimmed, so the rest of the blank run is not drawn after the gap.
    QString trail() const { return blanksAt() < 0 ? QString() : text().mid(blanksAt()).trimmed(); }
    int m_gap;
};

// Image1: a 2 x 75-pixel grey gradient, stretched over the top panel.
QPixmap topPanelGradient()
{
    // A 2-pixel-wide strip is enough, because Image1 scales its contents over the whole panel.
    QPixmap pixmap(2, 75);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, 75);
    gradient.setColorAt(0, QColor(250, 250, 250));
    gradient.setColorAt(1, QColor(214, 214, 214));
    painter.fillRect(pixmap.rect(), gradient);
    return pixmap;
}

} // namespace

fFileDownload::fFileDownload(UiServices& ui, DownloadSession& session, QWidget* parent)
    : QMainWindow(parent)
    , m_ui(ui)
    , m_session(session)
    , m_commandsRunning(*this, [this] { return WebLoginPanel && WebLoginPanel->isWorking(); })
{
    setObjectName(u"fFileDownload"_s);
    setWindowTitle(u"文件下载 － QelvoZORV资料下载管理器"_s);
    // The window deletes itself on close unless closeEvent turns this off while a nested command
    // is still running.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 640);

    Inet1 = &m_session.inet();

    auto* central = new QWidget(this);
    setCentralWidget(central);
    buildTopPanel(central);
    buildList(central);
    // The panel must exist before loadSettings, which resets its Combo3, and before
    // bindLoginPanel.
    WebLoginPanel = new PicWebBK(m_ui, central);
    buildStatusBar();
    menus = new DownloadMenus(menuBar());
    // Timer1 runs the supervisor each second, Timer_Down runs scheduler ticks each second when the
    // scheduler asks for them, and Timer2 refreshes the login page each minute.
    Timer1 = named(new QTimer(this), u"Timer1"_s);
    Timer_Down = named(new QTimer(this), u"Timer_Down"_s);
    Timer2 = named(new QTimer(this), u"Timer2"_s);
    Timer1->setInterval(1000);
    Timer_Down->setInterval(1000);
    Timer2->setInterval(60000);

    // The order matters: loadSettings needs the timers and menus that bindScheduler and
    // connectMenus connect. Layout comes last, once all parts exist.
    loadSettings();
    bindLoginPanel();
    layoutControls();
}

fFileDownload::~fFileDownload()
{
    // The view and its decorations go before the list they show.
    delete ListView3;
    // The view is deleted first, so it never holds a dangling model; deleting a child removes it
    // from its parent, so no second deletion follows.
    delete m_decorations;
}

DownloadList& fFileDownload::downloadList() { return m_session.list(); }

DownloadScheduler& fFileDownload::scheduler() { return m_session.scheduler(); }

DownloadListCommands& fFileDownload::commands() { return m_session.commands(); }

void fFileDownload::buildTopPanel(QWidget* central)
{
    Picture3 = named(new QFrame(central), u"Picture3"_s);
    Picture3->setAutoFillBackground(true);
    QPalette grey = Picture3->palette();
    grey.setColor(QPalette::Window, QColor(236, 236, 236));
    Picture3->setPalette(grey);
    Image1 = named(new QLabel(Picture3), u"Image1"_s);
    Image1->setPixmap(topPanelGradient());
    Image1->setScaledContents(true);

    Label7 = named(new QLabel(u"下载方式："_s, Picture3), u"Label7"_s);
    Command26 = makeButton(u"Command26"_s, u"切换"_s, Picture3);
    Command26->setToolTip(u"更改下载方式"_s);
    Label2 = named(new QLabel(u"线程数："_s, Picture3), u"Label2"_s);
    Combo1 = named(new QComboBox(Picture3), u"Combo1"_s);
    prepareComboBox(Combo1, u"线程数"_s, Label2);
    // The index is the thread count minus one, from 1 to 6; the scheduler mapping and the saved
    // setting rely on this.
    for (int threads = 1; threads <= 6; ++threads) {
        Combo1->addItem(QString::number(threads));
    }

    auto* interval = new GapLabel(intervalCaption(), kIntervalComboWidth, Picture3);
    Label5 = named(static_cast<QLabel*>(interval), u"Label5"_s);
    // Combo2 is a child of the label, placed at gapStart, so it moves with the caption when the
    // layout moves the label.
    Combo2 = named(new QComboBox(Label5), u"Combo2"_s);
    prepareComboBox(Combo2, u"两个文件下载间隔秒数"_s);
    // The label must be at least as tall as the combo inside it, or the combo would be clipped.
    interval->setMinimumHeight(Combo2->sizeHint().height());
    Combo2->setGeometry(interval->gapStart(), 0, kIntervalComboWidth, Combo2->sizeHint().height());

    Label8 = named(new QLabel(u"同名文件："_s, Picture3), u"Label8"_s);
    Picture1 = named(new QFrame(Picture3), u"Picture1"_s);
    Option1 = named(new QRadioButton(u"跳过"_s, Picture1), u"Option1"_s);
    Option2 = named(new QRadioButton(u"覆盖"_s, Picture1), u"Option2"_s);
    Option3 = named(new QRadioButton(u"重命名"_s, Picture1), u"Option3"_s);
    auto* options = new QHBoxLayout(Picture1);
    options->setContentsMargins(0, 0, 0, 0);
    options->addWidget(Option1);
    options->addWidget(Option2);
    options->addWidget(Option3);

    Check3 = named(new QCheckBox(u"当有未下载项时，自动启动下载"_s, Picture3), u"Check3"_s);
    Check4 = named(new QCheckBox(u"自动重新下载："_s, Picture3), u"Check4"_s);
    Combo4 = named(new QComboBox(Picture3), u"Combo4"_s);
    prepareComboBox(Combo4, u"自动重新下载的项"_s);
    Combo4->addItems({u"出错项"_s, u"文件类型为HTM和HTML项"_s, u"出错项和文件类型为HTM和HTML项"_s});
    Command4 = makeButton(u"Command4"_s, u"开始下载"_s, Picture3);
    Command31 = makeButton(u"Command31"_s, u"停止下载"_s, Picture3);
    Command31->setToolTip(u"停止下载"_s);
    Command1 = makeButton(u"Command1"_s, u"网页登录"_s, Picture3);
    Label4 = named(new QLabel(u"下载列表："_s, Picture3), u"Label4"_s);
    Label1 = named(new QLabel(u"记录数："_s, Picture3), u"Label1"_s);
    Shape1 = named(new QFrame(Picture3), u"Shape1"_s);
    Shape1->setFixedSize(12, 12);
    Shape1->setStyleSheet(u"background: rgb(40, 180, 70); border-radius: 6px;"_s);
    Shape1->setToolTip(u"正在下载"_s);
    Shape1->hide();

    auto* rows = new QVBoxLayout(Picture3);
    rows->setContentsMargins(8, 6, 8, 6);
    rows->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->addWidget(Label7);
    first->addWidget(Command26);
    first->addSpacing(16);
    first->addWidget(Label2);
    first->addWidget(Combo1);
    first->addSpacing(16);
    first->addWidget(Label5);
    first->addSpacing(16);
    first->addWidget(Label8);
    first->addWidget(Picture1);
    first->addStretch();
    auto* second = new QHBoxLayout;
    second->addWidget(Check3);
    second->addSpacing(16);
    second->addWidget(Check4);
    second->addWidget(Combo4);
    second->addStretch();
    second->addWidget(Command4);
    second->addWidget(Command31);
    second->addWidget(Command1);
    auto* third = new QHBoxLayout;
    third->addWidget(Label4);
    third->addWidget(Label1);
    third->addSpacing(8);
    third->addWidget(Shape1);
    third->addStretch();
    rows->addLayout(first);
    rows->addLayout(second);
    rows->addLayout(third);
    // Image1 is lowered under the panel's other children; layoutControls sizes it to fill the
    // panel.
    Image1->lower();
}

void fFileDownload::buildList(QWidget* central)
{
    // The proxy is owned by the window and is deleted explicitly in the destructor after the view.
    m_decorations = new DownloadListDecorations(this);
    m_decorations->setSourceModel(&m_session.list());
    ListView3 = named(new QTreeView(central), u"ListView3"_s);
    ListView3->setAccessibleName(u"下载列表"_s);
    ListView3->setToolTip(DownloadList::toolTip());
    ListView3->setModel(m_decorations);
    ListView3->setRootIsDecorated(false);
    ListView3->setItemsExpandable(false);
    ListView3->setAllColumnsShowFocus(true);
    ListView3->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView3->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Names are never edited in place.
    ListView3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView3->setIconSize(QSize(16, 16));
    ListView3->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView3->header()->setSectionsClickable(true);
    ListView3->header()->setStretchLastSection(false);
    for (int column = 0; column < DownloadList::ColumnCount; ++column) {
        ListView3->header()->resizeSection(column, DownloadList::designWidth(column));
    }
    StripeListBackground(ListView3, false, 17);
}

void fFileDownload::buildStatusBar()
{
    StatusBar1 = named(new QStatusBar(this), u"StatusBar1"_s);
    StatusBar1->setSizeGripEnabled(true);
    setStatusBar(StatusBar1);
    // Panels 2 and 3 share the spare width; panels 1 and 4 keep their minimum widths.
    const QList<int> stretches{0, 3, 3, 0};
    for (int panel = 1; panel <= 4; ++panel) {
        auto* label = named(new QLabel(StatusBar1), u"Panel"_s + QString::number(panel));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(120);
        // The filter sends mouse releases on the panels to eventFilter, which turns them into
        // panel clicks.
        label->installEventFilter(this);
        StatusBar1->addWidget(label, stretches.at(panel - 1));
        StatusPanels.append(label);
    }
    // The maker's panel fits its text; the counts' panel fits counts of four digits.
    const QFontMetrics metrics = StatusPanels.at(0)->fontMetrics();
    StatusPanels.at(0)->setMinimumWidth(metrics.horizontalAdvance(makerPanelText()) + 12);
    // The sample string sets a width that fits four-digit counts.
    StatusPanels.at(3)->setMinimumWidth(
        metrics.horizontalAdvance(u"总数：0000|正在下载：0|等待：0000|已完成：0000|失败：0000"_s)
        + 12);
    StatusPanels.at(0)->setText(makerPanelText());
    StatusPanels.at(0)->setToolTip(makerPanelText());
}

void fFileDownload::loadSettings()
{
    using namespace SettingKeys;
    SharedSettings& shared = m_ui.app.shared;
    // The login condition and the redownload choice start at their first entries and are not read
    // from settings.
    WebLoginPanel->Combo3->setCurrentIndex(0);
    Combo4->setCurrentIndex(0);

    // The session starts afresh from the window's settings.
    m_session.begin();
    Label7->setText(u"下载方式："_s + QString::number(shared.DownloadMethod()));
    m_session.commands().setOwner(this);
    // Binding happens before the combos and radios are set, so the values set below reach the
    // scheduler through the change signals.
    bindScheduler();
    connectMenus();

    Combo1->setCurrentIndex(0);
    if (shared.DownloadMethod() == 1) {
        Combo1->setEnabled(false);
    } else {
        Combo1->setEnabled(true);
        bool ok = false;
        // The stored value is a combo index: "4" selects 5 threads. A non-number or an index
        // outside 0 to 5 leaves 1 thread.
        const int index = shared.read(sectionDownload(), threads(), defaultThreads()).toInt(&ok);
        if (ok && index >= 0 && index < Combo1->count()) {
            Combo1->setCurrentIndex(index);
        }
    }

    // The policy is matched against the radio texts; an unknown or empty policy selects rename.
    const QString policy = shared.SameNamePolicy().trimmed();
    QRadioButton* chosen = Option3;
    for (QRadioButton* option : {Option1, Option2, Option3}) {
        if (option->text().trimmed() == policy) {
            chosen = option;
            break;
        }
    }
    chosen->setChecked(true);

    // clear() sets the index to -1 and the first add sets it to 0; the handler in bindScheduler
    // clamps the -1 to 0.
    Combo2->clear();
    // Each entry's index equals its number of seconds, from 0 to kMaxInterval.
    for (int seconds = 0; seconds <= DownloadScheduler::kMaxInterval; ++seconds) {
        Combo2->addItem(QString::number(seconds));
    }
    Combo2->setCurrentIndex(0);

    Timer1->start();
    // The method chosen in the options dialog (or by the switch) shows at once.
    connect(&shared, &SharedSettings::changed, this, [this](SharedSettings::Key key) {
        if (key == SharedSettings::Key::DownloadMethod) {
            showDownloadMethod(m_ui.app.shared.DownloadMethod());
        }
    });
}

void fFileDownload::bindScheduler()
{
    DownloadScheduler& s = m_session.scheduler();
    connect(Timer_Down, &QTimer::timeout, this, &fFileDownload::timerDownTick);
    // The flag guards re-entry: events served inside a tick can fire Timer1 again, and such a tick
    // is skipped.
    connect(Timer1, &QTimer::timeout, this, [this] {
        // A message box of an earlier tick may still be open; ticks do not pile up behind it.
        if (m_inSupervisorTick) {
            return;
        }
        m_inSupervisorTick = true;
        runNested([this] { m_session.scheduler().supervisorTick(); });
        m_inSupervisorTick = false;
    });
    connect(&s, &DownloadScheduler::timerDownChanged, this,
            [this](bool on) { on ? Timer_Down->start() : Timer_Down->stop(); });
    connect(&s, &DownloadScheduler::runningIndicatorChanged, Shape1, &QWidget::setVisible);
    connect(&s, &DownloadScheduler::startMenuEnabledChanged, this,
            [this](bool enabled) { menus->menu下载全部->setEnabled(enabled); });
    connect(&s, &DownloadScheduler::panelTextChanged, this, [this](int panel, const QString& text) {
        // Only panels 1 to 4 exist; other numbers are ignored.
        if (panel >= 1 && panel <= StatusPanels.size()) {
            StatusPanels.at(panel - 1)->setText(text);
        }
    });
    connect(&s, &DownloadScheduler::methodSwitched, this, [this](int method) {
        Label7->setText(u"下载方式："_s + QString::number(method));
        // Resetting to the first entry also sets 1 thread through currentIndexChanged when the
        // index changes. The thread count can be chosen only with method 2.
        Combo1->setCurrentIndex(0);
        Combo1->setEnabled(method == 2);
        Command4->setEnabled(true);
    });
    connect(&s, &DownloadScheduler::threadCountChanged, this,
            [this](int count) { Combo1->setCurrentIndex(count - 1); });
    connect(Combo1, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_session.scheduler().setThreadCount(index + 1); });
    connect(Combo2, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_session.scheduler().setInterval(qMax(0, index)); });
    connect(Check3, &QCheckBox::toggled, this,
            [this](bool on) { m_session.scheduler().setAutoStart(on); });
    connect(Check4, &QCheckBox::toggled, this,
            [this](bool on) { m_session.scheduler().setAutoRedownload(on); });
    connect(Combo4, &QComboBox::currentIndexChanged, this, [this](int index) {
        // qBound keeps the cast within the three choices, including the -1 from an empty combo.
        m_session.scheduler().setRedownloadChoice(
            static_cast<DownloadScheduler::RedownloadChoice>(qBound(0, index, 2)));
    });
    const QList<QPair<QRadioButton*, SameNameOption>> options{{Option1, SameNameOption::Skip},
                                                              {Option2, SameNameOption::Overwrite},
                                                              {Option3, SameNameOption::Rename}};
    for (const auto& [option, value] : options) {
        // Both the cleared and the checked button emit toggled; only the checked one sets the
        // option.
        connect(option, &QRadioButton::toggled, this, [this, value](bool on) {
            if (on) {
                m_session.scheduler().setSameNameOption(value);
            }
        });
    }
    connect(Command4, &QPushButton::clicked, this, &fFileDownload::Command4_Click);
    connect(Command31, &QPushButton::clicked, this, &fFileDownload::Command31_Click);
    connect(Command26, &QPushButton::clicked, this, &fFileDownload::Command26_Click);
    connect(ListView3->header(), &QHeaderView::sectionClicked, this,
            &fFileDownload::ListView3_ColumnClick);
    connect(ListView3, &QTreeView::doubleClicked, this, &fFileDownload::ListView3_DblClick);
    connect(ListView3, &QTreeView::clicked, this, &fFileDownload::ListView3_ItemClick);
    connect(ListView3, &QWidget::customContextMenuRequested, this,
            &fFileDownload::ListView3_RightClick);
}

void fFileDownload::bindLoginPanel()
{
    PicWebBK* panel = WebLoginPanel;
    connect(Command1, &QPushButton::clicked, this, &fFileDownload::Command1_Click);
    connect(Timer2, &QTimer::timeout, panel, &PicWebBK::refreshTick);
    connect(panel, &PicWebBK::autoRefreshToggled, this,
            [this](bool on) { on ? Timer2->start() : Timer2->stop(); });
    connect(panel, &PicWebBK::pageTitleChanged, this,
            [this](const QString& title) { m_session.scheduler().setPanelText(3, title); });
    connect(panel, &PicWebBK::workingChanged, this, [this] { m_commandsRunning.settle(); });
    // A download that delivered a web page instead of the file signs in again, once: later
    // such downloads while it runs are covered by it. It runs after the transfer's own call.
    connect(&m_session.webPages(), &WebPageDownloads::webPageDownloaded, this, [this] {
        // While one login is queued, later page downloads add no second one. For example, three
        // pages that finish in the same pass lead to a single login.
        if (m_autoLoginQueued || !WebLoginPanel->Check2->isChecked()) {
            return;
        }
        m_autoLoginQueued = true;
        // The queued call runs after the code that emitted the signal has returned.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The flag is cleared before the login, so pages detected during it can queue
                // another call; loginAfterWebPage itself skips while a login runs.
                m_autoLoginQueued = false;
                runNested([this] { WebLoginPanel->loginAfterWebPage(); });
            },
            Qt::QueuedConnection);
    });
}

void fFileDownload::connectMenus()
{
    DownloadMenus& m = *menus;
    DownloadListCommands& c = m_session.commands();
    const auto on = [this](QAction* action, auto handler) {
        connectMenuCommand(action, this, handler);
    };
    // The record count is refreshed only when a command really removed rows.
    const auto afterRemoval = [this](bool removed) {
        if (removed) {
            showRecordCount();
        }
    };
    on(m.menu全选专利列表, [this] { ListView3->selectAll(); });
    on(m.menu全不选, [this] { ListView3->clearSelection(); });
    on(m.menu随机排序列表, [this, &c] {
        // Rows move when shuffled, so the selection is cleared rather than left on other items.
        if (c.ShuffleList()) {
            ListView3->clearSelection();
        }
    });
    on(m.menu自动列宽, [this] { AutoSizeColumns(ListView3, kAutoSizeUseHeader); });
    // Commands on many items take every selected key; commands that open one file use selectedKey.
    on(m.menu重新下载选中项, [this, &c] { c.requeue(RequeueSelector::Selected, selectedKeys()); });
    on(m.menu重新下载出错项, [&c] { c.requeue(RequeueSelector::Failed); });
    on(m.menu重新下载文件类型为HTM和HTML项, [&c] { c.requeue(RequeueSelector::HtmlPages); });
    on(m.menu清除选中项,
       [this, &c, afterRemoval] { afterRemoval(c.removeSelected(selectedKeys())); });
    on(m.menu清除全部出错项, [&c, afterRemoval] { afterRemoval(c.removeFailed()); });
    on(m.menu清除完成项, [&c, afterRemoval] { afterRemoval(c.removeCompleted()); });
    on(m.menu清空, [&c, afterRemoval] { afterRemoval(c.clearAll()); });
    on(m.menu下载全部, [this] { Command4_Click(); });
    on(m.menu停止下载, [this] { Command31_Click(); });
    on(m.menu取消下载选中项, [this, &c] { c.cancelSelected(selectedKeys()); });
    on(m.menu打开下载文件, [this, &c] { c.openFile(selectedKey()); });
    on(m.menu打开文件所在文件夹, [this, &c] { c.openFolder(selectedKey()); });
    on(m.menu用记事本打开文件, [this, &c] { c.openInTextEditor(selectedKey()); });
    on(m.menu退出本下载窗口, [this] { close(); });

    on(m.设置, [this] { fOption::showModal(m_ui, this); });
    on(m.menu检查PDF文件, [this] { CheckPdfFiles(m_session.list()); });
    on(m.menu打开网页分析窗口, [this] { m_ui.forms.show(u"fWebSearch"_s); });

    const AppConfig& config = m_ui.app.config;
    Shell& shell = m_ui.app.shell;
    on(m.关于, [this] { frmAbout::showModal(m_ui.app.OsName, this); });
    on(m.menu作者网站Qelvo软件,
       [&] { OpenInBrowser(shell, m_ui.app.prompter, config.makerWebSite, true); });
    on(m.menu最新版本,
       [&] { OpenInBrowser(shell, m_ui.app.prompter, config.makerDownloadPage, true); });
    on(m.menu软件教程和问答,
       [&] { OpenInBrowser(shell, m_ui.app.prompter, config.makerTutorialPage, true); });
    on(m.menu软件定制,
       [&] { OpenInBrowser(shell, m_ui.app.prompter, config.makerCustomPage, true); });
    on(m.menu给软件作者建议,
       [this] { SendSuggestion(m_ui.app.shell, m_ui.app.prompter, m_ui.app.config, this); });
}

void fFileDownload::showForHandOff()
{
    // The viewport is repainted first so items handed over appear before the window is raised; a
    // minimized window comes back maximized.
    ListView3->viewport()->update();
    if (isHidden()) {
        show();
    }
    if (isMinimized()) {
        showMaximized();
    }
    raise();
    activateWindow();
    showRecordCount();
}

void fFileDownload::showRecordCount()
{
    Label1->setText(u"记录数："_s + QString::number(m_session.list().rowCount()));
}

void fFileDownload::showDownloadMethod(int method)
{
    Label7->setText(u"下载方式："_s + QString::number(method));
    if (method == 1) {
        Combo1->setEnabled(false);
    } else {
        Combo1->setEnabled(true);
        Combo1->setCurrentIndex(0);
    }
}

QSet<QString> fFileDownload::selectedKeys() const
{
    QSet<QString> keys;
    // A set collapses duplicates, so each row counts once however many columns are selected.
    for (const QModelIndex& index : ListView3->selectionModel()->selectedRows()) {
        keys.insert(index.data(DownloadList::KeyRole).toString());
    }
    return keys;
}

QString fFileDownload::selectedKey() const
{
    const QItemSelectionModel* selection = ListView3->selectionModel();
    const QModelIndex current = selection->currentIndex();
    // The current row wins if it is selected; otherwise the first selected row is used, and with
    // no selection the key is an empty string.
    if (current.isValid() && selection->isRowSelected(current.row(), current.parent())) {
        return current.data(DownloadList::KeyRole).toString();
    }
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? QString() : rows.first().data(DownloadList::KeyRole).toString();
}

void fFileDownload::Command4_Click() { m_session.scheduler().startDownloading(); }

void fFileDownload::Command31_Click() { m_session.scheduler().StopDownload(); }

void fFileDownload::Command26_Click() { m_session.scheduler().switchMethod(); }

void fFileDownload::Command1_Click() { WebLoginPanel->showPanel(selectedKey()); }

void fFileDownload::ListView3_ColumnClick(int column) { m_session.commands().sortByColumn(column); }

void fFileDownload::ListView3_DblClick(const QModelIndex&)
{
    // The double click acts on the selected key, not on the index it was given.
    const QString key = selectedKey();
    if (!key.isEmpty()) {
        m_session.commands().doubleClick(key);
    }
}

void fFileDownload::ListView3_ItemClick(const QModelIndex& index)
{
    const QString key = index.data(DownloadList::KeyRole).toString();
    // The text put in panel 2 is what StatusBar1_PanelClick later opens when it names an existing
    // file.
    m_session.scheduler().setPanelText(2, m_session.commands().clickedFileText(key));
}

void fFileDownload::ListView3_RightClick(const QPoint& pos)
{
    // Menu items are enabled for the popup based on whether the scheduler is on or busy.
    menus->enableForPopup(m_session.scheduler().schedulerOnOrBusy());
    menus->menu下载->popup(ListView3->viewport()->mapToGlobal(pos));
}

void fFileDownload::StatusBar1_PanelClick(int panel)
{
    if (panel == 1) {
        OpenInBrowser(m_ui.app.shell, m_ui.app.prompter, m_ui.app.config.makerWebSite, true);
    } else if (panel == 2) {
        // The panel names a file only after an item click; other texts open nothing.
        const QString text = StatusPanels.at(1)->text();
        if (!text.isEmpty() && FileExists(text)) {
            TellWhenNotHanded(m_ui.app.shell.openPath(text), m_ui.app.prompter, text, this);
        }
    }
}

void fFileDownload::timerDownTick()
{
    runNested([this] { m_session.scheduler().schedulerTick(); });
}

void fFileDownload::runNested(const std::function<void()>& work) { m_commandsRunning.run(work); }

bool fFileDownload::event(QEvent* event)
{
    // A transfer or a login that serves the window from inside one of its commands still
    // uses the window's parts: the window goes once that command has returned.
    if (event->type() == QEvent::DeferredDelete && m_commandsRunning.deferDeletion()) {
        return true;
    }
    return QMainWindow::event(event);
}

bool fFileDownload::busyForClose() const
{
    // Closing needs confirmation when the connection is still working, more than one downloader
    // exists, the list is not finished, or scheduler ticks are running.
    return Inet1->StillExecuting() || m_session.scheduler().CountDownloaders() > 1
        || !m_session.list().检测是否下载列表完毕() || m_session.scheduler().timerDownEnabled();
}

void fFileDownload::closeEvent(QCloseEvent* event)
{
    if (busyForClose()
        && !m_ui.app.prompter.question(closeQuestion(), Prompter::Icon::Question, this)) {
        event->ignore();
        return;
    }
    // Timers stop first so no tick starts during teardown. Then login waits end, the session ends
    // and the thread index is saved before closed is sent.
    Timer1->stop();
    Timer_Down->stop();
    Timer2->stop();
    WebLoginPanel->abort();
    m_session.end();
    m_ui.app.shared.write(SettingKeys::sectionDownload(), SettingKeys::threads(),
                          QString::number(Combo1->currentIndex()));
    markUnloaded(this);
    m_ui.app.pump.pump();
    emit closed();
    // Auto-delete is turned off here; the deferral in event() and m_commandsRunning handle the
    // deletion after the running command returns.
    if (m_commandsRunning.deferDeletion()) {
        // Deleted once the command that serves the window from inside has returned.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    event->accept();
}

void fFileDownload::changeEvent(QEvent* event)
{
    // The record count refreshes whenever the window becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        showRecordCount();
    }
    QMainWindow::changeEvent(event);
}

bool fFileDownload::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // Any watched object other than a panel label gives -1 and is ignored; the event always
        // goes on to the base class.
        const qsizetype panel = StatusPanels.indexOf(qobject_cast<QLabel*>(watched));
        if (panel >= 0) {
            StatusBar1_PanelClick(static_cast<int>(panel) + 1);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void fFileDownload::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutControls();
}

void fFileDownload::layoutControls()
{
    // Minimized sizes would give a degenerate layout, so the last layout is kept.
    if (isMinimized()) {
        return;
    }
    // There are 1440 twips per inch: at 96 dpi one pixel is 15 twips, so 100 px becomes 1500
    // twips.
    const double perPixelX = 1440.0 / logicalDpiX();
    const double perPixelY = 1440.0 / logicalDpiY();
    const auto twipsX = [&](int px) { return static_cast<int>(std::lround(px * perPixelX)); };
    const auto twipsY = [&](int px) { return static_cast<int>(std::lround(px * perPixelY)); };
    const auto pixels = [&](const QRect& tw) {
        return QRect(static_cast<int>(std::lround(tw.x() / perPixelX)),
                     static_cast<int>(std::lround(tw.y() / perPixelY)),
                     static_cast<int>(std::lround(tw.width() / perPixelX)),
                     static_cast<int>(std::lround(tw.height() / perPixelY)));
    };

    // The window's outer size, as the rules count it: borders and caption included. Where
    // the window system's frame holds no caption (or there is no frame), a caption of the
    // style's height above a border like the bottom one is counted instead.
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const int topMargin = qMax(0, inner.top() - frame.top());
    const int bottomMargin = qMax(0, frame.bottom() - inner.bottom());
    // Example with a frame: top margin 31 ≥ caption 30 and bottom 8 give height + 8 + 31. With no
    // frame, both margins are 0, giving height + 0 + 30.
    const int outerHeight =
        height() + bottomMargin + (topMargin >= caption ? topMargin : caption + bottomMargin);
    const int outerWidth = qMax(frame.width(), width());

    DownloadWindowGeometry::Input in;
    in.windowWidth = twipsX(outerWidth);
    in.windowHeight = twipsY(outerHeight);
    // The panel's height comes from its size hint, not its current size, so the layout does not
    // feed on itself.
    in.topPanelHeight = twipsY(Picture3->sizeHint().height());
    in.statusBarHeight =
        twipsY(StatusBar1->isVisible() ? StatusBar1->height() : StatusBar1->sizeHint().height());
    in.captionHeight = twipsY(caption);
    in.menuBarHeight =
        twipsY(menuBar()->isVisible() ? menuBar()->height() : menuBar()->sizeHint().height());
    const DownloadWindowGeometry g = DownloadWindowGeometry::compute(in);

    Picture3->setGeometry(pixels(g.topPanel));
    // Image1 is stretched over the whole top panel each time.
    Image1->setGeometry(0, 0, Picture3->width(), Picture3->height());
    ListView3->setGeometry(pixels(g.list));
    WebLoginPanel->setGeometry(pixels(g.loginPanel));
    // The stripes are applied again after the view is resized.
    StripeListBackground(ListView3, false, 17);
}
