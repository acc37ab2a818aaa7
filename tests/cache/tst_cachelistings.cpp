/*
 * Tests the cache listing and deletion code without a browser. It covers file-type guessing from
 * URLs, recursive file and folder collection that never follows links, the profile layout for each
 * platform, finding the users' cache folders, and the rights a running user has over another
 * owner's profile. It also covers how CacheRowDeleter, removeBeneath and the row and folder
 * removals treat other users' files and links. Entries go through a store that only records
 * removals, questions go to a recording prompter, and tests that hand folders to other users skip
 * unless run as root. The last tests cover sorting and row notes in ReportListModel.
 */
#include "CoreTestMain.h"
#include "Fakes.h"
#include "FolderOwners.h"
#include "cache/CacheListings.h"
#include "cache/CacheOperations.h"
#include "cache/CacheRowDeleter.h"
#include "cache/ReportListModel.h"
#include "platform/CacheStore.h"
#include "platform/ProcessSetup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Creates the parent folders first; the default one-byte content is why listed rows carry the size
// "1".
void writeFile(const QString& path, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A store that records what is removed from it.
class RecordingStore final : public CacheStore {
public:
    // Enumeration and lookup report nothing, so only removals matter; each removal is recorded and
    // succeeds.
    bool enumerate(const std::function<void(const CacheEntry&)>&) override { return true; }
    std::optional<CacheEntry> lookup(const QString&) override { return std::nullopt; }
    bool remove(const QString& url) override
    {
        removed << url;
        return true;
    }
    QStringList removed;
};

// The program's own cache folder, relative to a home folder, as findUnder and the tests lay it
// out.
const QString kOwnSuffix = u"/.local/share/zorv/cache"_s;

// The rows the all-users listing gives for the profiles found, after an own-cache row.
QList<CacheFileRow> listedRows(const UserCacheFolders& found)
{
    // The own-cache row has a URL but neither size nor file, so deleting it can only remove it
    // from the store.
    QList<CacheFileRow> rows{{u"http://h/a.pdf"_s, u"pdf"_s, QString(), QString()}};
    for (const UserCacheFolders::User& user : found.users) {
        QStringList files;
        // Each file of a user's cache becomes a row: the user prefix and name as its text, a type
        // taken from the path, and the path itself.
        CollectFiles(user.cacheFolder, files, true);
        for (const QString& file : std::as_const(files)) {
            rows.append({userRowPrefix() + user.name, GetUrlFileType(file), u"1"_s, file});
        }
    }
    return rows;
}

UserCacheFolders findUnder(const QString& home)
{
    // The layout is chosen as if the program ran on Linux with its own cache in the first home
    // folder, so the profiles root is the parent of that home.
    return FindUserCacheFolders(
        ChooseProfileLayout(u"Linux[64位]"_s, home + u"/alice"_s + kOwnSuffix, home + u"/alice"_s));
}

QStringList questionsOf(const zorvtest::RecordingPrompter& prompter)
{
    QStringList texts;
    for (const auto& box : prompter.boxes) {
        // Only question boxes count; other kinds of box are ignored.
        if (box.kind == zorvtest::RecordingPrompter::Box::Kind::Question) {
            texts << box.text;
        }
    }
    return texts;
}

} // namespace

class TestCacheListings : public QObject {
    Q_OBJECT
private slots:
    void urlFileType_data();
    void urlFileType();
    void collectWalksWithoutLinks();
    void collectAcceptsOnlyAbsolutePaths();
    void profileLayout_data();
    void profileLayout();
    void userCacheFoldersOfATree();
    void cacheFoldersKnowTheirProfileAndNoLinks();
    void administratorFindsTheUsersInHome();
    void profileRights_data();
    void profileRights();
    void deletionRespectsOtherUsers_data();
    void deletionRespectsOtherUsers();
    void otherUsersFolderSwappedForALink();
    void removeBeneathFollowsNoLink_data();
    void removeBeneathFollowsNoLink();
    void rowDeletion_data();
    void rowDeletion();
    void forceDeleteLeavesLinkTargets();
    void emptyFoldersGoInOnePass();
    void sizeColumnSortsByNumber();
    void rowNotesFollowTheirRows();
};

