/*
 * Qt Test cases that drive the fSeleFileSavePath dialog through child widgets found by object
 * name: the folder box Combo1, the naming options Option1 and Option2, and the buttons Command1
 * ("..."), Command2 (确定) and Command3 (取消). Each test builds a fresh TestContext and opens dialogs
 * on its ui. It then checks what the dialog left behind in the shared state (save folder,
 * cancelled flag, name-from-URL), in the stored settings, and in the recent-folder file under the
 * context's program folder. Several tests open a second dialog afterwards, to see what the first
 * one saved as it will load next time.
 */
#include "FindChild.h"
#include "TestContext.h"
#include "TestMain.h"
#include "app/SettingKeys.h"
#include "files/FolderPaths.h"
#include "files/fSeleFileSavePath.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;
using namespace zorvtest;

namespace {

QString storedFolder(TestContext& ctx)
{
    // The "-" default tells a setting never written apart from any stored value, the empty one
    // included.
    return ctx.shared.read(SettingKeys::sectionSettings(), SettingKeys::saveFolder(), u"-"_s);
}

QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(u"\r\n"_s);
    // Every line ends in CRLF, so split leaves one empty element after the last; an empty file
    // thus gives an empty list.
    lines.removeLast(); // after the last line ending
    return lines;
}

// The chooser's folder box.
QComboBox* folderBox(const fSeleFileSavePath& dialog)
{
    return child<QComboBox>(&dialog, u"Combo1"_s);
}

QStringList entries(const QComboBox* combo)
{
    // Item texts are collected in order so that the whole list can be compared at once.
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

} // namespace

class TestSavePathChooser : public QObject {
    Q_OBJECT
private slots:
    void loadShowsTheStoredFolderAndNaming();
    void confirmMakesKeepsAndRemembersTheFolder();
    void confirmingTwiceShowsTheFolderOnce();
    void aBadPartStopsAtTheFoldersMadeSoFar();
    void unusableFolderKeepsTheDialogOpen_data();
    void unusableFolderKeepsTheDialogOpen();
    void cancelAndCloseBox();
    void browseStartsAtTheParentFolder();
    void hundredRecentFoldersHideTheNewOne();
};

void TestSavePathChooser::loadShowsTheStoredFolderAndNaming()
{
    TestContext ctx;
    {
        // This dialog is scoped so that it is gone before the settings change below.
        fSeleFileSavePath dialog(ctx.ui);
        QCOMPARE(dialog.windowTitle(), u"选择下载保存路径－Qelvo软件"_s);
        QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(child<QRadioButton>(&dialog, u"Option2"_s)->isChecked());
        // With nothing stored, the box shows the home-folder default, and construction also puts
        // it into the shared save folder.
        QCOMPARE(folderBox(dialog)->currentText(), QDir::homePath() + u"/12345/"_s);
        QCOMPARE(ctx.shared.SaveFolder(), QDir::homePath() + u"/12345/"_s);
        // The edit text is set, but with no list file the box holds no entries.
        QCOMPARE(folderBox(dialog)->count(), 0); // no recent-folder file yet
        for (const auto& [button, caption] :
             {std::pair{u"Command1"_s, u"..."_s}, std::pair{u"Command2"_s, u"确定"_s},
              std::pair{u"Command3"_s, u"取消"_s}}) {
            QCOMPARE(child<QPushButton>(&dialog, button)->text(), caption);
        }
        QCOMPARE(child<QRadioButton>(&dialog, u"Option1"_s)->text(), u"原文件名"_s);
        QCOMPARE(child<QRadioButton>(&dialog, u"Option2"_s)->text(), u"文章标题名称"_s);
    }
    // With name-from-URL on and a stored folder, a new dialog checks Option1 and shows the stored
    // folder.
    ctx.shared.setNameFromUrl(true);
    ctx.shared.write(SettingKeys::sectionSettings(), SettingKeys::saveFolder(), u"/srv/papers/"_s);
    fSeleFileSavePath dialog(ctx.ui);
    QVERIFY(child<QRadioButton>(&dialog, u"Option1"_s)->isChecked());
    QCOMPARE(folderBox(dialog)->currentText(), u"/srv/papers/"_s);
}

