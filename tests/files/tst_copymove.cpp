/*
 * Tests the copy and move engine and the dialog that drives it. It covers path splitting and
 * counter stripping, the numbered-rename copy, each same-name option of CopyOneFile, and whole
 * runs through Form_Copy_Move. Engine tests work directly on QTemporaryDir folders. Dialog tests
 * build a TestContext whose shared settings, shell folder answers, prompter boxes and event pump
 * they set and then read back. The pump's onPump callback runs in the middle of a run, which lets
 * a test read the label, click the start button again or close the dialog between files.
 */
#include "FindChild.h"
#include "TestContext.h"
#include "TestMain.h"
#include "app/SettingKeys.h"
#include "files/CopyEngine.h"
#include "files/FileNames.h"
#include "files/FolderPaths.h"
#include "files/Form_Copy_Move.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

// Parent folders are made first, so tests can write into "src/" and "dest/" before those folders
// exist. A failed QVERIFY returns only from this helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so a content comparison fails instead of
    // aborting the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is opened for Append so its content is not truncated, because setFileTime needs an open
// file.
void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The dialog's controls, by their names: the folder box, the start/stop button, and the
// same-name options 1 to 5.
QComboBox* folderBox(const Form_Copy_Move& dialog)
{
    return child<QComboBox>(&dialog, u"Combo1"_s);
}

QPushButton* startButton(const Form_Copy_Move& dialog)
{
    return child<QPushButton>(&dialog, u"Command1"_s);
}

QRadioButton* option(const Form_Copy_Move& dialog, int number)
{
    return child<QRadioButton>(&dialog, u"Option1(%1)"_s.arg(number));
}

QStringList filesIn(const QString& folder)
{
    // Hidden is included so a name beginning with a dot still counts in the file totals, and
    // sorting by name keeps list comparisons stable.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Fixed UTC time for modification stamps; the conflict rows give the target either this time or
// one hour earlier.
const QDateTime kTime = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);

} // namespace

class TestCopyMove : public QObject {
    Q_OBJECT
private slots:
    void splitPath_data();
    void splitPath();
    void stripNumberSuffix_data();
    void stripNumberSuffix();
    void renameTakesTheFirstFreeNumber();
    void conflictOptions_data();
    void conflictOptions();
    void sourceAlreadyInDestinationIsSkipped();
    void moveDeletesOnlyCopiedSources();
    void copyKeepsTimeSoARecopyOverwrites();
    void dialogLoad_data();
    void dialogLoad();
    void runShowsProgressAndStores();
    void runErrors();
    void stopClickLeavesBeforeNextFile();
    void closingDuringARunStopsIt();
};

void TestCopyMove::splitPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("extension");
    // Blanks around the path are trimmed, and the folder keeps its trailing slash.
    QTest::newRow("plain") << u" /d/x/a.pdf "_s << u"/d/x/"_s << u"a"_s << u"pdf"_s;
    QTest::newRow("last dot") << u"/d/a.tar.gz"_s << u"/d/"_s << u"a.tar"_s << u"gz"_s;
    // An extension of up to six characters is split off; the seven-character row shows a longer
    // one stays in the base with an empty extension.
    QTest::newRow("six characters") << u"/d/a.abcdef"_s << u"/d/"_s << u"a"_s << u"abcdef"_s;
    QTest::newRow("seven characters")
        << u"/d/a.longext"_s << u"/d/"_s << u"a.longext"_s << QString();
    QTest::newRow("no extension") << u"/d/README"_s << u"/d/"_s << u"README"_s << QString();
    // A name whose only dot is its first character has no extension.
    QTest::newRow("only dot first") << u"/d/.profile"_s << u"/d/"_s << u".profile"_s << QString();
    // Without any slash the folder is empty and the inner space stays in the base.
    QTest::newRow("no folder") << u"a b.txt"_s << QString() << u"a b"_s << u"txt"_s;
}

void TestCopyMove::splitPath()
{
    QFETCH(QString, path);
    const PathParts parts = SplitPath(path);
    QTEST(parts.folder, "folder");
    QTEST(parts.base, "base");
    QTEST(parts.extension, "extension");
}

