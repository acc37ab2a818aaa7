#include "BrowserFixture.h"
#include "FindChild.h"
#include "TestContext.h"
#include "TestMain.h"
#include "app/AppServices.h"
#include "app/UiServices.h"
#include "app/fOption.h"
#include "download/DownloadList.h"
#include "download/DownloadScheduler.h"
#include "download/fFileDownload.h"
#include "files/Form_Copy_Move.h"
#include "files/fSeleFileSavePath.h"
#include "platform/CacheStore.h"
#include "program/ProgramWindows.h"
#include "search/fWebSearch.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zorvtest;

// What a screen reader finds in the program's windows through the accessibility interfaces,
// the same ones the desktop's accessibility bus serves: every control has a name in the
// user's language and the keyboard reaches it, and what an assistive technology chooses is
// what the program then uses.

namespace {

class EmptyCache final : public CacheStore {
public:
    bool enumerate(const std::function<void(const CacheEntry&)>&) override { return true; }
    std::optional<CacheEntry> lookup(const QString&) override { return std::nullopt; }
    bool remove(const QString&) override { return false; }
};

// The program's windows as the program composes them, on a temporary context, with the sample
// site as the journal.
struct Program {
    explicit Program(BrowserFixture& fixture)
        : ui{ctx.services, ctx.forms, fixture.profile.get(), &network}
    {
        ctx.services.config = AppConfig::forBases(fixture.site.base(), fixture.site.base());
        ctx.shared.setDownloadMethod(2);
        windows = std::make_unique<ProgramWindows>(
            ui, ProgramWindowParts{cache, {ctx.path(u"home"_s), ctx.path(u"cache"_s)}, {}},
            StartupSteps{}, [] {});
    }
    ~Program()
    {
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TestContext ctx;
    QNetworkAccessManager network;
    EmptyCache cache;
    UiServices ui;
    std::unique_ptr<ProgramWindows> windows;
};

bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// The name a screen reader announces. On this desktop a combo box's own name is the item it
// holds: what it is for is the label it is labelled by.
QString spokenName(QAccessibleInterface* control)
{
    QStringList labels;
    for (const auto& [label, relation] : control->relations(QAccessible::Label)) {
        labels << label->text(QAccessible::Name).trimmed();
    }
    const QString label = labels.join(u' ').trimmed();
    if (control->role() == QAccessible::ComboBox) {
        return label;
    }
    const QString name = control->text(QAccessible::Name).trimmed();
    return name.isEmpty() ? label : name;
}

bool isChinese(const QString& text)
{
    static const QRegularExpression han(u"\\p{Han}"_s);
    return text.contains(han);
}

bool isItemView(QAccessible::Role role)
{
    return role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table;
}

// Every control below root that a screen reader could not name or the keyboard cannot reach,
// as "role 'name' (objectName): what is wrong".
void collectProblems(QAccessibleInterface* node, QStringList& problems)
{
    const QAccessible::Role role = node->role();
    if (isControl(role)) {
        const QString name = spokenName(node);
        const QString who = u"%1 '%2' (%3)"_s.arg(int(role)).arg(name).arg(
            node->object() ? node->object()->objectName() : QString());
        if (!isChinese(name)) {
            problems << who + u": no name in Chinese"_s;
        }
        if (role != QAccessible::MenuItem && !node->state().focusable) {
            problems << who + u": the keyboard cannot reach it"_s;
        }
    }
    if (node->object() && node->object()->inherits("QWebEngineView")) {
        return; // the page's content is the site's
    }
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child) {
            continue;
        }
        const QAccessible::Role childRole = child->role();
        if (isItemView(role)) {
            // Rows are content; the column headers say what the columns hold.
            if (childRole == QAccessible::ColumnHeader
                && !isChinese(child->text(QAccessible::Name))) {
                problems << u"column header '%1' of '%2'"_s.arg(child->text(QAccessible::Name),
                                                                spokenName(node));
            }
            continue;
        }
        if (role == QAccessible::ComboBox && childRole == QAccessible::List) {
            continue; // the combo box's own pop-up list
        }
        collectProblems(child, problems);
    }
}