void TestSavePathChooser::confirmMakesKeepsAndRemembersTheFolder()
{
    TestContext ctx;
    const QString books = ctx.path(u"x/books"_s);
    fSeleFileSavePath dialog(ctx.ui);
    // The path is given without a trailing "/" and its parent "x" does not exist yet.
    folderBox(dialog)->setEditText(books);
    child<QRadioButton>(&dialog, u"Option1"_s)->setChecked(true);
    child<QPushButton>(&dialog, u"Command2"_s)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(books).isDir());
    // On confirm, the shared and stored folders gain a trailing "/", the cancelled flag is cleared
    // and Option1 sets name-from-URL. The list file gets one line without the "/".
    QCOMPARE(ctx.shared.SaveFolder(), books + u'/');
    QCOMPARE(storedFolder(ctx), books + u'/');
    QVERIFY(!ctx.shared.SaveFolderCancelled());
    QVERIFY(ctx.shared.NameFromUrl());
    QCOMPARE(fileLines(RecentFolderFile(ctx.services.programFolder)), QStringList{books});
    QVERIFY(ctx.prompter.boxes.isEmpty());
}

void TestSavePathChooser::confirmingTwiceShowsTheFolderOnce()
{
    TestContext ctx;
    const QString books = ctx.path(u"books"_s);
    for (int i = 0; i < 2; ++i) {
        fSeleFileSavePath dialog(ctx.ui);
        // The folder is confirmed twice with a trailing "/". The file then holds two identical
        // lines, but a new dialog lists the folder once.
        folderBox(dialog)->setEditText(books + u'/');
        child<QPushButton>(&dialog, u"Command2"_s)->click();
    }
    const QString list = RecentFolderFile(ctx.services.programFolder);
    QCOMPARE(fileLines(list), (QStringList{books, books}));
    // Case does not make a folder different either.
    QFile file(list);
    QVERIFY(file.open(QIODevice::Append));
    file.write(books.toUpper().toUtf8() + "\r\n");
    file.close();
    fSeleFileSavePath dialog(ctx.ui);
    QCOMPARE(entries(folderBox(dialog)), QStringList{books});
}

void TestSavePathChooser::aBadPartStopsAtTheFoldersMadeSoFar()
{
    TestContext ctx;
    const QString ok = ctx.path(u"x/ok"_s);
    fSeleFileSavePath dialog(ctx.ui);
    folderBox(dialog)->setEditText(ok + u"/?\?\?/"_s);
    child<QPushButton>(&dialog, u"Command2"_s)->click();
    QCOMPARE(ctx.prompter.messages(), QStringList{u"文件夹名称有误！不能创建文件夹！"_s});
    QCOMPARE(ctx.prompter.boxes.first().icon, Prompter::Icon::Critical);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ctx.shared.SaveFolder(), ok + u'/');
    QVERIFY(QFileInfo(ok).isDir());
}

void TestSavePathChooser::unusableFolderKeepsTheDialogOpen_data()
{
    QTest::addColumn<QString>("folder");
    // These are unusable inputs: a path below a regular file, a bare name that is no existing
    // folder, and a blank entry.
    QTest::newRow("below a file") << u"<tmp>/plain.txt/sub"_s;
    QTest::newRow("a name without a folder") << u"books"_s;
    QTest::newRow("empty") << u"  "_s;
}

void TestSavePathChooser::unusableFolderKeepsTheDialogOpen()
{
    QFETCH(QString, folder);
    TestContext ctx;
    QFile plain(ctx.path(u"plain.txt"_s));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(ctx.dir.path()); // "books" would be made here if it existed
    // The flag is set beforehand to show that a failed confirm leaves it alone.
    ctx.shared.setSaveFolderCancelled(true);

    fSeleFileSavePath dialog(ctx.ui);
    const QString before = ctx.shared.SaveFolder();
    folderBox(dialog)->setEditText(folder.replace(u"<tmp>"_s, ctx.dir.path()));
    child<QPushButton>(&dialog, u"Command2"_s)->click();
    QDir::setCurrent(previous);

    QCOMPARE(ctx.prompter.messages(), QStringList{u"文件夹设置错误！"_s});
    // A result of 0 means the dialog was neither accepted nor rejected. The edit is cleared, and
    // nothing shared, stored or flagged changes.
    QCOMPARE(dialog.result(), 0); // still open
    QCOMPARE(folderBox(dialog)->currentText(), QString());
    QCOMPARE(ctx.shared.SaveFolder(), before);
    QVERIFY(ctx.shared.SaveFolderCancelled());
    QCOMPARE(storedFolder(ctx), u"-"_s);
}

