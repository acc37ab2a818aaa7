/*
 * Qt Test cases for the folder helpers: creating a folder path part by part, reading and writing
 * the recent-folder list file, showing that list in a combo box, where the folder picker opens,
 * where the per-user program folder lies, and taking over an older list file. Each test builds its
 * own TestContext, which supplies a temporary folder through path(). Its prompter records the
 * message boxes raised, and its shell records where each picker opened and hands out queued
 * answers. A cancelled picker is one with nothing queued.
 */
#include "TestContext.h"
#include "TestMain.h"
#include "files/FolderPaths.h"
#include "files/RecentFolders.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// A file that cannot be opened reads as an empty array, so a missing file and an empty one compare
// alike.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFolderPaths : public QObject {
    Q_OBJECT
private slots:
    void makeFolderPath();
    void makeFolderPathStopsAtABadPart();
    void relativeNameNeedsAnExistingFolder();
    void recentFoldersRoundTrip();
    void recentFoldersLimitAndRepeats();
    void recentFoldersDropWhatIsNoFolder();
    void loadLeavesComboWhenFileMissing();
    void browseStartsAtTheParentFolder_data();
    void browseStartsAtTheParentFolder();
    void programFolderIsPerUser();
    void oldRecentFolderFileIsTakenOverOnce();
};

void TestFolderPaths::makeFolderPath()
{
    TestContext ctx;
    const QString books = ctx.path(u"x/books"_s);
    // A trailing "/" is dropped from the result, and the missing parent "x" is made too.
    QCOMPARE(MakeFolderPath(books + u'/', ctx.prompter), books);
    QVERIFY(QFileInfo(books).isDir());
    QCOMPARE(MakeFolderPath(books, ctx.prompter), books); // already there
    QCOMPARE(MakeFolderPath(u"/"_s, ctx.prompter), u"/"_s);
    // None of the three calls raised a message box.
    QVERIFY(ctx.prompter.boxes.isEmpty());
}

void TestFolderPaths::makeFolderPathStopsAtABadPart()
{
    TestContext ctx;
    const QString ok = ctx.path(u"x/ok"_s);
    QCOMPARE(MakeFolderPath(ok + u"/?\?\?/more/"_s, ctx.prompter), ok);
    QCOMPARE(ctx.prompter.messages(), QStringList{u"文件夹名称有误！不能创建文件夹！"_s});
    QVERIFY(!QFileInfo(ok + u"/more"_s).exists());
    // Cleaning takes reserved characters out of a part: a:b becomes ab.
    QCOMPARE(MakeFolderPath(ok + u"/a:b"_s, ctx.prompter), ok + u"/ab"_s);
}

void TestFolderPaths::relativeNameNeedsAnExistingFolder()
{
    TestContext ctx;
    const QString previous = QDir::currentPath();
    // A relative name resolves against the current directory, so the test points it at the
    // temporary folder and restores it at the end.
    QDir::setCurrent(ctx.dir.path());
    // A relative name comes back empty while its folder is missing, and unchanged once the folder
    // exists.
    QCOMPARE(MakeFolderPath(u"books"_s, ctx.prompter), QString());
    QDir().mkdir(u"books"_s);
    QCOMPARE(MakeFolderPath(u"books"_s, ctx.prompter), u"books"_s);
    QDir::setCurrent(previous);
}