void TestCopyMove::stripNumberSuffix_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("stripped");
    QTest::newRow("counter") << u"a[003]"_s << u"a"_s;
    // Blanks around the digits inside the brackets are still accepted as a counter.
    QTest::newRow("spaces inside") << u"a[ 12 ]"_s << u"a"_s;
    QTest::newRow("not a number") << u"a[x]"_s << u"a[x]"_s;
    // The counter is kept when nothing would precede it.
    QTest::newRow("nothing left") << u"[003]"_s << u"[003]"_s;
    QTest::newRow("no opening") << u"a3]"_s << u"a3]"_s;
    QTest::newRow("not at the end") << u"a[1]b"_s << u"a[1]b"_s;
    // Only digits make a counter, so a bracketed word is left alone.
    QTest::newRow("a word that reads as a number") << u"a[inf]"_s << u"a[inf]"_s;
}

void TestCopyMove::stripNumberSuffix()
{
    QFETCH(QString, base);
    QTEST(StripNumberSuffix(base), "stripped");
}

void TestCopyMove::renameTakesTheFirstFreeNumber()
{
    QTemporaryDir dir;
    const QString dest = dir.filePath(u"dest/"_s);
    writeFile(dest + u"a.pdf"_s, "old");
    writeFile(dir.filePath(u"src/a.pdf"_s), "new");
    writeFile(dir.filePath(u"src/a[003].pdf"_s), "three");
    writeFile(dir.filePath(u"src/README"_s), "readme");
    // a.pdf is already taken in dest, so the first copy lands on a[001].pdf and the second on
    // a[002].pdf; this copy numbers with three digits.
    QVERIFY(复制相同文件自动重命名(dir.filePath(u"src/a.pdf"_s), dest));
    QVERIFY(复制相同文件自动重命名(dir.filePath(u"src/a.pdf"_s), dest));
    QCOMPARE(filesIn(dest), (QStringList{u"a.pdf"_s, u"a[001].pdf"_s, u"a[002].pdf"_s}));
    QCOMPARE(readAll(dest + u"a[002].pdf"_s), QByteArray("new"));

    // The old number is dropped first: a[003] lands on the first free number of a.
    QDir(dest).remove(u"a[001].pdf"_s);
    // a[003] is first stripped to a, and 001 is the lowest free counter after the removal, so the
    // file lands there.
    QVERIFY(复制相同文件自动重命名(dir.filePath(u"src/a[003].pdf"_s), dest));
    QCOMPARE(readAll(dest + u"a[001].pdf"_s), QByteArray("three"));

    // Without an extension the name is the base alone, also with a counter.
    QVERIFY(复制相同文件自动重命名(dir.filePath(u"src/README"_s), dest));
    QVERIFY(复制相同文件自动重命名(dir.filePath(u"src/README"_s), dest));
    QVERIFY(filesIn(dest).contains(u"README[001]"_s));
    // A missing source reports false.
    QVERIFY(!复制相同文件自动重命名(dir.filePath(u"src/missing.pdf"_s), dest));
}

void TestCopyMove::conflictOptions_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<bool>("sameTime");
    QTest::addColumn<QByteArray>("targetAfter");
    QTest::addColumn<bool>("renamed");
    // The source holds "NEW!", four bytes.
    QTest::newRow("1 skip") << 1 << QByteArray("OLD!") << true << QByteArray("OLD!") << false;
    QTest::newRow("2 overwrite") << 2 << QByteArray("older") << false << QByteArray("NEW!")
                                 << false;
    // Option 3 renames even when size and time match.
    QTest::newRow("3 rename") << 3 << QByteArray("OLD!") << true << QByteArray("OLD!") << true;
    // Option 4 overwrites only when both size and time match; either difference makes it rename
    // instead.
    QTest::newRow("4 same size and time")
        << 4 << QByteArray("OLD!") << true << QByteArray("NEW!") << false;
    QTest::newRow("4 same size, other time")
        << 4 << QByteArray("OLD!") << false << QByteArray("OLD!") << true;
    QTest::newRow("4 other size, same time")
        << 4 << QByteArray("older") << true << QByteArray("older") << true;
    // Option 5 compares only the size: "OLD!" has four bytes like "NEW!", so it overwrites
    // whatever the time is.
    QTest::newRow("5 same size") << 5 << QByteArray("OLD!") << false << QByteArray("NEW!") << false;
    QTest::newRow("5 other size") << 5 << QByteArray("older") << true << QByteArray("older")
                                  << true;
    // 7 is no option: the target is left and nothing is renamed.
    QTest::newRow("no option") << 7 << QByteArray("OLD!") << true << QByteArray("OLD!") << false;
}