// The rows pin how a type is taken. The text is cut at ?, =, #, a quote, a tab or a second "://".
// The part after the last dot, trimmed of blanks, counts only when no slash follows it and it has
// at most six characters, and letter case is kept.
void TestCacheListings::urlFileType_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::newRow("query") << u"http://h/dir/page.php?id=5"_s << u"php"_s;
    QTest::newRow("cut at = and ?") << u"http://h/dl?file=a.pdf"_s << QString();
    QTest::newRow("second scheme") << u"http://h/go.asp?to=http://x/a.pdf"_s << u"asp"_s;
    // The second "://" cuts the text right after "a.pdf", so the type is pdf.
    QTest::newRow("second scheme right after") << u"http://h/a.pdf://x/b.gif"_s << u"pdf"_s;
    QTest::newRow("seven characters") << u"http://h/report.longext"_s << QString();
    QTest::newRow("six characters") << u"http://h/report.abcdef"_s << u"abcdef"_s;
    QTest::newRow("fragment, case kept") << u"http://h/a.PDF#p2"_s << u"PDF"_s;
    QTest::newRow("local path") << u"/home/u/cache/x/y.gif"_s << u"gif"_s;
    QTest::newRow("no dot") << u"http://h/index"_s << QString();
    QTest::newRow("host only") << u"http://www.h.com"_s << u"com"_s;
    QTest::newRow("folder dot") << u"http://h/a.b/c"_s << QString();
    QTest::newRow("port colon") << u"HTTP://h:8080"_s << QString();
    QTest::newRow("quote") << u"http://h/a.js'x.y"_s << u"js"_s;
    QTest::newRow("spaces trimmed") << u"http://h/a. pdf "_s << u"pdf"_s;
    QTest::newRow("tab cut") << u"http://h/a.htm\tb.c"_s << u"htm"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestCacheListings::urlFileType()
{
    QFETCH(QString, text);
    QTEST(GetUrlFileType(text), "type");
}

void TestCacheListings::collectWalksWithoutLinks()
{
    QTemporaryDir dir;
    const QString cache = dir.filePath(u"cache"_s);
    const QString outside = dir.filePath(u"outside"_s);
    writeFile(cache + u"/top.txt"_s);
    writeFile(cache + u"/.index"_s); // hidden entries count
    writeFile(cache + u"/a/one.gif"_s);
    writeFile(cache + u"/a/b/c/deep.pdf"_s);
    writeFile(cache + u"/a/PageFile.SYS"_s); // skipped at every depth
    writeFile(cache + u"/RECYCLER/kept.dat"_s); // skipped only at a root
    writeFile(outside + u"/secret.pdf"_s);
    // One link points to a folder outside and one to a file outside; neither the links nor what
    // they lead to may appear.
    QVERIFY(QFile::link(outside, cache + u"/a/linked"_s));
    QVERIFY(QFile::link(outside + u"/secret.pdf"_s, cache + u"/link.pdf"_s));

    QStringList folders;
    // A trailing slash on the root still yields paths with single slashes, as the expected set
    // shows.
    CollectSubFolders(cache + u'/', folders, true);
    QCOMPARE(QSet<QString>(folders.begin(), folders.end()),
             (QSet<QString>{cache + u"/a"_s, cache + u"/a/b"_s, cache + u"/a/b/c"_s,
                            cache + u"/RECYCLER"_s}));
    // Folders come parent before child.
    QVERIFY(folders.indexOf(cache + u"/a"_s) < folders.indexOf(cache + u"/a/b"_s));
    QVERIFY(folders.indexOf(cache + u"/a/b"_s) < folders.indexOf(cache + u"/a/b/c"_s));

    QStringList files;
    CollectFiles(cache, files, true);
    QCOMPARE(QSet<QString>(files.begin(), files.end()),
             (QSet<QString>{cache + u"/top.txt"_s, cache + u"/.index"_s, cache + u"/a/one.gif"_s,
                            cache + u"/a/b/c/deep.pdf"_s, cache + u"/RECYCLER/kept.dat"_s}));
    // The entries of a folder come before those of its sub-folders.
    QVERIFY(files.indexOf(cache + u"/top.txt"_s) < files.indexOf(cache + u"/a/one.gif"_s));
    QVERIFY(files.indexOf(cache + u"/a/one.gif"_s) < files.indexOf(cache + u"/a/b/c/deep.pdf"_s));

    QStringList flat;
    CollectFiles(cache, flat, false);
    // Without recursion only top.txt and .index remain, because link.pdf is a link.
    QCOMPARE(flat.size(), 2);
}

