/*
 * Tests the cache viewer form and ClearBrowserCache against an in-memory cache store and folders
 * built under a TestContext. Each test makes a Viewer fixture, which registers a factory that
 * builds the form over the fixture's store and locations. The test then loads the form, clicks its
 * buttons, and checks the file list, labels, prompts and the store's removed record. Store entries
 * and files must be in place before the listing button is clicked, because the list is only built
 * at that point. otherUsersFiles hands folders to other user ids, so it runs only as root.
 */
#include "FindChild.h"
#include "FolderOwners.h"
#include "TestContext.h"
#include "TestMain.h"
#include "cache/ReportListModel.h"
#include "cache/fIEcache.h"
#include "files/Form_Copy_Move.h"
#include "platform/CacheStore.h"
#include "platform/ProcessSetup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// Parent folders are made first, so nested paths work. A failed open records the failure and
// returns from this helper only, so the calling test keeps running.
void writeFile(const QString& path, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A cache store of listed entries; removing one takes it and its file away.
class FakeStore final : public CacheStore {
public:
    // Entries are visited in list order. When breakAt matches an index, the walk stops before that
    // entry and returns false, as an enumeration that breaks off would. For example, breakAt 1
    // with two entries visits only the first. The default of -1 never matches, so every entry is
    // visited and true is returned.
    bool enumerate(const std::function<void(const CacheEntry&)>& visit) override
    {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (i == breakAt) {
                return false;
            }
            visit(entries.at(i));
        }
        return true;
    }
    // Each call is counted, so a test can prove the viewer never resolved a URL through the store.
    // The first entry with a matching sourceUrl wins.
    std::optional<CacheEntry> lookup(const QString& url) override
    {
        ++lookups;
        for (const CacheEntry& entry : std::as_const(entries)) {
            if (entry.sourceUrl == url) {
                return entry;
            }
        }
        return std::nullopt;
    }
    // Every URL asked for is recorded in call order, even one that matches nothing. The return
    // value is true only when at least one entry was dropped.
    bool remove(const QString& url) override
    {
        removed << url;
        return entries.removeIf([&](const CacheEntry& e) { return e.sourceUrl == url; }) > 0;
    }
    QList<CacheEntry> entries;
    QStringList removed;
    qsizetype breakAt = -1;
    int lookups = 0;
};

// The registered factory captures this fixture's address, so the fixture must outlive every load
// of the form. The locations put alice's home and cache folder inside the test context, tagged
// with the given user id.
struct Viewer {
    // userId: the user the program runs as (the process's own by default).
    explicit Viewer(TestContext& ctx, uint userId = effectiveUserId())
        : locations{ctx.path(u"home/alice"_s), ctx.path(u"home/alice/.local/share/zorv/cache"_s),
                    userId}
    {
        ctx.forms.registerForm(u"fIEcache"_s,
                               [&ctx, this] { return new fIEcache(ctx.ui, store, locations); });
    }
    FakeStore store;
    CacheLocations locations;
};

// Cells are read in the model's current row order, so comparisons after a sort see the sorted
// order.
QStringList column(const fIEcache& viewer, int c)
{
    QStringList cells;
    for (const QStringList& row : viewer.fileList()->rows()) {
        cells << row.at(c);
    }
    return cells;
}

