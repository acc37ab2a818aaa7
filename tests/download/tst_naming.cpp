/*
 * Exercises how a download's file name and target path are chosen. 重命名保存路径 applies the same-name
 * option and, given a NameCheck, judges what already stands under a name, with a predicate for
 * files held by running transfers and a FileStamp of the item's own earlier file. 确定是需要下载 decides
 * whether a row with a file already present needs downloading at all. PrepareDownloadItem cleans
 * the row's name and folder, and the caption functions map option captions to options and back.
 * Each test builds its files in its own QTemporaryDir, so no row sees another's files.
 */
#include "CoreTestMain.h"
#include "download/DownloadList.h"
#include "download/DownloadNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Writes the given bytes, five by default, so the file is never empty unless asked. A failed open
// records the failure and returns from this helper only, so the calling test carries on. The file
// is closed when the QFile goes out of scope.
void touch(const QString& path, const QByteArray& bytes = "12345")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestNaming : public QObject {
    Q_OBJECT
private slots:
    void savePath_data();
    void savePath();
    void namesOnDisk_data();
    void namesOnDisk();
    void decide_data();
    void decide();
    void preparation();
    void optionCaptions();
};

// Each row gives the option, the names already in the folder, the wanted name and type, the
// expected file on disk, and the finalName, which is the file name without its type.
void TestNaming::savePath_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("finalName");

    const int rename = int(SameNameOption::Rename);
    QTest::newRow("nothing in the way")
        << rename << QStringList() << u"report"_s << u"pdf"_s << u"report.pdf"_s << u"report"_s;
    QTest::newRow("first counter") << rename << QStringList{u"report.pdf"_s} << u"report"_s
                                   << u"pdf"_s << u"report[001].pdf"_s << u"report[001]"_s;
    QTest::newRow("next counter") << rename << QStringList{u"report.pdf"_s, u"report[001].pdf"_s}
                                  << u"report"_s << u"pdf"_s << u"report[002].pdf"_s
                                  << u"report[002]"_s;
    // A trailing counter in the wanted name is the starting point: report[005] becomes
    // report[006], not report[005][001].
    QTest::newRow("counter in the name carries on")
        << rename << QStringList{u"report[005].pdf"_s} << u"report[005]"_s << u"pdf"_s
        << u"report[006].pdf"_s << u"report[006]"_s;
    // Taken numbers are stepped over: with [005] and [006] present, the next free one is [007].
    QTest::newRow("counter skips taken numbers")
        << rename << QStringList{u"report[005].pdf"_s, u"report[006].pdf"_s} << u"report[005]"_s
        << u"pdf"_s << u"report[007].pdf"_s << u"report[007]"_s;
    // Brackets that do not end the name as a counter are turned into 『』. The result a『b』c.pdf is
    // free, so no counter is added.
    QTest::newRow("other brackets become corner marks")
        << rename << QStringList{u"a[b]c.pdf"_s} << u"a[b]c"_s << u"pdf"_s << u"a『b』c.pdf"_s
        << u"a『b』c"_s;
    QTest::newRow("corner-marked name taken too")
        << rename << QStringList{u"a[b]c.pdf"_s, u"a『b』c.pdf"_s} << u"a[b]c"_s << u"pdf"_s
        << u"a『b』c[001].pdf"_s << u"a『b』c[001]"_s;
    // Only the number in the brackets survives, padded to three digits: x[12]y gives x[012], and
    // the y is lost.
    QTest::newRow("text after the counter is dropped")
        << rename << QStringList{u"x[12]y.pdf"_s} << u"x[12]y"_s << u"pdf"_s << u"x[012].pdf"_s
        << u"x[012]"_s;
    // Padding is a minimum width, not a limit: 999 plus one is written as 1000 in full.
    QTest::newRow("four-digit counter in full")
        << rename << QStringList{u"big[999].pdf"_s} << u"big[999]"_s << u"pdf"_s
        << u"big[1000].pdf"_s << u"big[1000]"_s;
    // Only the last bracket pair is read as the counter. The earlier [2] is turned into corner
    // marks.
    QTest::newRow("earlier brackets kept as corner marks")
        << rename << QStringList{u"v[2] part[3].pdf"_s} << u"v[2] part[3]"_s << u"pdf"_s
        << u"v『2』 part[003].pdf"_s << u"v『2』 part[003]"_s;
    // With an empty type no dot is added, so the counter ends the file name.
    QTest::newRow("no type") << rename << QStringList{u"notes"_s} << u"notes"_s << QString()
                             << u"notes[001]"_s << u"notes[001]"_s;
    QTest::newRow("overwrite keeps the name")
        << int(SameNameOption::Overwrite) << QStringList{u"report.pdf"_s} << u"report"_s << u"pdf"_s
        << u"report.pdf"_s << u"report"_s;
    // The skip option is decided before; a file in the way at this point is renamed.
    QTest::newRow("skip renames") << int(SameNameOption::Skip) << QStringList{u"report.pdf"_s}
                                  << u"report"_s << u"pdf"_s << u"report[001].pdf"_s
                                  << u"report[001]"_s;
}