void TestCacheListings::collectAcceptsOnlyAbsolutePaths()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"f/x.txt"_s));
    const QString previous = QDir::currentPath();
    // With the current folder set so that f exists relatively, the relative path still yields
    // nothing, and so do the empty path and a missing folder.
    QDir::setCurrent(dir.path());
    QStringList list;
    CollectFiles(u"f"_s, list, true);
    CollectFiles(QString(), list, true);
    CollectSubFolders(dir.filePath(u"missing"_s), list, true);
    QDir::setCurrent(previous);
    QVERIFY(list.isEmpty());
}

void TestCacheListings::profileLayout_data()
{
    QTest::addColumn<QString>("osName");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("suffixes");
    // All Windows rows share one base, and the version text decides the layout. 7, 8.1 and 10 get
    // the Users root with the newer suffixes, while Vista and Server 2008 R2 keep the older suffix
    // and no root.
    const QString winBase = u"C:/Users/bob/AppData/Local/Microsoft/Windows/INetCache"_s;
    const QStringList newer{u"/AppData/Local/Microsoft/Windows/Temporary Internet Files"_s,
                            u"/AppData/Local/Microsoft/Windows/Inetcache"_s};
    const QStringList older{u"/Local Settings/Temporary Internet Files"_s};
    QTest::newRow("7") << u"Windows 7 Ultimate Edition Service Pack 1 [Version: 6.1.7601][64位]"_s
                       << winBase << u"C:/Users/"_s << newer;
    QTest::newRow("8.1") << u"Windows 8.1 [6.3.9600.17415][64位]"_s << winBase << u"C:/Users/"_s
                         << newer;
    QTest::newRow("10") << u"Windows 10.0.19041.1[64位]"_s << winBase << u"C:/Users/"_s << newer;
    QTest::newRow("Vista: old layout, no root")
        << u"Windows Vista Business Edition [Version: 6.0.6002][32位]"_s << winBase << QString()
        << older;
    QTest::newRow("2008 R2: old layout")
        << u"Windows Server 2008 R2 [Version: 6.1.7600][64位]"_s << winBase << QString() << older;
    // XP takes its root from the Documents and Settings form of the base.
    QTest::newRow("XP")
        << u"Windows XP Professional Service Pack 3 [Version: 5.1.2600][32位]"_s
        << u"C:/Documents and Settings/bob/Local Settings/Temporary Internet Files"_s
        << u"C:/Documents and Settings/"_s << older;
    // On Linux the own suffix is the base with the home folder cut off, and the desktop browser's
    // suffix is searched too; the root is the parent of the home folder.
    QTest::newRow("Linux") << u"Debian GNU/Linux 12 (bookworm) [Linux 6.1.0][64位]"_s
                           << u"/home/bob/.local/share/Qelvo/QelvoZORV/browser/cache"_s
                           << u"/home/"_s
                           << QStringList{u"/.local/share/Qelvo/QelvoZORV/browser/cache"_s,
                                          desktopBrowserCacheSuffix()};
    // A base outside the home folder gives no own suffix, so only the desktop browser's suffix is
    // searched.
    QTest::newRow("own cache outside home")
        << u"Linux[64位]"_s << u"/var/cache/zorv"_s << u"/home/"_s
        << QStringList{desktopBrowserCacheSuffix()};
}

void TestCacheListings::profileLayout()
{
    QFETCH(QString, osName);
    QFETCH(QString, base);
    const ProfileLayout layout = ChooseProfileLayout(osName, base, u"/home/bob"_s);
    QTEST(layout.profilesRoot, "root");
    QTEST(layout.cacheSuffixes, "suffixes");
}

