/*
 * Exercises the download window end to end through a rig that registers the window and a cover
 * form with the test context's form registry, builds one download session over a real network
 * manager, and loads the window without showing it. Each test loads the window, then drives it by
 * finding widgets by object name, calling its event handlers directly, choosing menu actions or
 * ticking the scheduler by hand. It then checks the list, the scheduler's settings, the status
 * panels, the shell calls and prompter boxes the fakes record, and the stored settings. Values are
 * stored before load() because the window reads them while loading. Closing tests flush deferred
 * deletions so the window is really destroyed and the rig's guarded pointer goes null.
 */
#include "FindChild.h"
#include "MenuChoice.h"
#include "SampleSite.h"
#include "TestContext.h"
#include "TestMain.h"
#include "app/SettingKeys.h"
#include "app/fOption.h"
#include "download/DownloadListCommands.h"
#include "download/DownloadScheduler.h"
#include "download/DownloadSession.h"
#include "download/DownloadWindowGeometry.h"
#include "download/PicWebBK.h"
#include "download/fFileDownload.h"
#include "net/Inet.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// A test context with the window directory's launcher and download window, the download
// window loaded (not shown) and files saved into a temporary folder; the list kept in a
// database there when rememberList.
struct WindowRig {
    // listDatabase is empty unless the list is remembered. It is built here from ctx, which is
    // declared above it. The session reads it, and works only because listDatabase and network are
    // declared before session.
    explicit WindowRig(bool rememberList = false)
        : listDatabase(rememberList ? ctx.path(u"downloads.sqlite"_s) : QString())
    {
        // The factory hands back the rig's one cover widget on every load instead of making a new
        // one; the rig deletes it itself in the destructor.
        ctx.forms.registerForm(u"fCover"_s, [this] { return cover.data(); });
        // Every load builds a new window bound to the same session, so a window loaded after a
        // close sees that session again.
        ctx.forms.registerForm(u"fFileDownload"_s,
                               [this] { return new fFileDownload(ctx.ui, session); });
        cover->setObjectName(u"fCover"_s);
        // The folder ends in a slash because add() and the tests append file names to it directly.
        folder = ctx.path(u"files/"_s);
        QDir().mkpath(folder);
    }
    ~WindowRig()
    {
        // The windows go before the session they show.
        ctx.forms.unloadAll();
        // Flushing deferred deletions destroys the unloaded windows here, while the session and
        // network manager, destroyed later in reverse declaration order, still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The guarded pointer reads null if the cover is already gone, and deleting null does
        // nothing.
        delete cover.data();
    }

    fFileDownload* load()
    {
        // Kept in a guarded pointer so tests can see it turn null once the window is destroyed
        // after a close.
        window = ctx.forms.loadAs<fFileDownload>(u"fFileDownload"_s);
        return window;
    }
    QString add(const QString& name, DownloadState state = DownloadState::Waiting)
    {
        // The key is the fixed prefix plus the name, so each name added to one rig gives its own
        // key; the key is returned for later state lookups.
        const QString key = u"http://127.0.0.1:1/dl/"_s + name;
        window->downloadList().addItem(key, name, u"pdf"_s, folder, u"ref"_s);
        // The state is set explicitly, so tests never rely on the state addItem gives a new row.
        window->downloadList().setState(key, state);
        return key;
    }
    void store(const QString& section, const QString& key, const QString& value)
    {
        // Writes into the shared settings store; it affects the window only when called before
        // load().
        ctx.shared.write(section, key, value);
    }

    TestContext ctx;
    QNetworkAccessManager network;
    QString listDatabase;
    DownloadSession session{ctx.services, network, listDatabase};
    QPointer<QWidget> cover = new QWidget;
    QPointer<fFileDownload> window;
    QString folder;
};

// The list, a status-bar panel (1 to 4) and the login panel over the list.
QTreeView* listView(const fFileDownload* window)
{
    // The list view and the panels are found by their object names; status panels are numbered
    // from 1, as Panel1 to Panel4.
    return child<QTreeView>(window, u"ListView3"_s);
}

QLabel* statusPanel(const fFileDownload* window, int number)
{
    return child<QLabel>(window, u"Panel%1"_s.arg(number));
}

PicWebBK* loginPanel(const fFileDownload* window) { return child<PicWebBK>(window, u"PicWebBK"_s); }

void selectRows(fFileDownload* window, const QList<int>& rows)
{
    QItemSelectionModel* selection = listView(window)->selectionModel();
    // Cleared first so that exactly the given rows end up selected.
    selection->clear();
    for (const int row : rows) {
        // The Rows flag widens the column-0 index to the whole row.
        selection->select(listView(window)->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// The menu's items as "objectName caption", separators as "-", submenus indented by ">".
QStringList menuItems(QMenu* menu, const QString& indent = QString())
{
    // Example: a menu holding action "a" captioned "A", a separator and submenu "s" captioned "S"
    // with action "x" captioned "X" gives "a A", "-", "s S", ">x X"; each deeper level adds one
    // more ">".
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            items << indent + u'-';
            continue;
        }
        items << indent + action->objectName() + u' ' + action->text();
        if (action->menu()) {
            items << menuItems(action->menu(), indent + u'>');
        }
    }
    return items;
}

} // namespace

// Each private slot runs as one test; a slot ending in _data supplies the rows that the slot of
// the same name without the suffix is run with.
class TestDownloadWindow : public QObject {
    Q_OBJECT
private slots:
    void loadWithEmptyStore();
    void loadWithStoredValues_data();
    void loadWithStoredValues();
    void menus();
    void rightClickEnabling();
    void commandsActOnSelectedRows();
    void controlsDriveScheduler();
    void methodTwoDownloadsInSlots();
    void switchAndOptionsDialog();
    void statusPanels();
    void menuWindowsAndLinks();
    void close_data();
    void close();
    void closeRefusedKeepsRunning();
    void closeDuringTransfer_data();
    void closeDuringTransfer();
    void geometry();
    void geometryRules();
    void loginPanelWithoutBrowser();
    void savedListShownOnLoad();
};