void TestSavePathChooser::cancelAndCloseBox()
{
    TestContext ctx;
    {
        fSeleFileSavePath dialog(ctx.ui);
        folderBox(dialog)->setEditText(ctx.path(u"never"_s));
        // Cancel rejects and sets the cancelled flag; no folder, setting or list file is made.
        child<QPushButton>(&dialog, u"Command3"_s)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QVERIFY(ctx.shared.SaveFolderCancelled());
    QVERIFY(!QFileInfo::exists(ctx.path(u"never"_s)));
    QCOMPARE(storedFolder(ctx), u"-"_s);
    QVERIFY(!QFileInfo::exists(RecentFolderFile(ctx.services.programFolder)));

    ctx.shared.setSaveFolderCancelled(false);
    ctx.shared.setNameFromUrl(false);
    // Both outputs start false and Option1 is checked, to show that closing through the close box
    // writes neither.
    fSeleFileSavePath dialog(ctx.ui);
    child<QRadioButton>(&dialog, u"Option1"_s)->setChecked(true);
    dialog.show();
    dialog.close(); // the close box sets none of the outputs
    QVERIFY(!ctx.shared.SaveFolderCancelled());
    QVERIFY(!ctx.shared.NameFromUrl());
}

void TestSavePathChooser::browseStartsAtTheParentFolder()
{
    TestContext ctx;
    const QString year = ctx.path(u"books/2015/"_s);
    QDir().mkpath(year);
    fSeleFileSavePath dialog(ctx.ui);
    folderBox(dialog)->setEditText(year);
    // The picker opens at the parent "books/", and cancelling it leaves the edit text as it was.
    child<QPushButton>(&dialog, u"Command1"_s)->click(); // the picker is cancelled
    QCOMPARE(ctx.shell.folderStarts, QStringList{ctx.path(u"books/"_s)});
    QCOMPARE(folderBox(dialog)->currentText(), year);

    ctx.shell.folderAnswers.enqueue(ctx.path(u"chosen"_s));
    child<QPushButton>(&dialog, u"Command1"_s)->click();
    // A picked folder replaces the edit text, with a trailing "/" added.
    QCOMPARE(folderBox(dialog)->currentText(), ctx.path(u"chosen/"_s));
}

void TestSavePathChooser::hundredRecentFoldersHideTheNewOne()
{
    TestContext ctx;
    QStringList folders;
    for (int i = 0; i < 100; ++i) {
        folders << u"/srv/papers/%1"_s.arg(i);
    }
    const QString list = RecentFolderFile(ctx.services.programFolder);
    // The list file holds 100 folders before the dialog opens, and all 100 are shown.
    QVERIFY(WriteRecentFolders(folders, list));
    const QString fresh = ctx.path(u"fresh"_s);
    {
        fSeleFileSavePath dialog(ctx.ui);
        QCOMPARE(folderBox(dialog)->count(), 100);
        folderBox(dialog)->setEditText(fresh);
        child<QPushButton>(&dialog, u"Command2"_s)->click();
    }
    const QStringList lines = fileLines(list);
    QCOMPARE(lines.size(), 101);
    QCOMPARE(lines.last(), fresh);
    fSeleFileSavePath dialog(ctx.ui);
    QCOMPARE(folderBox(dialog)->count(), 100);
    // The next dialog still shows 100 entries. The appended line lies past the first 100, so the
    // new folder is not among them.
    QCOMPARE(folderBox(dialog)->findText(fresh), -1);
}

ZORV_TEST_MAIN(TestSavePathChooser)
#include "tst_savepathchooser.moc"