void TestCacheListings::userCacheFoldersOfATree()
{
    QTemporaryDir dir;
    const QString home = dir.filePath(u"home"_s);
    const QString own = u"/.local/share/zorv/cache"_s;
    const QString desktop = desktopBrowserCacheSuffix();
    writeFile(home + u"/alice"_s + own + u"/Cache/Cache_Data/0123456789abcdef_0"_s);
    writeFile(home + u"/alice"_s + desktop + u"/Cache_Data/index"_s);
    writeFile(home + u"/bob"_s + desktop + u"/f_000001"_s);
    QDir().mkpath(home + u"/carol"_s);
    // A cache folder that is a link leads outside the cache: it is not taken.
    writeFile(dir.filePath(u"elsewhere/keep.pdf"_s));
    QDir().mkpath(home + u"/dave/.cache/chromium/Default"_s);
    QVERIFY(QFile::link(dir.filePath(u"elsewhere"_s), home + u"/dave"_s + desktop));

    const ProfileLayout layout =
        ChooseProfileLayout(u"Linux[64位]"_s, home + u"/alice"_s + own, home + u"/alice"_s);
    QCOMPARE(layout.profilesRoot, home + u'/');
    const UserCacheFolders found = FindUserCacheFolders(layout);
    // Every folder under home is a profile, including the one with no cache and the one whose
    // cache is a link: four in all.
    QCOMPARE(found.profileFolders.size(), 4);
    QStringList users;
    for (const UserCacheFolders::User& user : found.users) {
        users << user.name + u' ' + user.cacheFolder.mid(home.size());
    }
    users.sort();
    // Users are listed once per cache folder, so the first profile appears twice, once for each
    // cache it holds.
    QCOMPARE(users,
             (QStringList{u"alice /alice"_s + desktop, u"alice /alice"_s + own,
                          u"bob /bob"_s + desktop}));
    // cacheFolders holds the sub-folders of the found caches, parents before children. Here the
    // own cache's Cache and Cache/Cache_Data and the desktop cache's Cache_Data make three.
    QVERIFY(found.cacheFolders.contains(home + u"/alice"_s + own + u"/Cache/Cache_Data"_s));
    QVERIFY(found.cacheFolders.indexOf(home + u"/alice"_s + own + u"/Cache"_s)
            < found.cacheFolders.indexOf(home + u"/alice"_s + own + u"/Cache/Cache_Data"_s));
    QCOMPARE(found.cacheFolders.size(), 3); // the cache folders themselves are not in it
}

void TestCacheListings::administratorFindsTheUsersInHome()
{
    QTemporaryDir user(u"/home/zorv-test-XXXXXX"_s);
    if (!user.isValid()) {
        // The temporary folder must sit directly in /home to be found, which needs write access
        // there.
        QSKIP("/home cannot be written here (not root)");
    }
    const QString cache = user.path() + desktopBrowserCacheSuffix();
    writeFile(cache + u"/index"_s);
    const ProfileLayout layout =
        ChooseProfileLayout(u"Linux[64位]"_s, u"/root/.local/share/zorv/cache"_s, u"/root"_s);
    // Running from root's home, whose parent is /, makes / the profiles root, and the search must
    // still reach the users in /home.
    QCOMPARE(layout.profilesRoot, u"/"_s);
    const UserCacheFolders found = FindUserCacheFolders(layout);
    bool listed = false;
    for (const UserCacheFolders::User& entry : found.users) {
        listed = listed || QDir::cleanPath(entry.cacheFolder) == cache;
    }
    QVERIFY2(listed, qPrintable(cache));
}

void TestCacheListings::cacheFoldersKnowTheirProfileAndNoLinks()
{
    QTemporaryDir dir;
    const QString home = dir.filePath(u"home"_s);
    const QString desktop = desktopBrowserCacheSuffix();
    writeFile(home + u"/alice"_s + kOwnSuffix + u"/Cache/f"_s);
    // A link anywhere on the way to a cache folder could lead into another user's folder.
    writeFile(dir.filePath(u"elsewhere/chromium/Default/Cache/f"_s));
    QDir().mkpath(home + u"/erin"_s);
    QVERIFY(QFile::link(dir.filePath(u"elsewhere"_s), home + u"/erin/.cache"_s));
    writeFile(dir.filePath(u"deep/Default/Cache/f"_s));
    QDir().mkpath(home + u"/fred/.cache"_s);
    QVERIFY(QFile::link(dir.filePath(u"deep"_s), home + u"/fred/.cache/chromium"_s));
    // This shows the chain of links really reaches a desktop cache, so only the links keep it out
    // of the result.
    QVERIFY(QFileInfo::exists(home + u"/erin"_s + desktop + u"/f"_s));

    const UserCacheFolders found = findUnder(home);
    QCOMPARE(found.users.size(), 1);
    const UserCacheFolders::User& alice = found.users.first();
    QCOMPARE(alice.name, u"alice"_s);
    QCOMPARE(alice.profileFolder, home + u"/alice"_s);
    QCOMPARE(alice.cacheFolder, home + u"/alice"_s + kOwnSuffix);
    // The owner id is that of the profile folder's owner, here the running user who created it.
    QCOMPARE(alice.ownerId, effectiveUserId());
}

