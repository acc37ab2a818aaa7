/*
 * Table-driven Qt tests for the HTTP helper functions: mapping a content type to an extension,
 * spotting error pages in fetched text, sniffing a file's type from its bytes, renaming a file to
 * match a type, and cutting a URL down to its site root. Each slot pair follows the QtTest
 * pattern: the _data slot adds columns and named rows, and the matching slot fetches one row at a
 * time and compares. The sniffing and renaming tests write their input into a fresh QTemporaryDir
 * per row, so no row sees another row's files.
 */
#include "CoreTestMain.h"
#include "net/HttpHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Writes the bytes to a new file. A failed open is recorded as a test failure, but QVERIFY returns
// only from this helper, so the calling test goes on and fails at its own later check. The QFile
// closes at the end of the scope, so the data is on disk before the caller reads it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Lets byte-level rows be written as hex text.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

} // namespace

class TestHttpHelpers : public QObject {
    Q_OBJECT
private slots:
    void contentTypeToExt_data();
    void contentTypeToExt();
    void isValidPage_data();
    void isValidPage();
    void sniffFileType_data();
    void sniffFileType();
    void fixFileExtension_data();
    void fixFileExtension();
    void siteRoot_data();
    void siteRoot();
};

void TestHttpHelpers::contentTypeToExt_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ext");
    QTest::newRow("pdf") << u"application/pdf"_s << u"pdf"_s;
    // Matching ignores case: the mixed-case type gives the same lower-case extension.
    QTest::newRow("case ignored") << u"Application/PDF"_s << u"pdf"_s;
    // An empty result marks a type that names no extension, unlike the unlisted types below, which
    // come back whole.
    QTest::newRow("octet-stream") << u"application/octet-stream"_s << QString();
    QTest::newRow("html") << u"text/html"_s << u"html"_s;
    QTest::newRow("plain") << u"text/plain"_s << u"plain"_s;
    QTest::newRow("tiff") << u"image/tiff"_s << u"tif"_s;
    // With a wildcard or an empty minor part, only the major part is returned, e.g. "text/" gives
    // "text".
    QTest::newRow("star") << u"application/*"_s << u"application"_s;
    QTest::newRow("empty minor") << u"text/"_s << u"text"_s;
    // A minor part missing from the mapping leaves the whole type unchanged, so callers can't
    // assume the result is a bare extension.
    QTest::newRow("unlisted minor") << u"application/msword"_s << u"application/msword"_s;
    QTest::newRow("zip") << u"application/zip"_s << u"application/zip"_s;
    // Input without exactly one slash comes back as it was.
    QTest::newRow("no slash") << u"pdf"_s << u"pdf"_s;
    QTest::newRow("two slashes") << u"a/b/c"_s << u"a/b/c"_s;
    QTest::newRow("unlisted major") << u"model/vrml"_s << u"model/vrml"_s;
    // Whitespace around the minor part is dropped before lookup: " x-png " is matched as "x-png"
    // and gives "png".
    QTest::newRow("spaces in minor") << u"image/ x-png "_s << u"png"_s;
    QTest::newRow("flash") << u"application/x-shockwave-flash"_s << u"swf"_s;
    // Unlike msword above, this unlisted minor comes back as just its minor part, not the whole
    // type.
    QTest::newRow("realmedia") << u"application/vnd.rn-realmedia"_s << u"vnd.rn-realmedia"_s;
    QTest::newRow("caj") << u"application/caj"_s << u"caj"_s;
    QTest::newRow("icon") << u"image/x-icon"_s << u"ico"_s;
    QTest::newRow("mpeg4") << u"video/mpeg4"_s << u"mp4"_s;
    QTest::newRow("avi") << u"video/x-msvideo"_s << u"avi"_s;
    QTest::newRow("wma") << u"audio/x-ms-wma"_s << u"wma"_s;
    QTest::newRow("ram") << u"audio/x-pn-realaudio"_s << u"ram"_s;
    QTest::newRow("midi") << u"audio/midi"_s << u"mid"_s;
}

void TestHttpHelpers::contentTypeToExt()
{
    QFETCH(QString, type);
    QFETCH(QString, ext);
    QCOMPARE(ContentTypeToExt(type), ext);
}

void TestHttpHelpers::isValidPage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Only known failure markers make a page invalid; a page with any other title is valid.
    QTest::newRow("ordinary page") << u"<html><title>Article</title></html>"_s << true;
    // A null string counts as invalid.
    QTest::newRow("empty") << QString() << false;
    // Title matching ignores case.
    QTest::newRow("404 in capitals") << u"<html><TITLE>404 NOT FOUND</TITLE></html>"_s << false;
    QTest::newRow("404 listed form") << u"<title>404 Not Found</title>"_s << false;
    QTest::newRow("chinese 404") << u"<title>HTTP 404 未找到</title>"_s << false;
    QTest::newRow("prefix marker") << u"<title>没有可以显示的页面了</title>"_s << false;
    // This marker is found anywhere in the text, not only inside a title.
    QTest::newRow("check error") << u"xx Error in check! yy"_s << false;
    QTest::newRow("403") << u"<title>403 forbidden</title>"_s << false;
    // The title must match a listed form as a whole: extra words after "404 Not Found" make the
    // page valid again.
    QTest::newRow("near miss") << u"<title>404 Not Found here</title>"_s << true;
}

void TestHttpHelpers::isValidPage()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(IsValidPage(text), valid);
}

