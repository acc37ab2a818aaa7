/*
 * Maps Content-Type values to file extensions, rejects page text that carries error-page markers,
 * guesses a file's type from its leading and trailing bytes, renames a file to carry a given
 * extension, and cuts a URL down to its scheme and host. The functions keep no state between
 * calls. ContentTypeToExt and isKnownMajor read the same media-type table. SniffFileType only
 * opens and reads the file, then hands its bytes to SniffBytes, which callers that already hold
 * the bytes can call directly.
 */
#include "net/HttpHelpers.h"

#include "files/FileNames.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <array>
#include <cmath>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

// One row of the Content-Type table: a media type and the extension it stands for; a null
// extension means the minor type itself.
struct MediaType {
    const char16_t* major;
    const char16_t* minor;
    const char16_t* extension;
};

// Rows are searched in order and the first match wins. An empty extension (not null) gives an
// empty result, so "application/octet-stream" yields no extension at all.
constexpr MediaType kMediaTypes[] = {
    {u"application", u"octet-stream", u""},
    {u"application", u"x-shockwave-flash", u"swf"},
    {u"application", u"x-javascript", u"js"},
    {u"application", u"vnd.rn-realmedia", nullptr},
    {u"application", u"vnd.ms-wpl", u"wpl"},
    {u"application", u"kdh", nullptr},
    {u"application", u"caj", nullptr},
    {u"application", u"pdf", nullptr},
    {u"application", u"caa", nullptr},
    {u"application", u"nh", nullptr},
    {u"text", u"html", nullptr},
    {u"text", u"txt", nullptr},
    {u"text", u"htm", nullptr},
    {u"text", u"xml", nullptr},
    {u"text", u"css", nullptr},
    {u"text", u"plain", nullptr},
    {u"image", u"jpg", nullptr},
    {u"image", u"jpeg", nullptr},
    {u"image", u"gif", nullptr},
    {u"image", u"png", nullptr},
    {u"image", u"bmp", nullptr},
    {u"image", u"tif", nullptr},
    {u"image", u"pjpeg", nullptr},
    {u"image", u"g3fax", nullptr},
    {u"image", u"ief", nullptr},
    {u"image", u"tiff", u"tif"},
    {u"image", u"x-png", u"png"},
    {u"image", u"x-ms-bmp", u"bmp"},
    {u"image", u"x-icon", u"ico"},
    {u"video", u"mpeg", nullptr},
    {u"video", u"quicktime", nullptr},
    {u"video", u"mpeg4", u"mp4"},
    {u"video", u"x-msvideo", u"avi"},
    {u"video", u"x-ms-asf", u"asf"},
    {u"audio", u"amr", nullptr},
    {u"audio", u"x-mpegurl", nullptr},
    {u"audio", u"x-ms-wma", u"wma"},
    {u"audio", u"x-wav", u"wav"},
    {u"audio", u"x-pn-realaudio", u"ram"},
    {u"audio", u"midi", u"mid"},
};