// With nothing stored, the window opens in method 2 with three threads, renaming on same names,
// system network access on port 80, a zero interval and only the one-second timer running.
void TestDownloadWindow::loadWithEmptyStore()
{
    WindowRig rig;
    fFileDownload* w = rig.load();
    QCOMPARE(w->windowTitle(), u"文件下载 － QelvoZORV资料下载管理器"_s);
    QCOMPARE(child<QLabel>(w, u"Label7"_s)->text(), u"下载方式：2"_s);
    auto* threadBox = child<QComboBox>(w, u"Combo1"_s);
    QVERIFY(threadBox->isEnabled());
    QCOMPARE(threadBox->currentText(), u"3"_s);
    QCOMPARE(w->scheduler().threadCount(), 3);
    QVERIFY(child<QRadioButton>(w, u"Option3"_s)->isChecked());
    QCOMPARE(w->scheduler().sameNameOption(), SameNameOption::Rename);
    const Inet& inet = rig.session.inet();
    QCOMPARE(inet.AccessType(), Inet::kSystemAccess);
    QCOMPARE(inet.Proxy(), QString());
    QCOMPARE(inet.RemotePort(), 80);
    auto* intervalBox = child<QComboBox>(w, u"Combo2"_s);
    // 61 items give intervals from 0 to 60 seconds, and each item's index equals its seconds, so
    // item 60 reads "60".
    QCOMPARE(intervalBox->count(), 61);
    QCOMPARE(intervalBox->currentText(), u"0"_s);
    QCOMPARE(intervalBox->itemText(60), u"60"_s);
    QCOMPARE(w->scheduler().interval(), 0);
    QCOMPARE(child<QComboBox>(w, u"Combo4"_s)->currentText(), u"出错项"_s);
    PicWebBK* panel = loginPanel(w);
    QCOMPARE(child<QComboBox>(panel, u"Combo3"_s)->currentText(),
             u"下载到网页文件(htm/html/asp)文件"_s);
    QVERIFY(!child<QCheckBox>(w, u"Check3"_s)->isChecked());
    QVERIFY(!child<QCheckBox>(w, u"Check4"_s)->isChecked());
    auto* timer1 = child<QTimer>(w, u"Timer1"_s);
    auto* timerDown = child<QTimer>(w, u"Timer_Down"_s);
    auto* timer2 = child<QTimer>(w, u"Timer2"_s);
    // Timer1 ticks every second from load; Timer_Down (1 s) waits for a start, and Timer2 (60 s)
    // waits for automatic refresh.
    QVERIFY(timer1->isActive());
    QCOMPARE(timer1->interval(), 1000);
    QVERIFY(!timerDown->isActive());
    QCOMPARE(timerDown->interval(), 1000);
    QVERIFY(!timer2->isActive());
    QCOMPARE(timer2->interval(), 60000);
    QVERIFY(panel->isHidden());
    QVERIFY(!panel->hasBrowser());
    QVERIFY(child<QFrame>(w, u"Shape1"_s)->isHidden());
    QCOMPARE(w->downloadList().rowCount(), 0);
    QCOMPARE(w->findChildren<QLabel*>(QRegularExpression(u"^Panel\\d+$"_s)).size(), 4);
    QCOMPARE(statusPanel(w, 1)->text(), u"Qelvo软件与网络技术同步"_s);
    QCOMPARE(statusPanel(w, 1)->toolTip(), u"Qelvo软件与网络技术同步"_s);
    QCOMPARE(child<QLabel>(w, u"Label5"_s)->text(), u"两个文件下载间隔：        秒"_s);
    QCOMPARE(child<QPushButton>(w, u"Command26"_s)->toolTip(), u"更改下载方式"_s);
    QCOMPARE(listView(w)->toolTip(), u"双击鼠标：下载当前项或者打开文件"_s);
    // The last-done time is the fake clock's time at load, so the first interval counts from load.
    QCOMPARE(w->scheduler().LastDoneTime(), rig.ctx.clock.seconds());
    // Looked up in upper case while registered as "fFileDownload", so the lookup ignores case.
    QVERIFY(IsFormLoaded(u"FFILEDOWNLOAD"_s));
}

void TestDownloadWindow::loadWithStoredValues_data()
{
    // Each entry reads "section/key=value" and is split into those three parts by
    // loadWithStoredValues.
    QTest::addColumn<QStringList>("stored"); // section/key=value
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("threadsEnabled");
    QTest::addColumn<QString>("threads");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("accessType");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<int>("remotePort");

    // Method 1 shows "1" in the thread box and disables it, whatever thread count is stored.
    QTest::newRow("method 1") << QStringList{u"设置/下载方式=1"_s, u"下载/线程=4"_s}
                              << u"下载方式：1"_s << false << u"1"_s << u"Option3"_s << 0
                              << QString() << 80;
    // The stored thread value is an index into the box, so 4 shows "5". The surrounding spaces in
    // " 跳过 " still select Option1, so the value is trimmed.
    QTest::newRow("method 2, five threads, skip")
        << QStringList{u"下载/线程=4"_s, u"下载/重复文件名= 跳过 "_s} << u"下载方式：2"_s << true
        << u"5"_s << u"Option1"_s << 0 << QString() << 80;
    // Index 9 is past the box's end and falls back to "1"; the overwrite policy selects Option2.
    QTest::newRow("thread index out of range, overwrite")
        << QStringList{u"下载/线程=9"_s, u"下载/重复文件名=覆盖"_s} << u"下载方式：2"_s << true
        << u"1"_s << u"Option2"_s << 0 << QString() << 80;
    // An unknown policy falls back to Option3. An enabled proxy gives access type 2, a proxy text
    // of "host:port" and remote port 3128.
    QTest::newRow("unknown policy, proxy on")
        << QStringList{u"下载/重复文件名=其他"_s, u"设置/代理服务器有效=1"_s,
                       u"设置/代理服务器网址=127.0.0.1"_s, u"设置/代理服务器端口=3128"_s}
        << u"下载方式：2"_s << true << u"3"_s << u"Option3"_s << 2 << u"127.0.0.1:3128"_s << 3128;
    // A port that is not a number is kept in the proxy text, while the remote port stays at 80.
    QTest::newRow("proxy port not a number")
        << QStringList{u"设置/代理服务器有效=1"_s, u"设置/代理服务器网址=proxy"_s,
                       u"设置/代理服务器端口=abc"_s}
        << u"下载方式：2"_s << true << u"3"_s << u"Option3"_s << 2 << u"proxy:abc"_s << 80;
}