// Root is asked before touching another owner's profile. Any other user has read-only access to
// profiles not their own, including root's and those of unknown owners.
void TestCacheListings::profileRights_data()
{
    using Right = ProfileAccess::Right;
    QTest::addColumn<uint>("userId");
    QTest::addColumn<uint>("ownerId");
    QTest::addColumn<Right>("right");
    QTest::newRow("root's own") << 0u << 0u << Right::Own;
    QTest::newRow("root, another user's") << 0u << 1000u << Right::AskFirst;
    QTest::newRow("user's own") << 1000u << 1000u << Right::Own;
    QTest::newRow("user, another user's") << 1000u << 1001u << Right::ReadOnly;
    QTest::newRow("user, root's") << 1000u << 0u << Right::ReadOnly;
    QTest::newRow("owner unknown") << 1000u << uint(-2) << Right::ReadOnly;
}

void TestCacheListings::profileRights()
{
    QFETCH(uint, userId);
    QFETCH(uint, ownerId);
    QTEST(ProfileAccess(userId).rightTo(ownerId), "right");
}

void TestCacheListings::deletionRespectsOtherUsers_data()
{
    QTest::addColumn<bool>("others"); // other users' profiles beside the own
    QTest::addColumn<uint>("userId"); // the user the program runs as; alice owns her profile
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("othersGo");
    QTest::addColumn<int>("readOnlySkipped");
    QTest::addColumn<int>("kept");
    // Two profiles (bob with both caches, carol) and four files: text files always stay.
    const QStringList asked{u"将删除其他 2 个用户配置中的 4 个文件，是否继续？"_s};
    // The own-only row runs as the current user, who owns the profile. The ordinary-user row runs
    // as 4242 and finds every other profile read-only, so its 4 files are skipped without a
    // question.
    QTest::newRow("own profile only")
        << false << effectiveUserId() << true << QStringList() << false << 0 << 0;
    QTest::newRow("root, others agreed") << true << 0u << true << asked << true << 0 << 0;
    QTest::newRow("root, others declined") << true << 0u << false << asked << false << 0 << 4;
    QTest::newRow("ordinary user") << true << 4242u << true << QStringList() << false << 4 << 0;
}

void TestCacheListings::deletionRespectsOtherUsers()
{
    QFETCH(bool, others);
    QFETCH(uint, userId);
    QFETCH(bool, answer);
    // giveToUser changes owners, which only root can do, so rows with other profiles skip
    // otherwise.
    if (others && !runningAsRoot()) {
        QSKIP("giving folders to other users needs root");
    }
    QTemporaryDir dir;
    const QString home = dir.filePath(u"home"_s);
    const QString alice = home + u"/alice"_s;
    const QString bob = home + u"/bob"_s;
    const QString carol = home + u"/carol"_s;
    const QString desktop = desktopBrowserCacheSuffix();
    writeFile(alice + kOwnSuffix + u"/Cache/Cache_Data/0123456789abcdef_0"_s);
    writeFile(alice + desktop + u"/Cache_Data/f_000001"_s);
    QDir().mkpath(alice + kOwnSuffix + u"/Cache/empty"_s);
    if (others) {
        writeFile(bob + kOwnSuffix + u"/Cache/Cache_Data/0123456789abcdef_0"_s);
        writeFile(bob + desktop + u"/Cache_Data/f_000002"_s);
        writeFile(bob + desktop + u"/Cache_Data/notes.txt"_s);
        writeFile(bob + desktop + u"/Cache_Data/index"_s);
        // A read-only index shows that the file's permission does not stop its deletion once the
        // other profiles are agreed to.
        QFile::setPermissions(bob + desktop + u"/Cache_Data/index"_s, QFile::ReadOwner);
        QDir().mkpath(bob + desktop + u"/empty/nested"_s);
        writeFile(carol + desktop + u"/f_000003"_s);
        QVERIFY(zorvtest::giveToUser(bob, zorvtest::kOtherUserId));
        QVERIFY(zorvtest::giveToUser(carol, zorvtest::kThirdUserId));
        // The first profile goes to the id under test, which makes it the own profile whatever id
        // the row names.
        QVERIFY(zorvtest::giveToUser(alice, userId));
    }
    // The trees are recorded before any deletion, so a declined or read-only run can be compared
    // exactly.
    const QStringList bobBefore = zorvtest::treeState(bob);
    const QStringList carolBefore = zorvtest::treeState(carol);

    const UserCacheFolders found = findUnder(home);
    RecordingStore store;
    zorvtest::RecordingPrompter prompter;
    // The one queued answer serves the single question about other profiles, when it is asked.
    prompter.questionAnswers.enqueue(answer);
    CacheRowDeleter deleter(store, prompter, ProfileAccess(userId));
    deleter.setProfiles(found.users);
    const CacheRowDeleter::Outcome outcome =
        deleter.deleteRows(listedRows(found), found.cacheFolders);

    QTEST(questionsOf(prompter), "questions");
    QTEST(outcome.readOnlySkipped, "readOnlySkipped");
    QTEST(outcome.keptByChoice, "kept");
    // The own cache and the own profile are cleared whatever the answer.
    QCOMPARE(store.removed, QStringList{u"http://h/a.pdf"_s});
    QStringList ownLeft;
    CollectFiles(alice, ownLeft, true);
    QCOMPARE(ownLeft, QStringList());
    QVERIFY(!QFileInfo::exists(alice + kOwnSuffix + u"/Cache/empty"_s));
    // The own cache folder itself survives, empty.
    QVERIFY(QFileInfo(alice + kOwnSuffix).isDir());
    if (!others) {
        return;
    }
    QFETCH(bool, othersGo);
    if (othersGo) {
        QStringList left;
        CollectFiles(bob, left, true);
        CollectFiles(carol, left, true);
        // Only the text file is left; the nested empty folders go while the cache folder itself
        // stays.
        QCOMPARE(left, QStringList{bob + desktop + u"/Cache_Data/notes.txt"_s});
        QVERIFY(!QFileInfo::exists(bob + desktop + u"/empty"_s));
        QVERIFY(QFileInfo(bob + desktop).isDir());
    } else {
        // Not a file, folder, permission or time of the other users changed.
        QCOMPARE(zorvtest::treeState(bob), bobBefore);
        QCOMPARE(zorvtest::treeState(carol), carolBefore);
    }
}