// Major types repeat across rows; any row with that major type makes it known.
bool isKnownMajor(const QString& major)
{
    for (const MediaType& type : kMediaTypes) {
        if (major == QStringView(type.major)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString ContentTypeToExt(const QString& contentType)
{
    // A value with no "/" or with more than one comes back unchanged, e.g. "a/b/c". Parameters
    // such as "; charset" are not stripped here, so callers cut them off first.
    const QStringList parts = contentType.split(u'/');
    if (parts.size() != 2) {
        return contentType;
    }
    const QString major = parts.at(0).trimmed().toLower();
    // Spaces inside the minor type are dropped and both parts are lowercased, so " Image / X-PNG "
    // matches the "image"/"x-png" row and gives "png".
    QString minor = parts.at(1).trimmed();
    minor.remove(u' ');
    minor = minor.toLower();

    for (const MediaType& type : kMediaTypes) {
        if (major == QStringView(type.major) && minor == QStringView(type.minor)) {
            // A null extension gives the lowercased minor type, e.g. "image/JPEG" gives "jpeg".
            return type.extension ? QString::fromUtf16(type.extension) : minor;
        }
    }
    // Within a known major type, "*" or nothing names the major type itself and an unlisted
    // minor type gives back the whole value; an unknown major type gives back the whole value.
    if (isKnownMajor(major) && (minor.isEmpty() || minor == u"*"_s)) {
        return major;
    }
    return contentType;
}

bool IsValidPage(const QString& text)
{
    // Empty text counts as an invalid page.
    if (text.isEmpty()) {
        return false;
    }
    static const std::array<const char16_t*, 11> markers{
        u"<title>找不到服务器</title>",
        u"<TITLE>403 Forbidden</TITLE>",
        u"<title>HTTP 404 未找到</title>",
        u"<title>HTTP 500 内部服务器错误</title>",
        u"<title>网页无法显示</title>",
        u"<TITLE>404 Not Found</TITLE>",
        u"<TITLE>无法找到网页</TITLE>",
        u"<TITLE>没有可以显示的页面",
        u"<TITLE>无法找到该页</TITLE>",
        u"<TITLE>404 Page Not Found</TITLE>",
        u"Error in check!",
    };
    // Any marker found anywhere in the text, ignoring case, makes the page invalid.
    for (const char16_t* marker : markers) {
        if (text.contains(QString::fromUtf16(marker), Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}

namespace {

// The leading bytes of a file as the sniffer sees them: at most 1024 bytes plus one zero.
class LeadingBytes {
public:
    explicit LeadingBytes(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    // Whether the buffer reaches that far; a test beyond it ends the sniffing.
    bool reaches(qsizetype offset, qsizetype length) const
    {
        // The buffer includes the zero byte added after the data, so a three-byte file is still
        // tested against four-byte signatures.
        return offset + length <= m_bytes.size();
    }
    // Reads without bounds checks, so callers must call reaches for the same range first.
    bool startsWithAt(qsizetype offset, std::initializer_list<unsigned char> expected) const
    {
        qsizetype i = offset;
        for (const unsigned char byte : expected) {
            if (static_cast<unsigned char>(m_bytes.at(i++)) != byte) {
                return false;
            }
        }
        return true;
    }

private:
    QByteArray m_bytes;
};

struct Signature {
    std::initializer_list<unsigned char> bytes;
    const char16_t* type;
};

} // namespace

QString SniffFileType(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const qint64 length = file.size();
    // Reads at most 1024 bytes from the start. The last 128 bytes are read only when the file is
    // at least that long. A file that cannot be opened gives an empty type.
    const QByteArray head = file.read(qMin<qint64>(length, 1024));
    QByteArray tail;
    if (length >= 128 && file.seek(length - 128)) {
        tail = file.read(128);
    }
    return SniffBytes(head, tail, length);
}

QString SniffBytes(const QByteArray& leading, const QByteArray& tail, qint64 length)
{
    // The head is cut to the stated length even when more bytes were passed in, so length, not
    // leading.size(), decides what is tested.
    QByteArray head = leading.left(qMin<qint64>(length, 1024));
    head.resize(qMin<qint64>(length, 1024) + 1, '\0');
    const LeadingBytes buffer(head);

    const std::array<Signature, 12> signatures{{
        {{0x25, 0x50, 0x44, 0x46}, u"PDF"},
        {{0xC8, 0x00, 0x00, 0x00}, u"CAJ"},
        {{0x43, 0x41, 0x4A, 0x00}, u"KDH"},
        {{0x4B, 0x44, 0x48, 0x20}, u"KDH"},
        {{0x49, 0x49, 0x2A, 0x00}, u"TIF"},
        {{0x4D, 0x5A}, u"EXE"},
        {{0x52, 0x61, 0x72, 0x21}, u"RAR"},
        {{0x50, 0x4B, 0x03, 0x04, 0x14}, u"ZIP"},
        {{0x43, 0x57, 0x53, 0x06}, u"SWF"},
        {{0x2E, 0x52, 0x4D, 0x46}, u"RM"},
        {{0x30, 0x26, 0xB2, 0x75, 0x8E}, u"WMA"},
        {{0x49, 0x44, 0x33, 0x03}, u"MP3"},
    }};
    // Signatures are tried in order. The first one the buffer is too short for ends the search
    // with no type, even if a later, shorter signature would fit.
    for (const Signature& signature : signatures) {
        if (!buffer.reaches(0, static_cast<qsizetype>(signature.bytes.size()))) {
            return {};
        }
        if (buffer.startsWithAt(0, signature.bytes)) {
            return QString::fromUtf16(signature.type);
        }
    }
    if (!buffer.reaches(0, 8)) {
        return {};
    }
    if (buffer.startsWithAt(0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
        // The second check needs bytes 512 to 515, so this branch needs a buffer of at least 516
        // bytes, added zero included.
        if (!buffer.reaches(512, 4)) {
            return {};
        }
        if (buffer.startsWithAt(512, {0xEC, 0xA5, 0xC1, 0x00})) {
            return u"DOC"_s;
        }
        if (buffer.startsWithAt(512, {0x09, 0x08, 0x10, 0x00})) {
            return u"XLS"_s;
        }
        return {};
    }
    if (length < 128 || tail.size() < 128) {
        return {};
    }
    // Only the last 128 bytes are checked, for the "TAG" prefix.
    if (tail.right(128).startsWith("TAG")) {
        return u"MP3"_s;
    }
    return {};
}

QString FixFileExtension(const QString& path, const QString& type)
{
    const FilePathParts parts = SplitPathAtLastDot(path);
    // The comparison ignores case, so "a.PDF" with type "pdf" keeps its path and nothing is
    // renamed.
    if (!parts.extension.isEmpty() && parts.extension.compare(type, Qt::CaseInsensitive) == 0) {
        return path;
    }
    const QString target = UniqueFileName(parts.folder + parts.base + u'.' + type);
    QFile::rename(path, target);
    // The new name is returned only when a file exists there after the rename; otherwise the old
    // path is returned.
    return FileExists(target) ? target : path;
}

QString SiteRoot(const QString& url)
{
    const qsizetype scheme = url.indexOf(u"://"_s);
    if (scheme >= 0) {
        const qsizetype slash = url.indexOf(u'/', scheme + 3);
        return slash < 0 ? url : url.left(slash);
    }
    const qsizetype slash = url.indexOf(u'/');
    // A "/" that is the first, second or third character leaves the text as it is.
    return slash > 2 ? url.left(slash) : url;
}