void TestFolderPaths::recentFoldersRoundTrip()
{
    TestContext ctx;
    const QString file = ctx.path(u"SaveList.dat"_s);
    QVERIFY(WriteRecentFolders({}, file));
    // An empty list still writes one CRLF, and reading it gives an empty list rather than no list.
    QCOMPARE(readAll(file), QByteArray("\r\n"));
    QCOMPARE(ReadRecentFolders(file), std::optional<QStringList>(QStringList()));
    QVERIFY(WriteRecentFolders({u"/tmp/x/books"_s, u"/tmp/骨"_s}, file));
    // Each entry is written as UTF-8 and ends in CRLF.
    QCOMPARE(readAll(file), u"/tmp/x/books\r\n/tmp/骨\r\n"_s.toUtf8());

    QComboBox combo;
    combo.setEditable(true);
    LoadRecentFolders(&combo, file);
    QCOMPARE(combo.count(), 2);
    // This adds a second entry with the same text.
    combo.addItem(u"/tmp/x/books"_s); // confirmed twice: written twice, shown once
    SaveRecentFolders(&combo, file);
    LoadRecentFolders(&combo, file);
    QCOMPARE(combo.count(), 2);
    // The popup view is widened to at least the pixel width of the longest entry.
    FitDropDownWidth(&combo);
    QVERIFY(combo.view()->minimumWidth()
            >= QFontMetrics(combo.font()).horizontalAdvance(u"/tmp/x/books"_s));
}

void TestFolderPaths::recentFoldersLimitAndRepeats()
{
    TestContext ctx;
    const QString file = ctx.path(u"SaveList.dat"_s);
    QStringList folders;
    // The file gets /f/1, a blank line, /F/1, then /f/2 to /f/101. The first 100 non-blank lines
    // run from /f/1 through /f/99, /F/1 among them. Dropping that repeat leaves 99, and /f/100 is
    // never read.
    for (int i = 1; i <= 101; ++i) {
        folders << u"/f/%1"_s.arg(i);
    }
    folders.insert(1, u"   "_s); // blank lines are skipped and not counted
    folders.insert(2, u"/F/1"_s); // the same folder in other letters counts as one entry
    WriteRecentFolders(folders, file);
    const QStringList read = ReadRecentFolders(file).value();
    QCOMPARE(read.size(), 99); // 100 lines read, one of them a repeat
    QCOMPARE(read.first(), u"/f/1"_s);
    QVERIFY(!read.contains(u"/f/100"_s));
}

void TestFolderPaths::loadLeavesComboWhenFileMissing()
{
    TestContext ctx;
    QComboBox combo;
    combo.addItem(u"/kept"_s);
    // A missing list file leaves the combo's existing entries in place.
    LoadRecentFolders(&combo, ctx.path(u"missing.dat"_s));
    QCOMPARE(combo.count(), 1);
}

void TestFolderPaths::browseStartsAtTheParentFolder_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("pickerAt");
    // "<tmp>" is replaced with the temporary folder in the test. The picker opens at the parent of
    // the start folder, or at "/" when that parent does not exist or the start is empty.
    QTest::newRow("from a sub-folder") << u"<tmp>/books/2015/"_s << u"<tmp>/books/"_s;
    QTest::newRow("missing parent") << u"<tmp>/none/2015/"_s << u"/"_s;
    QTest::newRow("empty") << QString() << u"/"_s;
}

void TestFolderPaths::browseStartsAtTheParentFolder()
{
    QFETCH(QString, start);
    QFETCH(QString, pickerAt);
    TestContext ctx;
    QDir().mkpath(ctx.path(u"books/2015"_s));
    start.replace(u"<tmp>"_s, ctx.dir.path());
    pickerAt.replace(u"<tmp>"_s, ctx.dir.path());
    // Cancelled: the start comes back, with a trailing "/".
    QCOMPARE(BrowseForFolder(ctx.shell, nullptr, start, u"请选择要浏览的文件夹:"_s),
             start.endsWith(u'/') ? start : start + u'/');
    // Exactly one picker was opened, at the expected folder.
    QCOMPARE(ctx.shell.folderStarts, QStringList{pickerAt});
    ctx.shell.folderAnswers.enqueue(ctx.path(u"books"_s));
    // A chosen folder also comes back with a trailing "/".
    QCOMPARE(BrowseForFolder(ctx.shell, nullptr, start, QString()), ctx.path(u"books/"_s));
}