// Rows are selected by their current model index with the Rows flag, so each whole row is picked.
// The clear call means only the given rows end up selected.
void select(fIEcache& viewer, const QList<int>& rows)
{
    QItemSelectionModel* selection = child<QTreeView>(&viewer, u"ListView1"_s)->selectionModel();
    selection->clear();
    for (int row : rows) {
        selection->select(viewer.fileList()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

} // namespace

class TestCacheViewer : public QObject {
    Q_OBJECT
private slots:
    void windowLayout();
    void ownCacheListing();
    void ownCacheListingBreaksOff();
    void allUsersListingAndDeleteAll();
    void deleteSelected();
    void sortByColumn();
    void copySelectedOpensTheDialog();
    void clearBrowserCache_data();
    void clearBrowserCache();
    void otherUsersFiles_data();
    void otherUsersFiles();
};

// Checks the static layout: the title, a fixed size, six captioned buttons, the count label, the
// three list headers, a read-only file list, an empty tag, and that closing unloads the form.
void TestCacheViewer::windowLayout()
{
    TestContext ctx;
    Viewer fixture(ctx);
    auto* viewer = ctx.forms.loadAs<fIEcache>(u"fIEcache"_s);
    QVERIFY(viewer);
    QCOMPARE(viewer->windowTitle(), u"IE浏览器Cookie 缓存和历史列表"_s);
    QCOMPARE(viewer->minimumSize(), viewer->maximumSize()); // fixed
    const QList<QPair<QString, QString>> buttons{
        {u"Command1"_s, u"查看我的缓存"_s}, {u"Command7"_s, u"查看所有用户缓存"_s},
        {u"Command2"_s, u"删除所选文件"_s}, {u"Command3"_s, u"全部删除"_s},
        {u"Command6"_s, u"复制选中..."_s},  {u"Command4"_s, u"关闭"_s}};
    int left = -1;
    for (const auto& [name, caption] : buttons) {
        auto* button = viewer->findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->text(), caption);
        // X positions must strictly increase, so the buttons sit left to right in the listed
        // order.
        QVERIFY(button->x() > left); // one row, in this order
        left = button->x();
    }
    QCOMPARE(viewer->findChild<QLabel*>(u"Label1"_s)->text(), u"000"_s);
    const auto headers = [](QTreeView* list) {
        QStringList texts;
        for (int i = 0; i < list->model()->columnCount(); ++i) {
            texts << list->model()->headerData(i, Qt::Horizontal).toString();
        }
        return texts;
    };
    QCOMPARE(headers(viewer->findChild<QTreeView*>(u"ListView2"_s)),
             (QStringList{u"用户名"_s, u"文件夹"_s}));
    QCOMPARE(headers(viewer->findChild<QTreeView*>(u"ListView3"_s)), QStringList{u"文件夹"_s});
    QCOMPARE(headers(viewer->findChild<QTreeView*>(u"ListView1"_s)),
             (QStringList{u"URL"_s, u"TYPE"_s, u"SIZE(Byte)"_s, u"FilePath"_s}));
    QCOMPARE(child<QTreeView>(viewer, u"ListView1"_s)->editTriggers(),
             QAbstractItemView::NoEditTriggers);
    QVERIFY(viewer->fileListTag().isEmpty());
    // The upper-case name still finds the form, so the loaded check must match names regardless of
    // case.
    QVERIFY(IsFormLoaded(u"FIECACHE"_s));
    child<QPushButton>(viewer, u"Command4"_s)->click();
    QVERIFY(!IsFormLoaded(u"fIEcache"_s));
}

// Five entries go in and four rows come out. The entry lacking the Normal flag is dropped, while
// extra bits beside Normal still give a row.
void TestCacheViewer::ownCacheListing()
{
    TestContext ctx;
    Viewer fixture(ctx);
    writeFile(ctx.path(u"files/a.pdf"_s), "12345");
    writeFile(ctx.path(u"files/.hidden.gif"_s), "12");
    fixture.store.entries = {
        {u"http://h/a.pdf"_s, ctx.path(u"files/a.pdf"_s), CacheEntry::Normal},
        {u"http://h/Cookie:me@h/"_s, QString(), 0x100000}, // not a normal entry: no row
        {u"http://h/page.php?id=5"_s, QString(), CacheEntry::Normal | 0x4},
        {u"http://h/gone.pdf"_s, ctx.path(u"files/gone.pdf"_s), CacheEntry::Normal},
        {u"http://h/x.gif"_s, ctx.path(u"files/.hidden.gif"_s), CacheEntry::Normal},
    };
    auto* viewer = ctx.forms.loadAs<fIEcache>(u"fIEcache"_s);
    child<QPushButton>(viewer, u"Command1"_s)->click();
    QCOMPARE(column(*viewer, 0),
             (QStringList{u"http://h/a.pdf"_s, u"http://h/page.php?id=5"_s, u"http://h/gone.pdf"_s,
                          u"http://h/x.gif"_s}));
    // The type comes from the URL's extension with any query left off, so "page.php?id=5" gives
    // "php".
    QCOMPARE(column(*viewer, 1), (QStringList{u"pdf"_s, u"php"_s, u"pdf"_s, u"gif"_s}));
    // Size and path are filled only for a.pdf. gone.pdf has no file, and the dot-prefixed file is
    // left blank even though it exists.
    QCOMPARE(column(*viewer, 2), (QStringList{u"5"_s, QString(), QString(), QString()}));
    QCOMPARE(column(*viewer, 3),
             (QStringList{ctx.path(u"files/a.pdf"_s), QString(), QString(), QString()}));
    QCOMPARE(child<QLabel>(viewer, u"Label1"_s)->text(), u"共有4 个文件"_s);
    QCOMPARE(viewer->fileListTag(), u"我的缓存"_s);
}

// When enumeration fails part way, the rows made so far stay and the label gets an error prefix
// with that row count.
void TestCacheViewer::ownCacheListingBreaksOff()
{
    TestContext ctx;
    Viewer fixture(ctx);
    writeFile(ctx.path(u"files/a.pdf"_s));
    fixture.store.entries = {{u"http://h/a.pdf"_s, ctx.path(u"files/a.pdf"_s), CacheEntry::Normal},
                             {u"http://h/b.pdf"_s, QString(), CacheEntry::Normal}};
    // Stops before the second entry, so only a.pdf is listed.
    fixture.store.breakAt = 1;
    auto* viewer = ctx.forms.loadAs<fIEcache>(u"fIEcache"_s);
    viewer->Command1_Click();
    QCOMPARE(child<QLabel>(viewer, u"Label1"_s)->text(), u"出错!!!共有1 个文件"_s);
    QCOMPARE(column(*viewer, 0), QStringList{u"http://h/a.pdf"_s}); // the rows so far stay
    QCOMPARE(column(*viewer, 3), QStringList{QString()}); // paths are not looked up
    QCOMPARE(fixture.store.lookups, 0);
}

// Lists every user's cache folders, then deletes everything deletable. The symlink to an outside
// folder checks that deletion does not follow it.
void TestCacheViewer::allUsersListingAndDeleteAll()
{
    TestContext ctx;
    Viewer fixture(ctx);
    const QString own = fixture.locations.internetCacheFolder;
    const QString bobCache = ctx.path(u"home/bob/.cache/chromium/Default/Cache"_s);
    writeFile(own + u"/Cache/Cache_Data/0123456789abcdef_0"_s, "entry");
    writeFile(own + u"/Cache/Cache_Data/index-dir/the-real-index"_s, "index");
    writeFile(bobCache + u"/Cache_Data/notes.TXT"_s, "keep me");
    writeFile(bobCache + u"/Cache_Data/f_000001"_s, "1234567");
    QDir().mkpath(bobCache + u"/empty/nested"_s);
    writeFile(ctx.path(u"outside/precious.pdf"_s));
    QVERIFY(QFile::link(ctx.path(u"outside"_s), bobCache + u"/Cache_Data/link"_s));

    auto* viewer = ctx.forms.loadAs<fIEcache>(u"fIEcache"_s);
    child<QPushButton>(viewer, u"Command7"_s)->click();
    QCOMPARE(viewer->fileListTag(), u"所有缓存"_s);
    QCOMPARE(child<QLabel>(viewer, u"Label1"_s)->text(), u"共有4 个文件"_s);
    QStringList rows;
    // Rows are joined and sorted because the order of the folder walk is not fixed.
    for (const QStringList& row : viewer->fileList()->rows()) {
        rows << row.join(u'|');
    }
    rows.sort();
    QCOMPARE(
        rows,
        (QStringList{u"用户:alice||5|"_s + own + u"/Cache/Cache_Data/0123456789abcdef_0"_s,
                     u"用户:alice||5|"_s + own + u"/Cache/Cache_Data/index-dir/the-real-index"_s,
                     u"用户:bob|TXT|7|"_s + bobCache + u"/Cache_Data/notes.TXT"_s,
                     u"用户:bob||7|"_s + bobCache + u"/Cache_Data/f_000001"_s}));
    // Two users are found, alice and bob, and there is one folder row per entry in CacheFolders.
    QCOMPARE(viewer->userList()->rowCount(), 2);
    QCOMPARE(viewer->folderList()->rowCount(), viewer->CacheFolders.size());
    QCOMPARE(viewer->ProfileFolders.size(), 2);

    child<QPushButton>(viewer, u"Command3"_s)->click();
    // Everything but the text file went, empty folders too, and the listing was made again.
    QCOMPARE(child<QLabel>(viewer, u"Label1"_s)->text(), u"共有1 个文件"_s);
    QCOMPARE(column(*viewer, 3), QStringList{bobCache + u"/Cache_Data/notes.TXT"_s});
    QVERIFY(!QFileInfo::exists(bobCache + u"/empty"_s));
    // alice's "/Cache" subtree is gone, but her cache folder itself is kept.
    QVERIFY(!QFileInfo::exists(own + u"/Cache"_s));
    QVERIFY(QFileInfo(own).isDir());
    // The file behind the symlink survives, and the store is not touched when deleting from the
    // all-users listing.
    QVERIFY(QFileInfo::exists(ctx.path(u"outside/precious.pdf"_s)));
    QVERIFY(fixture.store.removed.isEmpty());
}

void TestCacheViewer::deleteSelected()
{
    TestContext ctx;
    Viewer fixture(ctx);
    for (const QString& name : {u"a.pdf"_s, u"b.pdf"_s, u"c.pdf"_s}) {
        writeFile(ctx.path(u"files/"_s + name));
        fixture.store.entries.append(
            {u"http://h/"_s + name, ctx.path(u"files/"_s + name), CacheEntry::Normal});
    }
    auto* viewer = ctx.forms.loadAs<fIEcache>(u"fIEcache"_s);
    // c.pdf is deleted on disk after listing, so a rebuilt list shows an empty path for it.
    viewer->Command1_Click();
    // Nothing selected: nothing goes, but the list is made again.
    QFile::remove(ctx.path(u"files/c.pdf"_s));
    child<QPushButton>(viewer, u"Command2"_s)->click();
    QVERIFY(fixture.store.removed.isEmpty());
    QCOMPARE(column(*viewer, 3).last(), QString());

    // Rows 0 and 2 are a.pdf and c.pdf. Their URLs reach the store in row order, even though
    // c.pdf's file is already missing.
    select(*viewer, {0, 2});
    child<QPushButton>(viewer, u"Command2"_s)->click();
    QCOMPARE(fixture.store.removed, (QStringList{u"http://h/a.pdf"_s, u"http://h/c.pdf"_s}));
    QVERIFY(!QFileInfo::exists(ctx.path(u"files/a.pdf"_s)));
    // After deletion the list is rebuilt from the store, so only b.pdf is left.
    QCOMPARE(column(*viewer, 0), QStringList{u"http://h/b.pdf"_s});
    QCOMPARE(child<QLabel>(viewer, u"Label1"_s)->text(), u"共有1 个文件"_s);
}

// Three files with sizes 9, 100 and 20, plus one entry without a file, whose size cell is empty.
void TestCacheViewer::sortByColumn()
{
    TestContext ctx;
    Viewer fixture(ctx);
    for (const auto& [name, size] :
         QList<QPair<QString, int>>{{u"b.gif"_s, 9}, {u"a.pdf"_s, 100}, {u"c.htm"_s, 20}}) {
        writeFile(ctx.path(u"files/"_s + name), QByteArray(size, 'x'));
        fixture.store.entries.append(
            {u"http://h/"_s + name, ctx.path(u"files/"_s + name), CacheEntry::Normal});
    }
    fixture.store.entries.append({u"http://h/none.js"_s, QString(), CacheEntry::Normal});
    auto* viewer = ctx.forms.loadAs<fIEcache>(u"fIEcache"_s);
    viewer->Command1_Click();
    QHeaderView* header = child<QTreeView>(viewer, u"ListView1"_s)->header();
    // Emitting the header's signal directly stands in for a user click. A text sort would give
    // "9", "20", "100" when descending, so the expected "100", "20", "9" proves a numeric compare,
    // with the empty cell last.
    header->sectionClicked(2); // "SIZE(Byte)": by number, descending first
    QCOMPARE(column(*viewer, 2), (QStringList{u"100"_s, u"20"_s, u"9"_s, QString()}));
    header->sectionClicked(2);
    QCOMPARE(column(*viewer, 2), (QStringList{QString(), u"9"_s, u"20"_s, u"100"_s}));
    // One order for every column: the next click on another column flips it again.
    header->sectionClicked(1);
    QCOMPARE(column(*viewer, 1), (QStringList{u"pdf"_s, u"js"_s, u"htm"_s, u"gif"_s}));
    QCOMPARE(header->sortIndicatorSection(), 1);
}

// The copy button opens a modal Form_Copy_Move. The test drives it from a timer, because click()
// does not return until the dialog closes.
void TestCacheViewer::copySelectedOpensTheDialog()
{
    TestContext ctx;
    Viewer fixture(ctx);
    writeFile(ctx.path(u"files/a.pdf"_s), "pdf body");
    fixture.store.entries = {{u"http://h/a.pdf"_s, ctx.path(u"files/a.pdf"_s), CacheEntry::Normal},
                             {u"http://h/b.pdf"_s, QString(), CacheEntry::Normal}};
    auto* viewer = ctx.forms.loadAs<fIEcache>(u"fIEcache"_s);
    viewer->Command1_Click();

    QStringList captions;
    QList<QStringList> sources;
    const QString dest = ctx.path(u"out/"_s);
    // Works the modal dialog as a user would: the folder, then start, then close.
    const std::function<void()> drive = [&] {
        auto* dialog = qobject_cast<Form_Copy_Move*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, viewer, drive);
            return;
        }
        captions << dialog->windowTitle();
        sources << dialog->SourceFiles;
        QVERIFY(!dialog->IsMove);
        child<QComboBox>(dialog, u"Combo1"_s)->setEditText(dest);
        child<QPushButton>(dialog, u"Command1"_s)->click();
        child<QPushButton>(dialog, u"Command2"_s)->click();
    };
    QTimer::singleShot(0, viewer, drive);
    // Even with nothing selected the dialog opens, with a caption counting 0 files.
    child<QPushButton>(viewer, u"Command6"_s)->click(); // nothing selected
    select(*viewer, {0, 1});
    QTimer::singleShot(0, viewer, drive);
    // Both rows are selected, but b.pdf has no path, so only a.pdf is passed and the caption
    // counts 1.
    child<QPushButton>(viewer, u"Command6"_s)->click();
    QCOMPARE(captions, (QStringList{u"复制文件：0 个文件..."_s, u"复制文件：1 个文件..."_s}));
    QCOMPARE(sources.last(), QStringList{ctx.path(u"files/a.pdf"_s)});
    // dest ends in a slash, so appending the file name gives the copied file's path.
    QFile copied(dest + u"a.pdf"_s);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("pdf body"));
    QCOMPARE(viewer->fileRowCount(), 2); // the viewer's list stays as it was
}