void TestCopyMove::conflictOptions()
{
    QFETCH(int, option);
    QFETCH(QByteArray, existing);
    QFETCH(bool, sameTime);
    QTemporaryDir dir;
    const QString source = dir.filePath(u"src/a.pdf"_s);
    const QString dest = dir.filePath(u"dest/"_s);
    writeFile(source, "NEW!");
    writeFile(dest + u"a.pdf"_s, existing);
    setModified(source, kTime);
    // kTime.addSecs(-3600) puts the target one hour before the source.
    setModified(dest + u"a.pdf"_s, sameTime ? kTime : kTime.addSecs(-3600));

    const CopyOutcome outcome = CopyOneFile(source, dest, option, false);
    QTEST(readAll(dest + u"a.pdf"_s), "targetAfter");
    QFETCH(bool, renamed);
    QCOMPARE(QFileInfo::exists(dest + u"a[001].pdf"_s), renamed);
    if (renamed) {
        QCOMPARE(readAll(dest + u"a[001].pdf"_s), QByteArray("NEW!"));
    }
    // A rename counts as Copied; only option 1 and the unknown option 7 report Kept.
    QCOMPARE(outcome, option == 1 || option == 7 ? CopyOutcome::Kept : CopyOutcome::Copied);
    QCOMPARE(filesIn(dest).size(), renamed ? 2 : 1); // no temporary file stays behind
}

void TestCopyMove::sourceAlreadyInDestinationIsSkipped()
{
    QTemporaryDir dir;
    const QString dest = dir.filePath(u"dest/"_s);
    writeFile(dest + u"a.pdf"_s, "here");
    for (int option = 1; option <= 5; ++option) {
        // The move flag is set, yet a source already in the destination is reported AlreadyThere
        // under every option and is not deleted.
        QCOMPARE(CopyOneFile(dest + u"a.pdf"_s, dest, option, true), CopyOutcome::AlreadyThere);
        // Another spelling of the same folder is the same file too; a move keeps it.
        QCOMPARE(CopyOneFile(dir.filePath(u"dest/../dest/a.pdf"_s), dest, option, true),
                 CopyOutcome::AlreadyThere);
    }
    QCOMPARE(filesIn(dest), QStringList{u"a.pdf"_s});
    QCOMPARE(readAll(dest + u"a.pdf"_s), QByteArray("here"));

    // A folder whose name differs only in letter case is another folder: its file is copied.
    writeFile(dir.filePath(u"DEST/a.pdf"_s), "other");
    FakeEventPump pump;
    CopyRun run;
    // A CopyRun with Rename and no move, pumping through the given pump, copies the file as
    // a[001].pdf because a.pdf exists.
    run.run({dir.filePath(u"DEST/a.pdf"_s)}, dest, ConflictOption::Rename, false, pump);
    QCOMPARE(readAll(dest + u"a[001].pdf"_s), QByteArray("other"));
}