void TestDownloadWindow::loadWithStoredValues()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, label);
    QFETCH(bool, threadsEnabled);
    QFETCH(QString, threads);
    QFETCH(QString, option);
    QFETCH(int, accessType);
    QFETCH(QString, proxy);
    QFETCH(int, remotePort);

    WindowRig rig;
    for (const QString& entry : stored) {
        // The place is the text before the first '='. The value, section(u'=', 1), is everything
        // after it, and the key is everything after the first '/'.
        const QString place = entry.section(u'=', 0, 0);
        rig.store(place.section(u'/', 0, 0), place.section(u'/', 1), entry.section(u'=', 1));
    }
    fFileDownload* w = rig.load();
    QCOMPARE(child<QLabel>(w, u"Label7"_s)->text(), label);
    auto* threadBox = child<QComboBox>(w, u"Combo1"_s);
    QCOMPARE(threadBox->isEnabled(), threadsEnabled);
    QCOMPARE(threadBox->currentText(), threads);
    QVERIFY(child<QRadioButton>(w, option)->isChecked());
    const Inet& inet = rig.session.inet();
    QCOMPARE(inet.AccessType(), accessType);
    QCOMPARE(inet.Proxy(), proxy);
    QCOMPARE(inet.RemotePort(), remotePort);
}

void TestDownloadWindow::menus()
{
    WindowRig rig;
    fFileDownload* w = rig.load();
    // Three top-level menus, in this order, with their accelerator marks.
    const QList<QAction*> bar = w->menuBar()->actions();
    QCOMPARE(bar.size(), 3);
    QCOMPARE(bar.at(0)->text(), u"列表操作(&D)"_s);
    QCOMPARE(bar.at(1)->text(), u"工具(&T)"_s);
    QCOMPARE(bar.at(2)->text(), u"帮助(&H)"_s);
    // Each entry is "objectName caption"; entries prefixed ">" belong to the submenu listed just
    // before them.
    const QStringList list{
        u"menu全选专利列表 全选"_s,
        u"menu全不选 全不选"_s,
        u"menu随机排序列表 随机排序列表(打乱)"_s,
        u"menu自动列宽 自动调整列宽"_s,
        u"-"_s,
        u"menu重新下载 重新下载"_s,
        u">menu重新下载选中项 选中项"_s,
        u">menu重新下载出错项 出错项"_s,
        u">menu重新下载文件类型为HTM和HTML项 文件类型为HTM和HTML项"_s,
        u"-"_s,
        u"menu清除 清除"_s,
        u">menu清除选中项 选中项"_s,
        u">menu清除全部出错项 全部出错项"_s,
        u">menu清除完成项 完成项"_s,
        u"menu清空 清空"_s,
        u"-"_s,
        u"menu下载全部 开始下载"_s,
        u"menu停止下载 停止下载"_s,
        u"menu取消下载选中项 取消下载选中项"_s,
        u"-"_s,
        u"menu打开下载文件 打开下载文件"_s,
        u"menu打开文件所在文件夹 打开所在文件夹"_s,
        u"menu用记事本打开文件 用记事本打开文件"_s,
        u"-"_s,
        u"menu退出本下载窗口 退出本下载窗口"_s,
    };
    QCOMPARE(menuItems(child<QMenu>(w, u"menu下载"_s)), list);
    QCOMPARE(menuItems(child<QMenu>(w, u"menu工具"_s)),
             (QStringList{u"设置 设置"_s, u"menu检查PDF文件 检查PDF文件"_s,
                          u"menu打开网页分析窗口 打开网页分析窗口"_s}));
    QCOMPARE(menuItems(child<QMenu>(w, u"menu帮助"_s)),
             (QStringList{u"关于 关于"_s, u"-"_s, u"menu作者网站Qelvo软件 作者网站－Qelvo软件"_s,
                          u"menu最新版本 最新版本"_s, u"menu软件教程和问答 软件教程和问答"_s,
                          u"menu软件定制 软件定制"_s, u"menu给软件作者建议 给软件作者建议"_s}));
}