// Runs the clear once without a closing message and once with one.
void TestCacheViewer::clearBrowserCache_data()
{
    QTest::addColumn<bool>("report");
    QTest::newRow("quiet") << false;
    QTest::newRow("reported") << true;
}

void TestCacheViewer::clearBrowserCache()
{
    QFETCH(bool, report);
    TestContext ctx;
    Viewer fixture(ctx);
    writeFile(ctx.path(u"files/a.pdf"_s));
    writeFile(fixture.locations.internetCacheFolder + u"/Cache/Cache_Data/0123456789abcdef_0"_s);
    fixture.store.entries = {{u"http://h/a.pdf"_s, ctx.path(u"files/a.pdf"_s), CacheEntry::Normal},
                             {u"http://h/cookie"_s, QString(), CacheEntry::Normal}};
    // Called without loading the form. Only the store entry with a file path is removed, along
    // with its file, and alice's "/Cache" folder is deleted.
    ClearBrowserCache(ctx.ui, report);
    QCOMPARE(fixture.store.removed, QStringList{u"http://h/a.pdf"_s});
    QVERIFY(!QFileInfo::exists(ctx.path(u"files/a.pdf"_s)));
    QVERIFY(!QFileInfo::exists(fixture.locations.internetCacheFolder + u"/Cache"_s));
    QVERIFY(!IsFormLoaded(u"fIEcache"_s));
    // The closing message appears only when report is true, and it uses the Information icon.
    QCOMPARE(ctx.prompter.messages(), report ? QStringList{u"IE缓存清空完毕！"_s} : QStringList());
    if (report) {
        QCOMPARE(ctx.prompter.boxes.first().icon, Prompter::Icon::Information);
    }
}