void TestCopyMove::moveDeletesOnlyCopiedSources()
{
    QTemporaryDir dir;
    const QString dest = dir.filePath(u"dest/"_s);
    writeFile(dest + u"kept.pdf"_s, "there");
    writeFile(dir.filePath(u"src/kept.pdf"_s), "mine");
    writeFile(dir.filePath(u"src/fresh.pdf"_s), "fresh");

    // Skipped because a file of that name is there: the source must survive the move.
    QCOMPARE(CopyOneFile(dir.filePath(u"src/kept.pdf"_s), dest, ConflictOption::Skip, true),
             CopyOutcome::Kept);
    QCOMPARE(readAll(dir.filePath(u"src/kept.pdf"_s)), QByteArray("mine"));
    // Option 0 behaves like skip here: Kept, and the source survives the move.
    QCOMPARE(CopyOneFile(dir.filePath(u"src/kept.pdf"_s), dest, 0, true), CopyOutcome::Kept);
    QVERIFY(QFileInfo::exists(dir.filePath(u"src/kept.pdf"_s)));

    QCOMPARE(CopyOneFile(dir.filePath(u"src/fresh.pdf"_s), dest, ConflictOption::Skip, true),
             CopyOutcome::Copied);
    QVERIFY(!QFileInfo::exists(dir.filePath(u"src/fresh.pdf"_s)));
    QCOMPARE(readAll(dest + u"fresh.pdf"_s), QByteArray("fresh"));
    // With Rename the move copies to kept[001].pdf and only then deletes the source.
    QCOMPARE(CopyOneFile(dir.filePath(u"src/kept.pdf"_s), dest, ConflictOption::Rename, true),
             CopyOutcome::Copied);
    QVERIFY(!QFileInfo::exists(dir.filePath(u"src/kept.pdf"_s)));
    QCOMPARE(readAll(dest + u"kept[001].pdf"_s), QByteArray("mine"));
}

void TestCopyMove::copyKeepsTimeSoARecopyOverwrites()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"src/a.pdf"_s);
    const QString dest = dir.filePath(u"dest/"_s);
    writeFile(source, "body");
    setModified(source, kTime);
    QDir().mkpath(dest);
    const auto option = ConflictOption::OverwriteWhenSameSizeAndTime;
    // The first copy goes into an empty folder, so no conflict applies.
    QCOMPARE(CopyOneFile(source, dest, option, false), CopyOutcome::Copied);
    // The copy carries the source's modification time. That is why the second pass sees the same
    // size and time and overwrites instead of renaming to a[001].pdf.
    QCOMPARE(QFileInfo(dest + u"a.pdf"_s).lastModified(), kTime);
    QCOMPARE(CopyOneFile(source, dest, option, false), CopyOutcome::Copied);
    QCOMPARE(filesIn(dest), QStringList{u"a.pdf"_s});
}

void TestCopyMove::dialogLoad_data()
{
    QTest::addColumn<QString>("storedIndex"); // empty: nothing stored
    QTest::addColumn<int>("checked"); // 0: no option
    // With nothing stored, option 4 is checked.
    QTest::newRow("default") << QString() << 4;
    QTest::newRow("stored") << u"2"_s << 2;
    // A stored index outside 1 to 5, or one that is not a number, leaves every option unchecked.
    QTest::newRow("outside") << u"9"_s << 0;
    QTest::newRow("zero") << u"0"_s << 0;
    QTest::newRow("not a number") << u"abc"_s << 0;
}

void TestCopyMove::dialogLoad()
{
    QFETCH(QString, storedIndex);
    QFETCH(int, checked);
    TestContext ctx;
    if (!storedIndex.isEmpty()) {
        ctx.shared.write(SettingKeys::sectionCopyMove(), SettingKeys::opIndex(), storedIndex);
    }
    // Two recent folders written beforehand fill the folder box.
    WriteRecentFolders({u"/tmp/one"_s, u"/tmp/two"_s},
                       RecentFolderFile(ctx.services.programFolder));
    Form_Copy_Move dialog(ctx.services);
    QCOMPARE(dialog.windowTitle(), u"复制文件..."_s);
    QCOMPARE(folderBox(dialog)->count(), 2);
    // With no stored destination, the box text is ctx.path("bin/") rather than one of the recent
    // folders.
    QCOMPARE(folderBox(dialog)->currentText(), ctx.path(u"bin/"_s));
    for (int i = 1; i <= 5; ++i) {
        QCOMPARE(option(dialog, i)->isChecked(), i == checked);
    }
    // A true second argument builds the move variant, which has its own title.
    QCOMPARE(Form_Copy_Move(ctx.services, true).windowTitle(), u"移动文件..."_s);

    // The queued answer is what the shell returns when Command3 asks for a folder; the box shows
    // it with a trailing slash added.
    ctx.shell.folderAnswers.enqueue(ctx.path(u"picked"_s));
    child<QPushButton>(&dialog, u"Command3"_s)->click();
    QCOMPARE(folderBox(dialog)->currentText(), ctx.path(u"picked/"_s));
}