void TestDownloadWindow::rightClickEnabling()
{
    WindowRig rig;
    fFileDownload* w = rig.load();
    QMenu* listMenu = child<QMenu>(w, u"menu下载"_s);
    // Enabled flags, in order: the clear submenu, empty, select all, stop.
    const auto state = [&] {
        return QList<bool>{child<QMenu>(w, u"menu清除"_s)->menuAction()->isEnabled(),
                           child<QAction>(w, u"menu清空"_s)->isEnabled(),
                           child<QAction>(w, u"menu全选专利列表"_s)->isEnabled(),
                           child<QAction>(w, u"menu停止下载"_s)->isEnabled()};
    };
    QCOMPARE(state(), (QList<bool>{true, true, true, true})); // as the window opens

    // With the scheduler started, a right click disables the editing commands, leaves stop enabled
    // and pops up the list menu.
    w->Command4_Click();
    w->ListView3_RightClick(QPoint(5, 5));
    QCOMPARE(state(), (QList<bool>{false, false, false, true}));
    QVERIFY(listMenu->isVisible());
    listMenu->hide();

    // Stopping alone is not enough while a transfer is still busy; the menu stays as it was while
    // running.
    w->Command31_Click();
    w->scheduler().setTransferBusy(true);
    w->ListView3_RightClick(QPoint(5, 5));
    QCOMPARE(state(), (QList<bool>{false, false, false, true}));
    listMenu->hide();

    // Once neither the scheduler nor a transfer is running, editing is enabled again and stop is
    // disabled.
    w->scheduler().setTransferBusy(false);
    w->ListView3_RightClick(QPoint(5, 5));
    QCOMPARE(state(), (QList<bool>{true, true, true, false}));
    listMenu->hide();
    w->Command4_Click(); // the menu bar shows the state the last right click set
    QCOMPARE(state(), (QList<bool>{true, true, true, false}));
}

void TestDownloadWindow::commandsActOnSelectedRows()
{
    WindowRig rig;
    fFileDownload* w = rig.load();
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s}) {
        rig.add(name, DownloadState::Completed);
    }
    rig.add(u"e"_s);
    auto* recordCount = child<QLabel>(w, u"Label1"_s);
    // The count label stays without a number until the window is activated.
    QCOMPARE(recordCount->text(), u"记录数："_s);
    w->show();
    QApplication::setActiveWindow(w); // activating the window counts the rows
    QTRY_COMPARE(recordCount->text(), u"记录数：5"_s);

    // choose triggers the action as a menu pick would.
    choose(child<QAction>(w, u"menu全选专利列表"_s));
    QCOMPARE(w->selectedKeys().size(), 5);
    choose(child<QAction>(w, u"menu全不选"_s));
    QVERIFY(w->selectedKeys().isEmpty());
    QCOMPARE(w->selectedKey(), QString());

    // Rows 1 and 2 are b and c; clearing them leaves a, d and e, so d moves to row 1.
    selectRows(w, {1, 2});
    choose(child<QAction>(w, u"menu清除选中项"_s));
    QCOMPARE(w->downloadList().keys().size(), 3);
    QCOMPARE(w->downloadList().at(1).text, u"d"_s);
    // The count label follows the clear at once, without another activation.
    QCOMPARE(recordCount->text(), u"记录数：3"_s);

    // Row 2 is now e, which is waiting; cancelling it marks it Failed and makes it the selected
    // key.
    selectRows(w, {2});
    choose(child<QAction>(w, u"menu取消下载选中项"_s));
    QCOMPARE(w->downloadList().at(2).state, DownloadState::Failed);
    QCOMPARE(w->selectedKey(), w->downloadList().at(2).key);
    // Given an empty index, the handler still acts on row 2, so it works from the selected row
    // rather than its argument.
    w->ListView3_DblClick({}); // a failed row goes back to the queue
    QCOMPARE(w->downloadList().at(2).state, DownloadState::Waiting);

    // Opening acts on the current row when it is selected.
    QFile file(rig.folder + u"d.pdf"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    selectRows(w, {0, 1});
    QTreeView* list = listView(w);
    // Rows 0 and 1 are selected but the current row is 1, so only d's file is opened and a's is
    // not.
    list->selectionModel()->setCurrentIndex(list->model()->index(1, 0),
                                            QItemSelectionModel::NoUpdate);
    choose(child<QAction>(w, u"menu打开下载文件"_s));
    // The fake shell records each call as "verb argument".
    QCOMPARE(rig.ctx.shell.calls, QStringList{u"openPath "_s + rig.folder + u"d.pdf"_s});

    // A row whose file exists names it in panel 2; one without empties the panel.
    w->ListView3_ItemClick(list->model()->index(1, 0));
    QCOMPARE(statusPanel(w, 2)->text(), rig.folder + u"d.pdf"_s);
    // Row 0 is a, whose file was never created.
    w->ListView3_ItemClick(list->model()->index(0, 0));
    QCOMPARE(statusPanel(w, 2)->text(), QString());

    // Queues a yes for the question that emptying the list asks.
    rig.ctx.prompter.questionAnswers.enqueue(true);
    choose(child<QAction>(w, u"menu清空"_s));
    QCOMPARE(w->downloadList().rowCount(), 0);
    QCOMPARE(recordCount->text(), u"记录数：0"_s);
}