// Three cases for how bob's cache files are treated. An ordinary user (4242) sees them as
// read-only and is never asked. Root is asked and either declines or agrees. Bob has three listed
// files, but only two can be deleted, hence "3" in the listing note and "2" in the question.
void TestCacheViewer::otherUsersFiles_data()
{
    QTest::addColumn<uint>("userId"); // alice, whose program runs, owns her profile
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("fileNote");
    QTest::addColumn<QString>("listingNote");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QString>("deletionNote");
    QTest::addColumn<bool>("bobsFilesGo");
    const QStringList asked{u"将删除其他 1 个用户配置中的 2 个文件，是否继续？"_s};
    QTest::newRow("ordinary user")
        << 4242u << true << u"其他用户的文件，只读"_s
        << u"其他 1 个用户配置中的 3 个文件只读，不会删除。"_s << QStringList()
        << u"跳过了其他用户的 2 个只读文件。"_s << false;
    QTest::newRow("root, declined") << 0u << false << u"其他用户的文件，删除前会询问"_s
                                    << u"其他 1 个用户配置中的 3 个文件，删除前会先询问。"_s
                                    << asked << u"保留了其他用户的 2 个文件。"_s << false;
    QTest::newRow("root, agreed") << 0u << true << u"其他用户的文件，删除前会询问"_s
                                  << u"其他 1 个用户配置中的 3 个文件，删除前会先询问。"_s << asked
                                  << QString() << true;
}