void TestCopyMove::runShowsProgressAndStores()
{
    TestContext ctx;
    // Neither level of this folder exists; the run creates both.
    const QString dest = ctx.path(u"out/deep"_s); // made by the run
    const QString stored = ctx.path(u"elsewhere/"_s);
    ctx.shared.write(SettingKeys::sectionCopyMove(), SettingKeys::destinationFolder(), stored);
    Form_Copy_Move dialog(ctx.services);
    QCOMPARE(folderBox(dialog)->currentText(), stored);
    for (const QString& name : {u"a.pdf"_s, u"b.pdf"_s, u"c.txt"_s}) {
        writeFile(ctx.path(u"src/"_s + name), name.toUtf8());
        dialog.SourceFiles << ctx.path(u"src/"_s + name);
    }
    // gone.pdf does not exist, so the run drops it from SourceFiles and three entries remain.
    dialog.SourceFiles.insert(1, ctx.path(u"src/gone.pdf"_s)); // dropped before the run
    folderBox(dialog)->setEditText(dest);
    // The option is only checked, never clicked, so the stored op index must come from the checked
    // state at run time.
    option(dialog, 2)->setChecked(true); // as a screen reader does: checked, never clicked
    QSignalSpy progress(child<QProgressBar>(&dialog, u"ProgressBar1"_s),
                        &QProgressBar::valueChanged);
    QStringList shownNames;
    // onPump fires while the run pumps events, so the recorded label texts show which file name is
    // displayed at each pump.
    ctx.pump.onPump = [&] { shownNames << child<QLabel>(&dialog, u"Label3"_s)->text(); };
    startButton(dialog)->click();

    // With three files left the maximum reads 4; the value steps 1, 2, 3 and returns to 0 when the
    // run ends.
    QCOMPARE(child<QProgressBar>(&dialog, u"ProgressBar1"_s)->maximum(), 4);
    QList<int> values;
    for (const QList<QVariant>& change : progress) {
        values << change.first().toInt();
    }
    QCOMPARE(values, (QList<int>{1, 2, 3, 0}));
    QCOMPARE(shownNames, (QStringList{u"a.pdf"_s, u"b.pdf"_s, u"c.txt"_s}));
    QCOMPARE(filesIn(dest), (QStringList{u"a.pdf"_s, u"b.pdf"_s, u"c.txt"_s}));
    QCOMPARE(dialog.SourceFiles.size(), 3);
    QCOMPARE(startButton(dialog)->text(), u"开始"_s);
    QVERIFY(child<QLabel>(&dialog, u"Label3"_s)->text().isEmpty());
    QCOMPARE(ctx.prompter.messages(), QStringList{u"复制文件完成！"_s});
    QCOMPARE(ctx.prompter.boxes.first().icon, Prompter::Icon::Information);
    // The destination is stored with a trailing slash added.
    QCOMPARE(ctx.shared.read(SettingKeys::sectionCopyMove(), SettingKeys::destinationFolder(), {}),
             dest + u'/');
    QCOMPARE(ctx.shared.read(SettingKeys::sectionCopyMove(), SettingKeys::opIndex(), {}), u"2"_s);
    // The recent folder list now holds only the run's destination.
    QCOMPARE(ReadRecentFolders(RecentFolderFile(ctx.services.programFolder)),
             std::optional<QStringList>(QStringList{dest + u'/'}));

    // The same run again, now moving: the stored option 2 overwrites, the sources go.
    Form_Copy_Move mover(ctx.services, true);
    QCOMPARE(folderBox(mover)->currentText(), dest + u'/');
    QVERIFY(option(mover, 2)->isChecked());
    mover.SourceFiles = dialog.SourceFiles;
    // 执行(false) runs without the finishing message. Under the stored option 2 all three targets
    // are overwritten and every source is deleted.
    mover.执行(false);
    QCOMPARE(filesIn(ctx.path(u"src"_s)), QStringList());
    QCOMPARE(filesIn(dest).size(), 3);
    QCOMPARE(ctx.prompter.messages().size(), 1); // no message when not asked for
    // A source already inside the destination is AlreadyThere, so the move keeps it yet still
    // reports completion.
    mover.SourceFiles = {dest + u"/a.pdf"_s};
    startButton(mover)->click();
    QCOMPARE(ctx.prompter.messages().last(), u"移动文件完成！"_s);
    QVERIFY(QFileInfo::exists(dest + u"/a.pdf"_s)); // already there: not deleted
}