void TestNaming::savePath()
{
    QFETCH(int, option);
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(QString, finalName);

    // The folder and every file touched in it are removed when the row ends.
    QTemporaryDir dir;
    for (const QString& present : existing) {
        touch(dir.filePath(present));
    }
    // The folder is given without its separator: one is added.
    const SavePath result = 重命名保存路径(dir.path(), name, type, SameNameOption(option));
    QCOMPARE(result.path, dir.path() + u'/' + file);
    QCOMPARE(result.finalName, finalName);
}

// Each row names what stands under report.pdf and says whether the rename option may reuse that
// name, with replaces set. Only a stale placeholder and the item's own unchanged earlier file are
// replaced; anything else pushes the item to report[001].pdf.
void TestNaming::namesOnDisk_data()
{
    QTest::addColumn<QString>("standing"); // what stands under report.pdf
    QTest::addColumn<QString>("file"); // where the rename option puts the item
    QTest::addColumn<bool>("replaces");
    QTest::newRow("link to a file") << u"link"_s << u"report[001].pdf"_s << false;
    QTest::newRow("link that leads nowhere") << u"dangling"_s << u"report[001].pdf"_s << false;
    QTest::newRow("empty file") << u"empty"_s << u"report[001].pdf"_s << false;
    // Two bytes 01 00 that no running transfer holds: a download that was cut off.
    QTest::newRow("stale placeholder") << u"placeholder"_s << u"report.pdf"_s << true;
    QTest::newRow("placeholder of a running transfer")
        << u"held placeholder"_s << u"report[001].pdf"_s << false;
    QTest::newRow("the item's own earlier file") << u"own"_s << u"report.pdf"_s << true;
    QTest::newRow("its own file, changed since")
        << u"own, changed"_s << u"report[001].pdf"_s << false;
}

void TestNaming::namesOnDisk()
{
    QFETCH(QString, standing);
    QFETCH(QString, file);
    QFETCH(bool, replaces);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"report.pdf"_s);
    // The link target lies in a subfolder. The last check proves the dangling link was never
    // written through to create it.
    const QString outside = dir.filePath(u"elsewhere/target.pdf"_s);
    QDir().mkpath(dir.filePath(u"elsewhere"_s));
    // The stamp stays invalid except in the two "own" rows, and there it is taken of the earlier
    // download.
    FileStamp ownStamp;
    if (standing == u"link"_s) {
        touch(outside);
        QVERIFY(QFile::link(outside, path));
    } else if (standing == u"dangling"_s) {
        QVERIFY(QFile::link(outside, path));
    } else if (standing == u"empty"_s) {
        touch(path, "");
    } else if (standing.contains(u"placeholder"_s)) {
        touch(path, QByteArray("\x01\x00", 2));
    } else {
        touch(path, "%PDF-1.4 the earlier download %%EOF");
        ownStamp = FileStamp::of(path);
        if (standing.contains(u"changed"_s)) {
            // The stamp was taken of the earlier file. The replacement no longer matches it, so
            // the name counts as someone else's file.
            QFile::remove(path);
            touch(path, "the user's own file put in its place");
        }
    }
    // The predicate reports report.pdf as held by a running transfer only in the held-placeholder
    // row.
    const bool held = standing == u"held placeholder"_s;
    // The own path is passed only when a stamp exists. Otherwise the empty path matches nothing.
    const NameCheck check([&](const QString& p) { return held && p == path; },
                          ownStamp.isValid() ? path : QString(), ownStamp);

    const SavePath result =
        重命名保存路径(dir.path(), u"report"_s, u"pdf"_s, SameNameOption::Rename, check);
    QCOMPARE(result.path, dir.filePath(file));
    QCOMPARE(result.replaces, replaces);
    QVERIFY(!QFileInfo::exists(outside) || standing == u"link"_s);
}