// Root is needed to give bob's home to kOtherUserId and alice's to userId. userId also becomes the
// program's own user in the fixture.
void TestCacheViewer::otherUsersFiles()
{
    if (!runningAsRoot()) {
        QSKIP("giving folders to other users needs root");
    }
    QFETCH(uint, userId);
    QFETCH(bool, answer);
    TestContext ctx;
    Viewer fixture(ctx, userId);
    const QString own = fixture.locations.internetCacheFolder;
    const QString bob = ctx.path(u"home/bob"_s);
    const QString bobCache = bob + u"/.cache/chromium/Default/Cache"_s;
    writeFile(own + u"/Cache/Cache_Data/0123456789abcdef_0"_s);
    writeFile(bobCache + u"/Cache_Data/notes.txt"_s); // listed, never deleted
    writeFile(bobCache + u"/Cache_Data/f_000001"_s);
    writeFile(bobCache + u"/Cache_Data/f_000002"_s);
    QVERIFY(zorvtest::giveToUser(bob, zorvtest::kOtherUserId));
    QVERIFY(zorvtest::giveToUser(ctx.path(u"home/alice"_s), userId));
    // A snapshot of bob's tree lets the test prove nothing there changed when his files are kept.
    const QStringList bobBefore = zorvtest::treeState(bob);

    auto* viewer = ctx.forms.loadAs<fIEcache>(u"fIEcache"_s);
    viewer->show();
    child<QPushButton>(viewer, u"Command7"_s)->click();
    // Four rows: alice's one entry plus bob's three files.
    QCOMPARE(child<QLabel>(viewer, u"Label1"_s)->text(), u"共有4 个文件"_s);
    QTEST(child<QLabel>(viewer, u"accessNote"_s)->text(), "listingNote");
    // Every row of bob's says whose it is, to the eye (tool tip) and to a screen reader.
    QFETCH(QString, fileNote);
    // Bob's rows carry fileNote as their accessible description and at the end of their tool tip.
    // Every other row has neither.
    for (int row = 0; row < viewer->fileRowCount(); ++row) {
        const bool bobs = viewer->fileRow(row).path.startsWith(bob + u'/');
        const QModelIndex index = viewer->fileList()->index(row, 0);
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), bobs ? fileNote : QString());
        QCOMPARE(index.data(Qt::ToolTipRole).toString().endsWith(fileNote), bobs);
    }
    for (int row = 0; row < viewer->userList()->rowCount(); ++row) {
        const bool bobs = viewer->userList()->cell(row, 0) == u"bob"_s;
        QCOMPARE(viewer->userList()->rowNote(row).isEmpty(), !bobs);
    }

    // The queued answer feeds the question box. In the ordinary-user case no question is asked, so
    // it goes unused.
    ctx.prompter.questionAnswers.enqueue(answer);
    child<QPushButton>(viewer, u"Command3"_s)->click();
    QStringList questions;
    // The texts of all boxes shown are collected. Only the root cases expect the deletion
    // question.
    for (const auto& box : ctx.prompter.boxes) {
        questions << box.text;
    }
    QTEST(questions, "questions");
    QVERIFY(!QFileInfo::exists(own + u"/Cache/Cache_Data/0123456789abcdef_0"_s));
    QFETCH(bool, bobsFilesGo);
    // When root agrees, only notes.txt remains. Otherwise bob's tree is unchanged and his three
    // rows stay listed while alice's row is gone.
    if (bobsFilesGo) {
        QCOMPARE(column(*viewer, 3), QStringList{bobCache + u"/Cache_Data/notes.txt"_s});
    } else {
        QCOMPARE(zorvtest::treeState(bob), bobBefore);
        QCOMPARE(viewer->fileRowCount(), 3);
    }
    QFETCH(QString, deletionNote);
    // Only the start is checked, because the note may carry more text. On failure the actual label
    // text is printed.
    QVERIFY2(child<QLabel>(viewer, u"accessNote"_s)->text().startsWith(deletionNote),
             qPrintable(child<QLabel>(viewer, u"accessNote"_s)->text()));
    viewer->close();

    // Clearing the browser cache keeps to the same rules and says what it left.
    ctx.prompter.boxes.clear();
    ctx.prompter.questionAnswers.enqueue(answer);
    ClearBrowserCache(ctx.ui, true);
    // Root is asked again while bob's files are still there.
    QStringList boxes = bobsFilesGo ? QStringList() : questions;
    // The closing message gets the deletion note on a new line. In the agreed case the note is
    // empty, so the plain message is shown.
    boxes << (deletionNote.isEmpty() ? u"IE缓存清空完毕！"_s
                                     : u"IE缓存清空完毕！\n"_s + deletionNote);
    QCOMPARE(ctx.prompter.messages(), boxes);
    if (!bobsFilesGo) {
        QCOMPARE(zorvtest::treeState(bob), bobBefore);
    }
}

// TestCacheViewer is declared with Q_OBJECT in this source file, so its .moc file is included
// after the entry point.
ZORV_TEST_MAIN(TestCacheViewer)
#include "tst_cacheviewer.moc"
