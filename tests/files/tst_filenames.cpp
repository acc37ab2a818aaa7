/*
 * Tests the file-name helpers. It covers picking an unused name with a four-digit bracket counter,
 * taking a name out of a path or URL, and cleaning a name of forbidden characters before cutting
 * it to 240 UTF-8 bytes. It also covers the file and folder existence checks. Each uniqueFileName
 * row runs in its own QTemporaryDir.
 */
#include "CoreTestMain.h"
#include "files/FileNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Unlike the copy tests' helper, this one makes no parent folders; callers write straight into the
// temporary folder.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestFileNames : public QObject {
    Q_OBJECT
private slots:
    void uniqueFileName_data();
    void uniqueFileName();
    void fileNameFromPath_data();
    void fileNameFromPath();
    void sanitizeFileName_data();
    void sanitizeFileName();
    void sanitizeCutsAtCharacterBoundary();
    void existenceTests();
};

void TestFileNames::uniqueFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("result");
    QTest::newRow("free") << u"x.pdf"_s << QStringList() << u"x.pdf"_s;
    // The counter has four digits and sits before the extension.
    QTest::newRow("counter") << u"x.pdf"_s << QStringList{u"x.pdf"_s} << u"x[0001].pdf"_s;
    QTest::newRow("next counter") << u"x.pdf"_s << QStringList{u"x.pdf"_s, u"x[0001].pdf"_s}
                                  << u"x[0002].pdf"_s;
    // An existing counter is dropped first, so the bare name is tried before any number.
    QTest::newRow("numbered, base free")
        << u"x[0003].pdf"_s << QStringList{u"x[0003].pdf"_s} << u"x.pdf"_s;
    QTest::newRow("numbered, base taken")
        << u"x[0003].pdf"_s << QStringList{u"x[0003].pdf"_s, u"x.pdf"_s} << u"x[0001].pdf"_s;
    QTest::newRow("no extension") << u"x"_s << QStringList{u"x"_s} << u"x[0001]"_s;
    // A bracketed word is not a counter, so it stays and a new counter follows it.
    QTest::newRow("bracketed word is no number")
        << u"x[inf].pdf"_s << QStringList{u"x[inf].pdf"_s} << u"x[inf][0001].pdf"_s;
    // Anything under a name takes it: a folder, and a link also when it leads nowhere.
    QTest::newRow("a folder takes the name") << u"d.pdf"_s << QStringList() << u"d[0001].pdf"_s;
    QTest::newRow("a dangling link takes the name")
        << u"l.pdf"_s << QStringList() << u"l[0001].pdf"_s;
}

void TestFileNames::uniqueFileName()
{
    QFETCH(QString, name);
    QFETCH(QStringList, existing);
    QFETCH(QString, result);
    QTemporaryDir dir;
    for (const QString& file : existing) {
        writeFile(dir.filePath(file), "x");
    }
    QDir(dir.path()).mkdir(u"d.pdf"_s);
    // The link points at "nowhere", which is never created, so it dangles yet still occupies
    // l.pdf.
    QFile::link(dir.filePath(u"nowhere"_s), dir.filePath(u"l.pdf"_s));
    QCOMPARE(UniqueFileName(dir.filePath(name)), dir.filePath(result));
}

void TestFileNames::fileNameFromPath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("name");
    QTest::newRow("url without extension") << u"http://host/a/b.pdf"_s << true << u"b"_s;
    QTest::newRow("url with extension") << u"http://host/a/b.pdf"_s << false << u"b.pdf"_s;
    // Only the last extension is dropped, so 1.full.pdf gives 1.full.
    QTest::newRow("only the last extension")
        << u"http://host/content/94/1/1.full.pdf"_s << true << u"1.full"_s;
    // Backslashes separate segments like slashes, and blanks around the name are trimmed.
    QTest::newRow("backslashes") << u"c:\\dir\\ x.txt "_s << false << u"x.txt"_s;
    QTest::newRow("no dot") << u"/tmp/name"_s << true << u"name"_s;
}

void TestFileNames::fileNameFromPath()
{
    QFETCH(QString, text);
    QFETCH(bool, drop);
    QFETCH(QString, name);
    QCOMPARE(FileNameFromPath(text, drop), name);
}

void TestFileNames::sanitizeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("clean");
    // Dots at both ends and the reserved characters are removed.
    QTest::newRow("dots and reserved") << u"..a:b?.pdf.."_s << u"ab.pdf"_s;
    QTest::newRow("only forbidden") << u"./\\:*?\"<>|.."_s << QString();
    QTest::newRow("line breaks") << u"a\r\nb\rc\nd"_s << u"abcd"_s;
    QTest::newRow("nul") << (u"a"_s + QChar(0) + u"b"_s) << u"ab"_s;
    QTest::newRow("blanks trimmed after dots") << u". a ."_s << u"a"_s;
    // The full-width colon is kept; only the ASCII question mark is removed.
    QTest::newRow("chinese kept") << u"骨移植：研究?"_s << u"骨移植：研究"_s;
    // ESC, BEL, tab, vertical tab and DEL are all removed.
    QTest::newRow("control characters") << u"a\u001bb\u0007c\td\u000be\u007ff"_s << u"abcdef"_s;
    // Nothing cleaning leaves may begin with a full stop and so hide the file.
    QTest::newRow("no hidden name after trimming") << u" .hidden"_s << u"hidden"_s;
}

void TestFileNames::sanitizeFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, clean);
    QCOMPARE(SanitizeFileName(name), clean);
}

void TestFileNames::sanitizeCutsAtCharacterBoundary()
{
    // 200 characters make 600 bytes; the cut at 240 bytes leaves exactly 80 characters.
    const QString chinese(200, QChar(0x9AA8)); // three bytes each in UTF-8
    const QString cut = SanitizeFileName(chinese);
    QCOMPARE(cut.toUtf8().size(), 240);
    QCOMPARE(cut, QString(80, QChar(0x9AA8)));
    // 1 + 3×79 = 238 bytes fits, while 1 + 3×80 = 241 would pass 240, so the cut stops at 238.
    const QString mixed = u"a"_s + chinese; // 1 + 3k bytes: the cut falls inside a character
    QCOMPARE(SanitizeFileName(mixed).toUtf8().size(), 238);
    // 59 + 4×45 = 239 bytes fits, and a 46th emoji would reach 243. The cut must not split a
    // surrogate pair.
    const QString emoji = QString(59, u'x') + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(50);
    const QString cutEmoji = SanitizeFileName(emoji);
    QVERIFY(cutEmoji.toUtf8().size() <= 240);
    QVERIFY(!cutEmoji.back().isHighSurrogate());
    // Dots are stripped before the cut, so a cut that ends in a dot keeps it.
    const QString dotted = QString(239, u'a') + u".b"_s;
    QCOMPARE(SanitizeFileName(dotted), QString(239, u'a') + u"."_s);
}

void TestFileNames::existenceTests()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"f"_s), "x");
    QVERIFY(FileExists(dir.filePath(u"f"_s)));
    // A folder is not a file, and an empty path is not a file either.
    QVERIFY(!FileExists(dir.path()));
    QVERIFY(!FileExists(QString()));
    QVERIFY(FolderExists(dir.path()));
    QVERIFY(!FolderExists(dir.filePath(u"f"_s)));
    QVERIFY(!FolderExists(dir.filePath(u"missing"_s)));
}

ZORV_CORE_TEST_MAIN(TestFileNames)
#include "tst_filenames.moc"