void TestDownloadWindow::controlsDriveScheduler()
{
    WindowRig rig;
    fFileDownload* w = rig.load();
    DownloadScheduler& s = w->scheduler();
    auto* autoStart = child<QCheckBox>(w, u"Check3"_s);
    auto* autoRedownload = child<QCheckBox>(w, u"Check4"_s);
    auto* timerDown = child<QTimer>(w, u"Timer_Down"_s);
    auto* busy = child<QFrame>(w, u"Shape1"_s);
    auto* downloadAll = child<QAction>(w, u"menu下载全部"_s);
    // Index 5 of the thread box means six threads and index 7 of the interval box means seven
    // seconds, as the checks below show.
    child<QComboBox>(w, u"Combo1"_s)->setCurrentIndex(5);
    child<QComboBox>(w, u"Combo2"_s)->setCurrentIndex(7);
    child<QRadioButton>(w, u"Option1"_s)->setChecked(true);
    autoStart->setChecked(true);
    autoRedownload->setChecked(true);
    child<QComboBox>(w, u"Combo4"_s)->setCurrentIndex(2);
    QCOMPARE(s.threadCount(), 6);
    QCOMPARE(s.interval(), 7);
    QCOMPARE(s.sameNameOption(), SameNameOption::Skip);
    QVERIFY(s.autoStart() && s.autoRedownload());
    QCOMPARE(s.redownloadChoice(), DownloadScheduler::RedownloadChoice::FailedAndHtmlPages);
    autoRedownload->setChecked(false);

    rig.add(u"a"_s);
    // The start button turns Timer_Down on; the busy frame waits for a supervisor tick.
    child<QPushButton>(w, u"Command4"_s)->click();
    QVERIFY(timerDown->isActive());
    QVERIFY(busy->isHidden()); // the supervisor tick shows it
    s.supervisorTick();
    QVERIFY(!busy->isHidden());
    QVERIFY(!downloadAll->isEnabled());
    // Panel 4 tallies rows by state; here the one added row is waiting.
    QCOMPARE(statusPanel(w, 4)->text(), u"总数：1|正在下载：0|等待：1|已完成：0|失败：0"_s);
    // The stop button turns Timer_Down off. With auto-start on and a row still waiting, the next
    // supervisor tick turns it on again.
    child<QPushButton>(w, u"Command31"_s)->click();
    QVERIFY(!timerDown->isActive());
    s.supervisorTick();
    QVERIFY(timerDown->isActive()); // auto-start: the row's columns are empty
    autoStart->setChecked(false);
    // With auto-start off, stopping from the menu sticks: the next supervisor tick hides the busy
    // frame and enables download-all again.
    choose(child<QAction>(w, u"menu停止下载"_s));
    s.supervisorTick();
    QVERIFY(busy->isHidden());
    QVERIFY(downloadAll->isEnabled());
}

// The window's scheduler runs method 2 through its slots: at six threads one tick starts six
// items, a slot that frees takes the seventh at once without a tick, and every slot is free
// again once the files are there.
void TestDownloadWindow::methodTwoDownloadsInSlots()
{
    sample::SampleSite site;
    QVERIFY(site.listen());
    WindowRig rig;
    fFileDownload* w = rig.load();
    child<QComboBox>(w, u"Combo1"_s)->setCurrentIndex(5);
    QCOMPARE(w->scheduler().threadCount(), 6);
    QStringList keys;
    for (int i = 1; i <= 7; ++i) {
        // The query number makes each key distinct while every item asks for the same path on the
        // sample site.
        keys << site.urlText(u"/dl2/paper.pdf?%1"_s.arg(i));
        w->downloadList().addItem(keys.last(), u"paper%1"_s.arg(i), u"pdf"_s, rig.folder, u"ref"_s);
    }
    w->Command4_Click();
    // Moves the fake clock on from the load time recorded as the last-done time before the manual
    // scheduler tick.
    rig.ctx.clock.advance(5);
    w->scheduler().schedulerTick();
    // The count stays one above the number of running transfers: seven while six run here, one
    // once all have finished.
    QCOMPARE(w->scheduler().CountDownloaders(), 7);
    QCOMPARE(w->downloadList().state(keys.last()), DownloadState::Waiting);
    w->scheduler().supervisorTick();
    QVERIFY(w->scheduler().TransferBusy());

    // QTRY_COMPARE keeps the event loop running, so the real transfers against the sample site go
    // on until all seven finish.
    QTRY_COMPARE(w->downloadList().countInState(DownloadState::Completed), 7);
    QCOMPARE(w->scheduler().CountDownloaders(), 1);
    for (int i = 1; i <= 7; ++i) {
        // Each file is saved under its item text plus the type, and the sample site's file is
        // expected to be 3000 bytes.
        QCOMPARE(QFileInfo(rig.folder + u"paper%1.pdf"_s.arg(i)).size(), 3000);
    }
}

void TestDownloadWindow::switchAndOptionsDialog()
{
    WindowRig rig;
    fFileDownload* w = rig.load();
    auto* methodLabel = child<QLabel>(w, u"Label7"_s);
    auto* threadBox = child<QComboBox>(w, u"Combo1"_s);
    auto* switchMethod = child<QPushButton>(w, u"Command26"_s);
    // Index 3 is picked before starting. Switching to method 1 resets the box to "1", disables it,
    // stops Timer_Down and enables the start button again.
    threadBox->setCurrentIndex(3);
    w->Command4_Click();
    switchMethod->click();
    QCOMPARE(methodLabel->text(), u"下载方式：1"_s);
    QCOMPARE(threadBox->currentText(), u"1"_s);
    QVERIFY(!threadBox->isEnabled());
    QVERIFY(!child<QTimer>(w, u"Timer_Down"_s)->isActive());
    QVERIFY(child<QPushButton>(w, u"Command4"_s)->isEnabled());
    switchMethod->click();
    QCOMPARE(methodLabel->text(), u"下载方式：2"_s);
    QVERIFY(threadBox->isEnabled());
    // Reading with a sentinel default shows that no key was written.
    QCOMPARE(rig.ctx.shared.read(SettingKeys::sectionSettings(), SettingKeys::downloadMethod(),
                                 u"<absent>"_s),
             u"<absent>"_s); // switching is not saved

    // The options dialog reaches the open window.
    threadBox->setCurrentIndex(2);
    // An options dialog built on the same UI context applies to the loaded window when its
    // Command1 is clicked.
    fOption dialog(rig.ctx.ui);
    child<QRadioButton>(&dialog, u"Option1"_s)->setChecked(true);
    child<QPushButton>(&dialog, u"Command1"_s)->click();
    QCOMPARE(methodLabel->text(), u"下载方式：1"_s);
    QVERIFY(!threadBox->isEnabled());
    QCOMPARE(w->scheduler().method(), 1);
    fOption again(rig.ctx.ui);
    child<QRadioButton>(&again, u"Option2"_s)->setChecked(true);
    child<QPushButton>(&again, u"Command1"_s)->click();
    QCOMPARE(methodLabel->text(), u"下载方式：2"_s);
    QVERIFY(threadBox->isEnabled());
    QCOMPARE(threadBox->currentText(), u"1"_s);
    QCOMPARE(w->scheduler().threadCount(), 1);
}