// A null array means no file is written. QByteArray("") is empty but not null, so it writes a
// zero-byte file; the two rows differ only in that.
void TestNaming::decide_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QByteArray>("content"); // of paper.pdf; null: no file
    QTest::addColumn<bool>("needed");
    // A header, 1200 filler bytes and the end marker. Taking the first 1000 bytes cuts off the end
    // marker, leaving a PDF that is not whole.
    const QByteArray whole = "%PDF-1.4\n" + QByteArray(1200, 'p') + "\n%%EOF\n";
    QTest::newRow("skip, file there") << int(SameNameOption::Skip) << whole << false;
    QTest::newRow("skip, no file") << int(SameNameOption::Skip) << QByteArray() << true;
    QTest::newRow("overwrite, file there") << int(SameNameOption::Overwrite) << whole << true;
    QTest::newRow("rename, file there") << int(SameNameOption::Rename) << whole << true;
    // Only a file that is whole for the type is skipped.
    QTest::newRow("skip, placeholder")
        << int(SameNameOption::Skip) << QByteArray("\x01\x00", 2) << true;
    QTest::newRow("skip, empty file") << int(SameNameOption::Skip) << QByteArray("") << true;
    QTest::newRow("skip, text under a pdf name")
        << int(SameNameOption::Skip) << QByteArray("not a document") << true;
    QTest::newRow("skip, pdf without its end")
        << int(SameNameOption::Skip) << whole.left(1000) << true;
}

void TestNaming::decide()
{
    QFETCH(int, option);
    QFETCH(QByteArray, content);
    QFETCH(bool, needed);

    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    if (!content.isNull()) {
        touch(folder + u"paper.pdf"_s, content);
    }
    DownloadList list;
    const QString key = u"http://127.0.0.1/dl/paper.pdf"_s;
    list.addItem(key, u"paper"_s, u"pdf"_s, folder, QString());

    // A true result means the row must be downloaded. A false one means the existing file was
    // accepted and the row ended as skipped.
    QCOMPARE(确定是需要下载(list, key, SameNameOption(option)), needed);

    const DownloadItem item = list.item(key);
    // A row that still needs downloading is left Waiting with blank size and percentage, ready for
    // the scheduler.
    if (needed) {
        QCOMPARE(item.state, DownloadState::Waiting);
        QVERIFY(item.sizeText().isEmpty() && item.percentageText().isEmpty());
        return;
    }
    // A skipped row shows the existing file's byte count as both size and downloaded amount, here
    // 1217 for the whole PDF.
    const QString length = QString::number(content.size());
    QCOMPARE(item.state, DownloadState::Completed);
    QCOMPARE(item.sizeText(), length);
    QCOMPARE(item.downloadedText(), length);
    QCOMPARE(item.percentageText(), u"已存在，跳过"_s);
    // The skipped row no longer counts as not yet downloaded.
    QCOMPARE(list.统计未下载项数目(), 0);
}

void TestNaming::preparation()
{
    DownloadList list;
    const QString key = u"http://127.0.0.1/dl/a.pdf"_s;
    // The name " a/b:c? " loses its outer spaces and the characters / : ?, leaving abc. The folder
    // "/save" gains a trailing separator.
    list.addItem(key, u" a/b:c? "_s, u"pdf"_s, u"/save"_s, QString());
    PrepareDownloadItem(list, key);
    QCOMPARE(list.item(key).text, u"abc"_s);
    QCOMPARE(list.item(key).folder, u"/save/"_s);
    PrepareDownloadItem(list, key); // the separator is not doubled
    QCOMPARE(list.item(key).folder, u"/save/"_s);

    // A name that cleaning empties never names a hidden file.
    const QString dots = u"http://127.0.0.1/dl/.pdf"_s;
    // Trimming spaces and dots leaves nothing, so the placeholder name 未命名 is used instead of
    // ".pdf".
    list.addItem(dots, u" ... "_s, u"pdf"_s, u"/save/"_s, QString());
    PrepareDownloadItem(list, dots);
    QCOMPARE(list.item(dots).text, u"未命名"_s);
}

void TestNaming::optionCaptions()
{
    // Captions are compared after trimming spaces. Any unknown caption, such as 其他, falls back to
    // Rename.
    QCOMPARE(SameNameOptionFromCaption(u" 跳过 "_s), SameNameOption::Skip);
    QCOMPARE(SameNameOptionFromCaption(u"覆盖"_s), SameNameOption::Overwrite);
    QCOMPARE(SameNameOptionFromCaption(u"重命名"_s), SameNameOption::Rename);
    QCOMPARE(SameNameOptionFromCaption(u"其他"_s), SameNameOption::Rename);
    QCOMPARE(SameNameCaption(SameNameOption::Skip), u"跳过"_s);
}

ZORV_CORE_TEST_MAIN(TestNaming)
#include "tst_naming.moc"