void TestCacheListings::otherUsersFolderSwappedForALink()
{
    if (!runningAsRoot()) {
        QSKIP("giving folders to other users needs root");
    }
    QTemporaryDir dir;
    const QString home = dir.filePath(u"home"_s);
    const QString bobCache = home + u"/bob"_s + desktopBrowserCacheSuffix();
    QDir().mkpath(home + u"/alice"_s + kOwnSuffix);
    writeFile(bobCache + u"/Cache_Data/f_000001"_s);
    writeFile(dir.filePath(u"root-only/f_000001"_s));
    QVERIFY(zorvtest::giveToUser(home + u"/bob"_s, zorvtest::kOtherUserId));
    const UserCacheFolders found = findUnder(home);
    const QList<CacheFileRow> rows = listedRows(found);
    QCOMPARE(rows.size(), 2);

    // Between the listing and the deletion, bob puts a link to root's folder in its place.
    QVERIFY(QDir().rename(bobCache + u"/Cache_Data"_s, bobCache + u"/moved"_s));
    QVERIFY(QFile::link(dir.filePath(u"root-only"_s), bobCache + u"/Cache_Data"_s));
    RecordingStore store;
    zorvtest::RecordingPrompter prompter;
    CacheRowDeleter deleter(store, prompter, ProfileAccess(0));
    deleter.setProfiles(found.users);
    // As root the deleter asks once about the other profile. Whatever follows, the deletion must
    // not pass through the link put in its place, so both the file it leads to and the file moved
    // aside remain.
    deleter.deleteRows(rows, found.cacheFolders);
    QCOMPARE(questionsOf(prompter).size(), 1);
    QVERIFY(QFileInfo::exists(dir.filePath(u"root-only/f_000001"_s)));
    QVERIFY(QFileInfo::exists(bobCache + u"/moved/f_000001"_s));
}

// removeBeneath removes a file, a link or an empty folder only when it lies below the base with no
// link on the way, the base itself included. A link as the last part is removed as a link.
void TestCacheListings::removeBeneathFollowsNoLink_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("stays"); // what must still be there afterwards
    QTest::newRow("file") << u"profile"_s << u"profile/a/b/f"_s << false << true << QString();
    QTest::newRow("through a linked folder")
        << u"profile"_s << u"profile/a/link/f"_s << false << false << u"outside/f"_s;
    QTest::newRow("a link goes, its target stays")
        << u"profile"_s << u"profile/a/f.lnk"_s << false << true << u"outside/f"_s;
    QTest::newRow("empty folder") << u"profile"_s << u"profile/a/empty"_s << true << true
                                  << QString();
    QTest::newRow("folder with files")
        << u"profile"_s << u"profile/a/b"_s << true << false << u"profile/a/b/f"_s;
    QTest::newRow("linked folder as folder")
        << u"profile"_s << u"profile/a/link"_s << true << false << u"outside/f"_s;
    QTest::newRow("base is a link")
        << u"profile-link"_s << u"profile-link/a/b/f"_s << false << false << u"profile/a/b/f"_s;
    QTest::newRow("not below the base")
        << u"profile"_s << u"outside/f"_s << false << false << u"outside/f"_s;
    QTest::newRow("up and out") << u"profile"_s << u"profile/a/../../outside/f"_s << false << false
                                << u"outside/f"_s;
}