void TestFolderPaths::programFolderIsPerUser()
{
    TestContext ctx;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The program folder is the per-user application data location plus "/", and it is created if
    // missing.
    QCOMPARE(ProgramFolder(), data + u'/');
    QVERIFY(QFileInfo(data).isDir());
    QCOMPARE(RecentFolderFile(ctx.services.programFolder), ctx.path(u"bin/SaveList.dat"_s));
    // The list file name is appended whether or not the folder ends in "/".
    QCOMPARE(RecentFolderFile(ctx.path(u"bin"_s)), ctx.path(u"bin/SaveList.dat"_s));
}

// The recent folders an earlier build kept beside its executable are not lost, and never
// replace the user's own list.
void TestFolderPaths::oldRecentFolderFileIsTakenOverOnce()
{
    // The old list is looked for beside the executable, in old/SaveList.dat. With nothing there,
    // adoption returns false and creates no list.
    TestContext ctx;
    const QString executable = ctx.path(u"old/zorv"_s);
    const QString userFolder = ctx.path(u"user/"_s);
    QDir().mkpath(userFolder);
    QVERIFY(!AdoptRecentFolderFile(executable, userFolder)); // nothing to take over
    QVERIFY(!QFileInfo::exists(RecentFolderFile(userFolder)));

    QDir().mkpath(ctx.path(u"old"_s));
    QVERIFY(WriteRecentFolders({u"/tmp/one"_s, u"/tmp/骨"_s}, ctx.path(u"old/SaveList.dat"_s)));
    // The old list is copied entry for entry into the user's folder.
    QVERIFY(AdoptRecentFolderFile(executable, userFolder));
    QCOMPARE(ReadRecentFolders(RecentFolderFile(userFolder)).value(),
             (QStringList{u"/tmp/one"_s, u"/tmp/骨"_s}));

    QVERIFY(WriteRecentFolders({u"/tmp/mine"_s}, RecentFolderFile(userFolder)));
    // Once the user has a list of their own, adoption returns false and leaves it unchanged.
    QVERIFY(!AdoptRecentFolderFile(executable, userFolder));
    QCOMPARE(ReadRecentFolders(RecentFolderFile(userFolder)).value(), QStringList{u"/tmp/mine"_s});

    // A link standing where the user's list goes is not written through.
    const QString linked = ctx.path(u"linked/"_s);
    QDir().mkpath(linked);
    // The link points at a file that does not exist, so writing through it would create
    // elsewhere.dat.
    QVERIFY(QFile::link(ctx.path(u"elsewhere.dat"_s), RecentFolderFile(linked)));
    QVERIFY(!AdoptRecentFolderFile(executable, linked));
    QVERIFY(!QFileInfo::exists(ctx.path(u"elsewhere.dat"_s)));
}

// A damaged or planted file offers only what can be a folder.
void TestFolderPaths::recentFoldersDropWhatIsNoFolder()
{
    TestContext ctx;
    const QString file = ctx.path(u"SaveList.dat"_s);
    const QString aFile = ctx.path(u"notes.txt"_s);
    // This empty regular file makes a path that names an existing file rather than a folder.
    QFile(aFile).open(QIODevice::WriteOnly);
    QFile output(file);
    QVERIFY(output.open(QIODevice::WriteOnly));
    // Only the first and last lines are absolute folder paths of plain text. The lines between
    // hold stray bytes, a relative path, a control character, a 70001-character path and the path
    // of notes.txt.
    output.write("/tmp/kept\r\n"
                 "\x8f\xff\xfe random bytes \x01\x02\r\n"
                 "relative/folder\r\n"
                 "/tmp/with\x1b escape\r\n"
                 "/"
                 + QByteArray(70000, 'a') + "\r\n" + aFile.toUtf8() + "\r\n/tmp/骨/kept too\r\n");
    output.close();
    QCOMPARE(ReadRecentFolders(file).value(), (QStringList{u"/tmp/kept"_s, u"/tmp/骨/kept too"_s}));
}

ZORV_TEST_MAIN(TestFolderPaths)
#include "tst_folderpaths.moc"