QAccessibleInterface* accessibleOf(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The first interface below node with that role and name.
QAccessibleInterface* findAccessible(QAccessibleInterface* node, QAccessible::Role role,
                                     const QString& name)
{
    if (node->role() == role && node->text(QAccessible::Name) == name) {
        return node;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i)) {
            if (QAccessibleInterface* found = findAccessible(child, role, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

void doAction(QObject* control, const QString& action)
{
    QAccessibleInterface* iface = accessibleOf(control);
    QVERIFY(iface && iface->actionInterface());
    QVERIFY2(iface->actionInterface()->actionNames().contains(action), qPrintable(action));
    iface->actionInterface()->doAction(action);
}

// Selects the item of that text in a combo box's list, as an assistive technology does
// without a keyboard: by the list item's toggle action.
void selectInComboList(QComboBox* combo, const QString& text)
{
    QAccessibleInterface* box = accessibleOf(combo);
    QAccessibleInterface* list = nullptr;
    for (int i = 0; i < box->childCount() && !list; ++i) {
        if (box->child(i)->role() == QAccessible::List) {
            list = box->child(i);
        }
    }
    QVERIFY(list);
    QAccessibleInterface* item = findAccessible(list, QAccessible::ListItem, text);
    QVERIFY2(item && item->actionInterface(), qPrintable(text));
    item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_fixture = std::make_unique<BrowserFixture>(); }
    void cleanupTestCase() { m_fixture.reset(); }

    void everyControlIsNamedAndReachable_data();
    void everyControlIsNamedAndReachable();
    void downloadWindowUsesWhatIsChosen();
    void copyDialogUsesWhatIsChosen();
    void menuEntriesAnswerAtOnce();
    void valuesAreRead();

private:
    std::unique_ptr<BrowserFixture> m_fixture;
};

void TestAccessibility::everyControlIsNamedAndReachable_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window : {"fCover", "fWebSearch", "fFileDownload", "fIEcache", "fOption",
                               "fSeleFileSavePath", "Form_Copy_Move"}) {
        QTest::newRow(window) << QString::fromLatin1(window);
    }
}

void TestAccessibility::everyControlIsNamedAndReachable()
{
    QFETCH(QString, window);
    Program p(*m_fixture);
    std::unique_ptr<QWidget> dialog;
    QWidget* w = nullptr;
    if (window == u"fOption"_s) {
        dialog = std::make_unique<fOption>(p.ui);
    } else if (window == u"fSeleFileSavePath"_s) {
        dialog = std::make_unique<fSeleFileSavePath>(p.ui);
    } else if (window == u"Form_Copy_Move"_s) {
        dialog = std::make_unique<Form_Copy_Move>(p.ctx.services);
    } else {
        w = p.ctx.forms.load(window);
    }
    if (dialog) {
        w = dialog.get();
    }
    QVERIFY(w);
    QAccessibleInterface* top = accessibleOf(w);
    // Announced as a window, not as a part of one.
    QVERIFY(top->role() == QAccessible::Window || top->role() == QAccessible::Dialog);
    QStringList problems;
    collectProblems(top, problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n"_s)));
}

void TestAccessibility::downloadWindowUsesWhatIsChosen()
{
    Program p(*m_fixture);
    auto* w = p.ctx.forms.loadAs<fFileDownload>(u"fFileDownload"_s);
    QVERIFY(w);
    DownloadScheduler& scheduler = w->scheduler();

    // Each same-name option by its toggle action, none of them the one checked before.
    const QList<std::pair<QString, SameNameOption>> options{
        {u"Option1"_s, SameNameOption::Skip},
        {u"Option2"_s, SameNameOption::Overwrite},
        {u"Option3"_s, SameNameOption::Rename},
        {u"Option1"_s, SameNameOption::Skip}};
    for (const auto& [name, option] : options) {
        auto* radio = child<QRadioButton>(w, name);
        doAction(radio, QAccessibleActionInterface::toggleAction());
        QVERIFY2(radio->isChecked(), qPrintable(name));
        QCOMPARE(scheduler.sameNameOption(), option);
    }

    auto* autoStart = child<QCheckBox>(w, u"Check3"_s);
    for (bool on : {true, false}) {
        doAction(autoStart, QAccessibleActionInterface::toggleAction());
        QCOMPARE(scheduler.autoStart(), on);
    }

    // Combo boxes take the item selected in their list.
    selectInComboList(child<QComboBox>(w, u"Combo1"_s), u"4"_s);
    QCOMPARE(scheduler.threadCount(), 4);
    selectInComboList(child<QComboBox>(w, u"Combo2"_s), u"3"_s);
    QCOMPARE(scheduler.interval(), 3);
    selectInComboList(child<QComboBox>(w, u"Combo4"_s), u"文件类型为HTM和HTML项"_s);
    QCOMPARE(scheduler.redownloadChoice(), DownloadScheduler::RedownloadChoice::HtmlPages);

    // A button by its press action: "切换" switches the download method.
    auto* method = child<QLabel>(w, u"Label7"_s);
    const QString before = method->text();
    doAction(child<QPushButton>(w, u"Command26"_s), QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(method->text() != before);

    // A row's state, which the list shows as a picture, is read with its name.
    DownloadList& list = w->downloadList();
    list.addItem(u"http://127.0.0.1:9/a.pdf"_s, u"a"_s, u"pdf"_s, p.ctx.path(u"files/"_s), {});
    list.setState(u"http://127.0.0.1:9/a.pdf"_s, DownloadState::Completed);
    auto* view = child<QTreeView>(w, u"ListView3"_s);
    view->doItemsLayout(); // as a paint would
    QAccessibleInterface* rows = accessibleOf(view);
    QVERIFY(rows && rows->tableInterface());
    QAccessibleInterface* cell = rows->tableInterface()->cellAt(0, DownloadList::Name);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), u"a（已完成）"_s);
}

void TestAccessibility::copyDialogUsesWhatIsChosen()
{
    Program p(*m_fixture);
    Form_Copy_Move dialog(p.ctx.services);
    // The conflict options by their toggle actions, each one not checked before.
    for (int option : {2, 5, 1, 3}) {
        const QString name = u"Option1(%1)"_s.arg(option);
        doAction(child<QRadioButton>(&dialog, name), QAccessibleActionInterface::toggleAction());
        QCOMPARE(dialog.optionIndex(), option);
    }
    // The folder box takes a recent folder selected in its list.
    auto* folder = child<QComboBox>(&dialog, u"Combo1"_s);
    folder->addItem(u"/tmp/one/"_s);
    folder->addItem(u"/tmp/two/"_s);
    selectInComboList(folder, u"/tmp/two/"_s);
    QCOMPARE(folder->currentText(), u"/tmp/two/"_s);
}

void TestAccessibility::menuEntriesAnswerAtOnce()
{
    Program p(*m_fixture);
    auto* w = p.ctx.forms.loadAs<fFileDownload>(u"fFileDownload"_s);
    QVERIFY(w);
    // The entry opens the options dialog, which waits for its answer: the entry's action has
    // returned before the dialog runs.
    bool choosing = false;
    int shownWhileChoosing = 0;
    int shown = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
        if (auto* modal = qobject_cast<fOption*>(QApplication::activeModalWidget())) {
            shownWhileChoosing += choosing;
            ++shown;
            modal->reject();
        }
    });
    closer.start(5);
    QAccessibleInterface* options =
        findAccessible(accessibleOf(w->menuBar()), QAccessible::MenuItem, u"设置"_s);
    QVERIFY(options && options->actionInterface());
    choosing = true;
    options->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    choosing = false;
    QTRY_COMPARE(shown, 1);
    QCOMPARE(shownWhileChoosing, 0);

    // Chosen in an open pop-up menu, an entry closes the menu as a click does.
    auto* popup = child<QMenu>(w, u"menu下载"_s);
    popup->popup(w->mapToGlobal(QPoint(20, 20)));
    QTRY_VERIFY(popup->isVisible());
    QAccessibleInterface* none =
        findAccessible(accessibleOf(popup), QAccessible::MenuItem, u"全不选"_s);
    QVERIFY(none && none->actionInterface());
    none->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!popup->isVisible());
}

void TestAccessibility::valuesAreRead()
{
    // Labels that show a value are read by the value, with what it means as the description.
    Program p(*m_fixture);
    auto* w = p.ctx.forms.loadAs<fWebSearch>(u"fWebSearch"_s);
    QVERIFY(w);
    const QList<std::pair<QString, QString>> labels{{u"Label1"_s, u"列表条数"_s},
                                                    {u"StatusBar1Panel3"_s, u"分析结果"_s}};
    for (const auto& [name, meaning] : labels) {
        auto* label = child<QLabel>(w, name);
        label->setText(u"本次分析成功：3条"_s);
        QAccessibleInterface* iface = accessibleOf(label);
        QCOMPARE(iface->text(QAccessible::Name), label->text());
        QCOMPARE(iface->text(QAccessible::Description), meaning);
    }
}

ZORV_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