void TestCacheListings::removeBeneathFollowsNoLink()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(bool, folder);
    QFETCH(QString, stays);
    QTemporaryDir dir;
    writeFile(dir.filePath(u"profile/a/b/f"_s));
    writeFile(dir.filePath(u"outside/f"_s));
    QDir().mkpath(dir.filePath(u"profile/a/empty"_s));
    QVERIFY(QFile::link(dir.filePath(u"outside"_s), dir.filePath(u"profile/a/link"_s)));
    QVERIFY(QFile::link(dir.filePath(u"outside/f"_s), dir.filePath(u"profile/a/f.lnk"_s)));
    QVERIFY(QFile::link(dir.filePath(u"profile"_s), dir.filePath(u"profile-link"_s)));

    const bool removed = removeBeneath(dir.filePath(base), dir.filePath(path), folder);
    QTEST(removed, "removed");
    const QFileInfo target(dir.filePath(path));
    // exists follows links, so a dangling link left behind is caught by isSymLink.
    QCOMPARE(target.exists() || target.isSymLink(), !removed);
    if (!stays.isEmpty()) {
        QVERIFY2(QFileInfo::exists(dir.filePath(stays)), qPrintable(stays));
    }
}

// User rows (text starting 用户:) lose only their file, and never a txt one in any letter case. URL
// rows lose both file and store entry, txt included. A text containing cookie in any case, or an
// empty text, changes nothing.
void TestCacheListings::rowDeletion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<bool>("fileGoes");
    QTest::addColumn<bool>("entryRemoved");
    const QString url = u"http://h/a.pdf"_s;
    QTest::newRow("user file") << u"用户:bob"_s << u"pdf"_s << true << true << false;
    QTest::newRow("user file without type") << u"用户:bob"_s << QString() << true << true << false;
    QTest::newRow("user txt stays") << u"用户:bob"_s << u"txt"_s << true << false << false;
    QTest::newRow("user TxT stays") << u"用户:bob"_s << u"TxT"_s << true << false << false;
    QTest::newRow("user row without path") << u"用户:bob"_s << u"pdf"_s << false << false << false;
    QTest::newRow("entry and file") << url << u"pdf"_s << true << true << true;
    QTest::newRow("entry without file") << url << u"pdf"_s << false << false << true;
    QTest::newRow("entry txt goes too") << u"http://h/a.txt"_s << u"txt"_s << true << true << true;
    QTest::newRow("cookie stays") << u"http://h/Cookie:bob@h/"_s << QString() << true << false
                                  << false;
    QTest::newRow("COOKIE stays") << u"http://h/setCOOKIE.php"_s << u"php"_s << true << false
                                  << false;
    QTest::newRow("empty text") << QString() << QString() << true << false << false;
}

void TestCacheListings::rowDeletion()
{
    QFETCH(QString, text);
    QFETCH(QString, type);
    QFETCH(bool, hasFile);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"f.bin"_s);
    writeFile(file);
    // Read-only files go as well.
    QFile::setPermissions(file, QFile::ReadOwner);
    RecordingStore store;
    // The size column plays no part; only text, type and file path decide.
    DeleteCacheRow({text, type, u"1"_s, hasFile ? file : QString()}, store);
    QFETCH(bool, fileGoes);
    QCOMPARE(QFileInfo::exists(file), !fileGoes);
    QFETCH(bool, entryRemoved);
    QCOMPARE(store.removed, entryRemoved ? QStringList{text} : QStringList());
}