void TestDownloadWindow::statusPanels()
{
    WindowRig rig;
    fFileDownload* w = rig.load();
    // Panel 1 opens the maker web site in a new browser window.
    w->StatusBar1_PanelClick(1);
    QCOMPARE(rig.ctx.shell.calls,
             QStringList{u"openUrlInNewBrowserWindow "_s + rig.ctx.services.config.makerWebSite});
    rig.ctx.shell.calls.clear();
    w->scheduler().setPanelText(2, u"正在下载:a"_s);
    QCOMPARE(statusPanel(w, 2)->text(), u"正在下载:a"_s);
    // Panel 2 opens something only when its text is the path of an existing file; panels 3 and 4
    // open nothing.
    w->StatusBar1_PanelClick(2); // a transfer's text names no file
    w->StatusBar1_PanelClick(3);
    w->StatusBar1_PanelClick(4);
    QVERIFY(rig.ctx.shell.calls.isEmpty());
    QFile file(rig.folder + u"x.pdf"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    w->scheduler().setPanelText(2, rig.folder + u"x.pdf"_s);
    w->StatusBar1_PanelClick(2);
    QCOMPARE(rig.ctx.shell.calls, QStringList{u"openPath "_s + rig.folder + u"x.pdf"_s});
    w->scheduler().setPanelText(3, u"3 正在与主机连接..."_s);
    QCOMPARE(statusPanel(w, 3)->text(), u"3 正在与主机连接..."_s);
}

void TestDownloadWindow::menuWindowsAndLinks()
{
    WindowRig rig;
    QPointer<QWidget> search;
    // Registered before load and captured by reference, so the test can see the window the menu
    // opens; the test deletes it itself at the end.
    rig.ctx.forms.registerForm(u"fWebSearch"_s, [&search] {
        search = new QWidget;
        search->setObjectName(u"fWebSearch"_s);
        return search.data();
    });
    fFileDownload* w = rig.load();
    choose(child<QAction>(w, u"menu打开网页分析窗口"_s));
    QVERIFY(search && search->isVisible());

    for (const QString& name : {u"menu作者网站Qelvo软件"_s, u"menu最新版本"_s,
                                u"menu软件教程和问答"_s, u"menu软件定制"_s}) {
        choose(child<QAction>(w, name));
    }
    const AppConfig& config = rig.ctx.services.config;
    const QString browserWindow = u"openUrlInNewBrowserWindow "_s;
    // The four link items open their configured pages in the order they were chosen.
    QCOMPARE(
        rig.ctx.shell.calls,
        (QStringList{browserWindow + config.makerWebSite, browserWindow + config.makerDownloadPage,
                     browserWindow + config.makerTutorialPage,
                     browserWindow + config.makerCustomPage}));
    rig.ctx.shell.calls.clear();
    choose(child<QAction>(w, u"menu给软件作者建议"_s));
    QCOMPARE(rig.ctx.shell.calls.size(), 1);
    // Only the mailto prefix with the contact address is checked; the rest of the URL is not
    // compared.
    QVERIFY(rig.ctx.shell.calls.first().startsWith(u"openUrl mailto:"_s + config.makerContactMail));

    // The PDF check from the tools menu.
    const QString key = u"http://127.0.0.1:1/x"_s;
    w->downloadList().addItem(key, u"x"_s, u"pdf"_s, rig.folder, QString());
    w->downloadList().setState(key, DownloadState::Completed);
    QFile file(rig.folder + u"x.pdf"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // These eight bytes are the file's whole content. After the check, the item's type is CAJ and
    // a file with the CAJ extension exists.
    file.write(QByteArray("\xC8\0\0\0data", 8));
    file.close();
    choose(child<QAction>(w, u"menu检查PDF文件"_s));
    QCOMPARE(w->downloadList().item(key).type, u"CAJ"_s);
    QVERIFY(QFile::exists(rig.folder + u"x.CAJ"_s));
    delete search.data();
}

void TestDownloadWindow::close_data()
{
    // Each letter gives one row: W waiting, F failed, any other letter completed.
    QTest::addColumn<QString>("states"); // W waiting, C completed, F failed
    QTest::addColumn<bool>("timerOn");
    QTest::addColumn<bool>("asked");

    // Completed and failed rows alone close without asking; a waiting row or a started scheduler
    // makes the window ask first.
    QTest::newRow("finished rows: no question") << u"CFC"_s << false << false;
    QTest::newRow("empty list") << QString() << false << false;
    QTest::newRow("one waiting row asks") << u"CWC"_s << false << true;
    QTest::newRow("scheduler on asks") << u"C"_s << true << true;
}

void TestDownloadWindow::close()
{
    QFETCH(QString, states);
    QFETCH(bool, timerOn);
    QFETCH(bool, asked);

    WindowRig rig;
    fFileDownload* w = rig.load();
    QSignalSpy closed(w, &fFileDownload::closed);
    w->show();
    for (qsizetype i = 0; i < states.size(); ++i) {
        const QChar s = states.at(i);
        rig.add(QString::number(i),
                s == u'W'       ? DownloadState::Waiting
                    : s == u'F' ? DownloadState::Failed
                                : DownloadState::Completed);
    }
    if (timerOn) {
        w->Command4_Click();
    }
    // Index 4 is picked so the close saves it; it is stored as "4", which loads back as five
    // threads.
    child<QComboBox>(w, u"Combo1"_s)->setCurrentIndex(4);
    auto* timer1 = child<QTimer>(w, u"Timer1"_s);
    auto* timerDown = child<QTimer>(w, u"Timer_Down"_s);
    auto* timer2 = child<QTimer>(w, u"Timer2"_s);

    // No answer is queued, so the prompter's default answer lets the close go on.
    QVERIFY(w->close());
    QCOMPARE(rig.ctx.prompter.boxes.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(rig.ctx.prompter.boxes.first().text,
                 u"正在下载文件或者下载没有完成，要强制关闭窗口吗？"_s);
        QCOMPARE(rig.ctx.prompter.boxes.first().icon, Prompter::Icon::Question);
    }
    QVERIFY(!IsFormLoaded(u"fFileDownload"_s));
    QCOMPARE(closed.size(), 1); // the program shows the launcher again when it is the last
    QCOMPARE(rig.session.list().rowCount(), 0); // the session ends with the window
    QCOMPARE(rig.ctx.shared.read(SettingKeys::sectionDownload(), SettingKeys::threads(), {}),
             u"4"_s);
    QVERIFY(!timer1->isActive() && !timerDown->isActive() && !timer2->isActive());
    // Flushing deferred deletions destroys the window, after which the guarded pointer is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!rig.window); // unloaded: its rows are gone with it
    QCOMPARE(rig.ctx.forms.loaded(u"fFileDownload"_s), nullptr);
}

void TestDownloadWindow::closeRefusedKeepsRunning()
{
    WindowRig rig;
    fFileDownload* w = rig.load();
    w->show();
    const QString key = rig.add(u"a"_s, DownloadState::Downloading);
    w->Command4_Click();
    // The queued no refuses the close: the window stays visible, both timers keep running and the
    // row keeps downloading.
    rig.ctx.prompter.questionAnswers.enqueue(false);
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QVERIFY(child<QTimer>(w, u"Timer1"_s)->isActive());
    QVERIFY(child<QTimer>(w, u"Timer_Down"_s)->isActive());
    QCOMPARE(w->downloadList().state(key), DownloadState::Downloading);
    QVERIFY(IsFormLoaded(u"fFileDownload"_s));
    // The cover stays hidden, since the window did not close.
    QVERIFY(!rig.cover->isVisible());

    // Yes: the downloads stop, and the rows go with the window.
    QVERIFY(w->close());
    // The second close asks again; with no answer queued, it goes on and stops Timer_Down.
    QCOMPARE(rig.ctx.prompter.boxes.size(), 2);
    QVERIFY(!rig.session.scheduler().timerDownEnabled());
    QCOMPARE(rig.session.list().rowCount(), 0);
}

void TestDownloadWindow::closeDuringTransfer_data()
{
    QTest::addColumn<bool>("windowTick");
    QTest::newRow("inside the window's tick") << true;
    QTest::newRow("started between the ticks") << false;
}

// Closed from inside a running transfer (which serves the window): the transfer cancels. Run
// by the window's own tick, the window goes only after that tick has returned; started by the
// scheduler between the ticks, nothing of the window is in use and it goes at once.
void TestDownloadWindow::closeDuringTransfer()
{
    QFETCH(bool, windowTick);
    WindowRig rig;
    sample::SampleSite site;
    QVERIFY(site.listen());
    // Stored before load so the window starts in method 1.
    rig.store(u"设置"_s, u"下载方式"_s, u"1"_s);
    fFileDownload* w = rig.load();
    w->show();
    const QString key = site.urlText(u"/dl/stall.pdf"_s);
    w->downloadList().addItem(key, u"stall"_s, u"pdf"_s, rig.folder, QString());
    bool closed = false;
    bool aliveAfterClose = false;
    // The pump hook runs while the transfer pumps events. Once 4096 bytes have arrived it closes
    // the window one time, flushes deferred deletions and records whether the window survived the
    // flush.
    rig.ctx.pump.onPump = [&] {
        if (!closed && rig.window
            && rig.window->downloadList().item(key).downloadedText() == u"4096"_s) {
            closed = true;
            QVERIFY(rig.window->close());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            aliveAfterClose = !rig.window.isNull();
        }
    };
    if (windowTick) {
        // An interval that has not passed at the start puts the scheduler's own start a
        // second away; the fake clock then passes it for the window's next tick.
        child<QComboBox>(w, u"Combo2"_s)->setCurrentIndex(1);
        child<QTimer>(w, u"Timer_Down"_s)->setInterval(1);
    }
    w->Command4_Click();
    // Two seconds pass the one-second interval on the fake clock.
    rig.ctx.clock.advance(2);
    QVERIFY(QTest::qWaitFor([&] { return closed && !rig.window; }, 10000));
    // Cleared before the locals the hook captures by reference go out of scope.
    rig.ctx.pump.onPump = nullptr;
    QCOMPARE(aliveAfterClose, windowTick);
    QCOMPARE(rig.ctx.prompter.boxes.size(), 1); // asked, answered yes
    // The cancelled transfer leaves no file in the folder, hidden or not.
    QVERIFY(!QFile::exists(rig.folder + u"stall.pdf"_s));
    QVERIFY(QDir(rig.folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestDownloadWindow::geometry()
{
    WindowRig rig;
    fFileDownload* w = rig.load();
    QTreeView* listWidget = listView(w);
    auto* statusBar = child<QStatusBar>(w, u"StatusBar1"_s);
    w->show();
    for (const QSize size : {QSize(900, 600), QSize(1200, 800), QSize(700, 450)}) {
        w->resize(size);
        QCoreApplication::processEvents();
        const QRect top = child<QFrame>(w, u"Picture3"_s)->geometry();
        const QRect list = listWidget->geometry();
        // The list sits directly under Picture3, with the same left edge and width.
        QCOMPARE(list.top(), top.bottom() + 1);
        QCOMPARE(list.left(), top.left());
        QCOMPARE(list.width(), top.width());
        QVERIFY(list.width() > w->width() - 30 && list.right() < w->width());
        QVERIFY(list.height() > 100);
        // The list ends above the status bar, a few pixels short of it.
        const int listBottom = w->centralWidget()->mapTo(w, list.bottomLeft()).y();
        QVERIFY(listBottom < statusBar->geometry().top());
        QVERIFY(listBottom > statusBar->geometry().top() - 20);
        QCOMPARE(loginPanel(w)->geometry(), list);
        // Image1 fills Picture3 from Picture3's own origin.
        QCOMPARE(child<QLabel>(w, u"Image1"_s)->geometry(), QRect(QPoint(0, 0), top.size()));
    }
    const QRect before = listWidget->geometry();
    // Minimising and restoring leaves the list's top where it was and the status bar visible.
    w->showMinimized();
    QCoreApplication::processEvents();
    w->showNormal();
    QCoreApplication::processEvents();
    QCOMPARE(listWidget->geometry().top(), before.top());
    QVERIFY(statusBar->isVisible());
}

void TestDownloadWindow::geometryRules()
{
    DownloadWindowGeometry::Input in;
    in.windowWidth = 15000;
    in.windowHeight = 9000;
    in.topPanelHeight = 1400;
    in.statusBarHeight = 345;
    in.captionHeight = 330;
    in.menuBarHeight = 300;
    const DownloadWindowGeometry g = DownloadWindowGeometry::compute(in);
    QCOMPARE(g.topPanel, QRect(20, 20, 14700, 1400));
    // The list's height is 9000 − 1420 − 345 − 330 − 300 − 140 = 6465.
    QCOMPARE(g.list, QRect(20, 1420, 14700, 9000 - 1420 - 345 - 330 - 300 - 140));
    QCOMPARE(g.loginPanel, g.list);
    // The browser sits 800 below the panel's top, 40 narrower than the panel (14660), and 5625
    // high (6465 − 800 − 40).
    QCOMPARE(DownloadWindowGeometry::loginBrowser(g.loginPanel, 800),
             QRect(0, 800, 14660, g.list.height() - 800 - 40));
    in.windowHeight = 1000; // too small: nothing negative
    // 1000 minus the same deductions is below zero, and the height is clamped to 0.
    QCOMPARE(DownloadWindowGeometry::compute(in).list.height(), 0);
}

void TestDownloadWindow::loginPanelWithoutBrowser()
{
    WindowRig rig;
    fFileDownload* w = rig.load();
    PicWebBK* panel = loginPanel(w);
    auto* address = child<QLineEdit>(panel, u"Text1"_s);
    auto* account = child<QLineEdit>(panel, u"Text2"_s);
    auto* password = child<QLineEdit>(panel, u"Text3"_s);
    auto* autoLogin = child<QCheckBox>(panel, u"Check2"_s);
    auto* autoRefresh = child<QCheckBox>(panel, u"Check1"_s);
    auto* hide = child<QPushButton>(panel, u"Command3"_s);
    auto* timer2 = child<QTimer>(w, u"Timer2"_s);
    address->setText(u"http://127.0.0.1:1/login"_s);
    account->setText(u"reader"_s);
    // Command5 with an address and an account but no password shows one critical message.
    child<QPushButton>(panel, u"Command5"_s)->click(); // no password
    QCOMPARE(rig.ctx.prompter.messages(),
             QStringList{u"必须先设置登录网址、登录帐号、登录密码！"_s});
    QCOMPARE(rig.ctx.prompter.boxes.first().icon, Prompter::Icon::Critical);
    // Checking automatic login without a password unchecks it again and shows a second box.
    autoLogin->setChecked(true);
    QVERIFY(!autoLogin->isChecked());
    QCOMPARE(rig.ctx.prompter.boxes.size(), 2);
    QVERIFY(!panel->hasBrowser());

    // Automatic refresh turns Timer2 on and off.
    autoRefresh->setChecked(true);
    QVERIFY(timer2->isActive());
    autoRefresh->setChecked(false);
    QVERIFY(!timer2->isActive());

    // The password keeps its surrounding spaces, as the check after hiding shows.
    password->setText(u" secret "_s);
    autoLogin->setChecked(true);
    QVERIFY(autoLogin->isChecked());
    hide->click(); // automatic login on: the address stays
    QCOMPARE(address->text(), u"http://127.0.0.1:1/login"_s);
    autoLogin->setChecked(false);
    // With automatic login off, hiding clears the address but keeps the account and password, and
    // hides the panel.
    hide->click();
    QCOMPARE(address->text(), QString());
    QCOMPARE(account->text(), u"reader"_s);
    QCOMPARE(password->text(), u" secret "_s);
    QVERIFY(panel->isHidden());
}

// With "记住下载列表" on, the window shows the list as the window before it left it.
void TestDownloadWindow::savedListShownOnLoad()
{
    // true gives the session a list database in the test folder.
    WindowRig rig(true);
    fFileDownload* w = rig.load();
    rig.add(u"waiting"_s);
    rig.add(u"done"_s, DownloadState::Completed);
    // Closing empties the session's list, so the rows shown after reloading come back from the
    // database.
    QVERIFY(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!rig.window);

    w = rig.load();
    const QAbstractItemModel* shown = listView(w)->model();
    QCOMPARE(shown->rowCount(), 2);
    // The rows come back in the order they were added, with their states.
    QCOMPARE(shown->index(0, DownloadList::Name).data().toString(), u"waiting"_s);
    QCOMPARE(shown->index(1, DownloadList::Name).data().toString(), u"done"_s);
    QCOMPARE(w->downloadList().state(w->downloadList().keyAt(1)), DownloadState::Completed);
}

ZORV_TEST_MAIN(TestDownloadWindow)
#include "tst_downloadwindow.moc"