void TestHttpHelpers::sniffFileType_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("type");
    // compound is 8 hex-coded bytes plus 504 zeros, 512 bytes in all. The rows below append four
    // bytes at offset 512, and those bytes decide between DOC, XLS and no type.
    QByteArray compound = hex("D0CF11E0A1B11AE1") + QByteArray(504, '\0');
    QTest::newRow("pdf") << QByteArray("%PDF-1.4\n...") << u"PDF"_s;
    QTest::newRow("caj") << hex("C8000000AABB") << u"CAJ"_s;
    // The text CAJ at the start is reported as KDH; only the hex-coded lead bytes of the row above
    // give CAJ.
    QTest::newRow("caj marker") << QByteArray("CAJ\0xx", 6) << u"KDH"_s;
    QTest::newRow("kdh") << QByteArray("KDH xx") << u"KDH"_s;
    QTest::newRow("tif") << hex("49492A000800") << u"TIF"_s;
    QTest::newRow("exe") << QByteArray("MZ\x90\0") << u"EXE"_s;
    QTest::newRow("rar") << QByteArray("Rar!\x1a\x07") << u"RAR"_s;
    QTest::newRow("zip") << hex("504B030414000000") << u"ZIP"_s;
    // These bytes share the first four with the ZIP row and differ from the fifth on, yet give no
    // type, so the match covers more than four bytes.
    QTest::newRow("zip other version") << hex("504B03040A000000") << QString();
    QTest::newRow("swf") << QByteArray("CWS\x06xx") << u"SWF"_s;
    QTest::newRow("rm") << QByteArray(".RMF\0\0", 6) << u"RM"_s;
    QTest::newRow("wma") << hex("3026B2758E66CF11") << u"WMA"_s;
    QTest::newRow("mp3 id3") << QByteArray("ID3\x03\0\0", 6) << u"MP3"_s;
    QTest::newRow("doc") << compound + hex("ECA5C100") << u"DOC"_s;
    QTest::newRow("xls") << compound + hex("09081000") << u"XLS"_s;
    QTest::newRow("other compound") << compound + hex("01020304") << QString();
    // compound has only 512 bytes, so left(514) returns all of them and nothing follows the
    // header; with no bytes at offset 512, no type is given.
    QTest::newRow("short compound") << compound.left(514) << QString();
    // 200 + 3 + 125 = 328 bytes, which puts "TAG" exactly 128 bytes before the end; the expected
    // MP3 rests on that position.
    QTest::newRow("mp3 tag trailer")
        << QByteArray(200, 'x') + "TAG" + QByteArray(125, 'y') << u"MP3"_s;
    // The same marker at the start of a file shorter than 128 bytes gives no type.
    QTest::newRow("tag in short file") << QByteArray("TAGxyzxyz") << QString();
    // Too few bytes, or none at all, give an empty type rather than an error.
    QTest::newRow("three bytes") << QByteArray("abc") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    // Markup gives an empty type.
    QTest::newRow("html") << QByteArray("<html><body>x</body></html>") << QString();
}

void TestHttpHelpers::sniffFileType()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, type);
    // A fresh temporary directory per row, removed when the test function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"body"_s);
    writeFile(path, bytes);
    // SniffFileType takes a path, so the bytes go to disk first.
    QCOMPARE(SniffFileType(path), type);
}

void TestHttpHelpers::fixFileExtension_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("result");
    // The type is compared with the current extension ignoring case, so "pdf" and "PDF" leave the
    // name alone.
    QTest::newRow("same type") << u"a.pdf"_s << QStringList() << u"PDF"_s << u"a.pdf"_s;
    // A differing type replaces the extension with the type text as given, upper case included.
    QTest::newRow("new type") << u"a.pdf"_s << QStringList() << u"ZIP"_s << u"a.ZIP"_s;
    // When the new name is taken, a counter in brackets is put before the extension, starting at
    // [0001].
    QTest::newRow("taken") << u"a.pdf"_s << QStringList{u"a.ZIP"_s} << u"ZIP"_s << u"a[0001].ZIP"_s;
    // A name without an extension just gets one appended.
    QTest::newRow("no extension") << u"a"_s << QStringList() << u"PDF"_s << u"a.PDF"_s;
}

void TestHttpHelpers::fixFileExtension()
{
    QFETCH(QString, file);
    QFETCH(QStringList, others);
    QFETCH(QString, type);
    QFETCH(QString, result);
    QTemporaryDir dir;
    // The file to fix holds "body" and each name already present holds "other", so the last check
    // tells which file ended up at the result.
    writeFile(dir.filePath(file), "body");
    for (const QString& other : others) {
        writeFile(dir.filePath(other), "other");
    }
    // The returned path stays in the input's directory.
    QCOMPARE(FixFileExtension(dir.filePath(file), type), dir.filePath(result));
    QVERIFY(QFile::exists(dir.filePath(result)));
    QFile moved(dir.filePath(result));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    // The file is moved with its content, not replaced by a new one.
    QCOMPARE(moved.readAll(), QByteArray("body"));
}

void TestHttpHelpers::siteRoot_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("root");
    // Everything from the first slash after the scheme and host is cut off.
    QTest::newRow("path") << u"http://host/a/b"_s << u"http://host"_s;
    QTest::newRow("host only") << u"http://host"_s << u"http://host"_s;
    // Without a scheme, the host still ends at the first slash.
    QTest::newRow("no scheme") << u"host/a"_s << u"host"_s;
    // Unlike "host/a", a slash at index 2 does not cut the string, so whether a slash cuts depends
    // on where it falls.
    QTest::newRow("early slash") << u"ab/c"_s << u"ab/c"_s;
    // The port stays part of the root.
    QTest::newRow("port") << u"http://127.0.0.1:8765/content/1"_s << u"http://127.0.0.1:8765"_s;
}

void TestHttpHelpers::siteRoot()
{
    QFETCH(QString, url);
    QFETCH(QString, root);
    QCOMPARE(SiteRoot(url), root);
}

ZORV_CORE_TEST_MAIN(TestHttpHelpers)
#include "tst_httphelpers.moc"