void TestCacheListings::forceDeleteLeavesLinkTargets()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target.pdf"_s);
    writeFile(target);
    QFile::setPermissions(target, QFile::ReadOwner);
    QVERIFY(QFile::link(target, dir.filePath(u"link.pdf"_s)));
    // The link is removed, while the target keeps its file and its read-only permission.
    强制删除(dir.filePath(u"link.pdf"_s));
    QVERIFY(!QFileInfo(dir.filePath(u"link.pdf"_s)).isSymLink());
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(QFile::permissions(target) & QFile::WriteOwner, QFile::Permissions());
    强制删除(dir.filePath(u"missing"_s)); // nothing to do, nothing reported
}

void TestCacheListings::emptyFoldersGoInOnePass()
{
    QTemporaryDir dir;
    const QString cache = dir.filePath(u"cache"_s);
    QDir().mkpath(cache + u"/a/b/c/d"_s);
    QDir().mkpath(cache + u"/e"_s);
    writeFile(cache + u"/e/kept.dat"_s);
    QDir().mkpath(cache + u"/f"_s);
    // A folder without its owner's write permission is still expected to be removed.
    QFile::setPermissions(cache + u"/f"_s, QFile::ReadOwner | QFile::ExeOwner);
    QStringList folders;
    CollectSubFolders(cache, folders, true);
    folders.prepend(QString()); // empty entries are passed over
    // The list runs parents before children, yet one call clears the whole empty chain a/b/c/d; e
    // stays for its file.
    删除空文件夹(folders);
    QStringList left;
    CollectSubFolders(cache, left, true);
    QCOMPARE(left, QStringList{cache + u"/e"_s});
    QVERIFY(QFileInfo(cache).isDir()); // the cache folder itself is never in the list
}

void TestCacheListings::sizeColumnSortsByNumber()
{
    ReportListModel model({u"URL"_s, u"SIZE(Byte)"_s});
    model.setNumericColumn(1);
    // The empty size sits between numbers to show where it sorts.
    for (const QString& size : {u"10"_s, u"9"_s, QString(), u"100"_s, u"9"_s}) {
        model.appendRow({u"u"_s + size, size});
    }
    const auto column = [&model](int c) {
        QStringList cells;
        for (const QStringList& row : model.rows()) {
            cells << row.at(c);
        }
        return cells;
    };
    model.sort(1, Qt::AscendingOrder);
    // Numeric order puts 9 before 10 and 100, and the empty cell sorts below every number.
    QCOMPARE(column(1), (QStringList{QString(), u"9"_s, u"9"_s, u"10"_s, u"100"_s}));
    model.sort(1, Qt::DescendingOrder);
    QCOMPARE(column(1), (QStringList{u"100"_s, u"10"_s, u"9"_s, u"9"_s, QString()}));
    model.appendRow({u"U9b"_s, u"1"_s});
    // The text column compares character by character without regard to case, so u100 comes before
    // u9.
    model.sort(0, Qt::AscendingOrder); // text, letter case ignored
    QCOMPARE(column(0), (QStringList{u"u"_s, u"u10"_s, u"u100"_s, u"u9"_s, u"u9"_s, u"U9b"_s}));
}

void TestCacheListings::rowNotesFollowTheirRows()
{
    ReportListModel model({u"URL"_s, u"SIZE(Byte)"_s});
    model.setNumericColumn(1);
    model.appendRow({u"mine"_s, u"2"_s});
    model.appendRow({u"theirs"_s, u"1"_s});
    // The note marks the second row; sorting moves that row to the top, and the note must go with
    // it.
    model.setRowNote(1, u"只读"_s);
    model.sort(1, Qt::AscendingOrder);
    QCOMPARE(model.cell(0, 0), u"theirs"_s);
    const QModelIndex theirs = model.index(0, 1);
    QCOMPARE(theirs.data(Qt::DisplayRole).toString(), u"1"_s);
    // The tooltip is the cell text and the note on separate lines. A row without a note shows the
    // text alone and has no accessible description.
    QCOMPARE(theirs.data(Qt::ToolTipRole).toString(), u"1\n只读"_s);
    QCOMPARE(theirs.data(Qt::AccessibleDescriptionRole).toString(), u"只读"_s);
    QCOMPARE(model.index(1, 0).data(Qt::ToolTipRole).toString(), u"mine"_s);
    QVERIFY(!model.index(1, 0).data(Qt::AccessibleDescriptionRole).isValid());
    // Clearing drops the notes along with the rows.
    model.clear();
    model.appendRow({u"new"_s, u"3"_s});
    QCOMPARE(model.rowNote(0), QString());
}

ZORV_CORE_TEST_MAIN(TestCacheListings)
#include "tst_cachelistings.moc"