void TestCopyMove::runErrors()
{
    TestContext ctx;
    Form_Copy_Move dialog(ctx.services);
    // No source left after the missing ones are dropped: the run ends without a word.
    dialog.SourceFiles = {ctx.path(u"none.pdf"_s)};
    folderBox(dialog)->setEditText(ctx.path(u"out"_s));
    // Every source is missing here, so none is left once they are dropped.
    startButton(dialog)->click();
    QVERIFY(ctx.prompter.boxes.isEmpty());
    QVERIFY(dialog.SourceFiles.isEmpty());
    QVERIFY(QFileInfo(ctx.path(u"out"_s)).isDir()); // the folder is made all the same

    // A folder that cannot be made.
    writeFile(ctx.path(u"plain"_s), "a file, not a folder");
    writeFile(ctx.path(u"a.pdf"_s), "a");
    dialog.SourceFiles = {ctx.path(u"a.pdf"_s)};
    folderBox(dialog)->setEditText(ctx.path(u"plain/sub"_s));
    startButton(dialog)->click();
    QCOMPARE(ctx.prompter.messages(), QStringList{u"创建文件夹出错！"_s});
    QCOMPARE(ctx.prompter.boxes.first().icon, Prompter::Icon::Critical);
}

void TestCopyMove::stopClickLeavesBeforeNextFile()
{
    TestContext ctx;
    Form_Copy_Move dialog(ctx.services);
    for (const QString& name : {u"a.pdf"_s, u"b.pdf"_s, u"c.pdf"_s}) {
        writeFile(ctx.path(u"src/"_s + name), "x");
        dialog.SourceFiles << ctx.path(u"src/"_s + name);
    }
    folderBox(dialog)->setEditText(ctx.path(u"out/"_s));
    QStringList captions;
    // The button is clicked once, on the first pump, while the run is going.
    ctx.pump.onPump = [&] {
        captions << startButton(dialog)->text();
        if (captions.size() == 1) {
            startButton(dialog)->click(); // "停止"
        }
    };
    startButton(dialog)->click();
    // One caption means the pump ran only once: the run left after the first file instead of
    // pumping again.
    QCOMPARE(captions, QStringList{u"停止"_s});
    QCOMPARE(filesIn(ctx.path(u"out"_s)), QStringList{u"a.pdf"_s}); // the file at hand is done
    QCOMPARE(startButton(dialog)->text(), u"开始"_s);
    // The run is no longer marked running, and the completion message is still shown.
    QVERIFY(!dialog.copyRunning());
    QCOMPARE(ctx.prompter.messages(), QStringList{u"复制文件完成！"_s});
}

void TestCopyMove::closingDuringARunStopsIt()
{
    TestContext ctx;
    Form_Copy_Move dialog(ctx.services);
    for (const QString& name : {u"a.pdf"_s, u"b.pdf"_s}) {
        writeFile(ctx.path(u"src/"_s + name), "x");
        dialog.SourceFiles << ctx.path(u"src/"_s + name);
    }
    folderBox(dialog)->setEditText(ctx.path(u"out/"_s));
    QSignalSpy finished(&dialog, &QDialog::finished);
    // The dialog is rejected at each pump, so it is closed while a run is going.
    ctx.pump.onPump = [&] { dialog.reject(); };
    startButton(dialog)->click();
    // The file at hand is finished, then the dialog closes without a message.
    QCOMPARE(filesIn(ctx.path(u"out"_s)), QStringList{u"a.pdf"_s});
    // finished is emitted exactly once, SourceFiles is cleared, and no box appears.
    QCOMPARE(finished.size(), 1);
    QVERIFY(dialog.SourceFiles.isEmpty());
    QVERIFY(ctx.prompter.boxes.isEmpty());
}

ZORV_TEST_MAIN(TestCopyMove)
#include "tst_copymove.moc"
