/*
 * Reads cache entry files laid out as a header with key, a body stream, an end record, an info
 * stream and a final end record, and ranged files that hold a key followed by pieces of a body.
 * readEntry finds both streams by working backwards from the final end record at the file's tail.
 * It checks that the body's end record sits right after the body and fills an EntryRecord with the
 * key, the URL taken from it, the response header lines and the body's place and checksum;
 * readBody then fetches and checks that body. readRangedBody instead walks range records from
 * after the key, sorts them by offset and joins them into one body. Each read is bounded by
 * kMaxBody and fails as nullopt rather than giving partial data.
 */
#include "cache/DiskCacheFormat.h"

#include "net/ContentDecoder.h"

#include <QIODevice>
#include <QUrl>
#include <QtEndian>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace DiskCacheFormat {

namespace {

constexpr quint64 kEntryMagic = 0xfcfb6d1ba7725c30ULL;
constexpr quint64 kEndMagic = 0xf4fa6f45970d41d8ULL;
constexpr quint64 kRangeMagic = 0xeb97bf016553676bULL;
constexpr qint64 kHeaderSize = 24; // magic, version, key length, key hash, padding
constexpr qint64 kEndSize = 24; // magic, flags, crc, stream size, padding
constexpr qint64 kRangeHeaderSize = 32; // magic, offset, length, crc, padding
constexpr qint64 kKeyDigestSize = 32;
constexpr quint32 kEndHasCrc = 0x1;
constexpr quint32 kEndHasKeyDigest = 0x2;
// Larger bodies are not taken into memory.
constexpr qint64 kMaxBody = qint64(1) << 30;

// Reads a little-endian value at offset with no bounds check, so offset plus the value's size must
// stay inside data; callers pass buffers that readAt has already sized to the record.
template <typename T>
T at(const QByteArray& data, qint64 offset)
{
    return qFromLittleEndian<T>(data.constData() + offset);
}

// Gives exactly size bytes at offset or nothing: a negative offset or size, a size above kMaxBody,
// a failed seek or a short read all give nullopt, so no caller sees a truncated record.
std::optional<QByteArray> readAt(QIODevice& file, qint64 offset, qint64 size)
{
    if (offset < 0 || size < 0 || size > kMaxBody || !file.seek(offset)) {
        return std::nullopt;
    }
    QByteArray data = file.read(size);
    if (data.size() != size) {
        return std::nullopt;
    }
    return data;
}

struct EndRecord {
    quint32 flags = 0;
    quint32 crc = 0;
    qint64 streamSize = 0;
};

// An end record counts only when it starts with kEndMagic; flags sit at byte 8, the CRC at 12 and
// the stream size at 16, read as a signed 32-bit value and rejected when negative.
std::optional<EndRecord> readEnd(QIODevice& file, qint64 offset)
{
    const auto data = readAt(file, offset, kEndSize);
    if (!data || at<quint64>(*data, 0) != kEndMagic) {
        return std::nullopt;
    }
    const qint32 size = at<qint32>(*data, 16);
    if (size < 0) {
        return std::nullopt;
    }
    return EndRecord{at<quint32>(*data, 8), at<quint32>(*data, 12), size};
}

// The key that follows the header at the start of an entry or ranges file.
std::optional<QByteArray> readKey(QIODevice& file, qint64 fileSize)
{
    const auto header = readAt(file, 0, kHeaderSize);
    if (!header || at<quint64>(*header, 0) != kEntryMagic) {
        return std::nullopt;
    }
    // The key length sits at byte 12 of the header; zero, or a length running past the file end,
    // rejects the file. For example, a 100-byte file leaves at most 76 bytes for the key.
    const quint32 keyLength = at<quint32>(*header, 12);
    if (keyLength == 0 || keyLength > fileSize - kHeaderSize) {
        return std::nullopt;
    }
    return readAt(file, kHeaderSize, keyLength);
}

// The header lines of the stored response: a length-prefixed text after the size, flags
// and two times of the record; when that does not fit, the text from the status line to
// the first empty line.
QByteArray headerLines(const QByteArray& info)
{
    // The length-prefixed text starts at byte 28, with its length at byte 24; it is used only when
    // it fits inside info and begins with a status line.
    constexpr qint64 textAt = 28;
    if (info.size() >= textAt) {
        const qint32 length = at<qint32>(info, 24);
        if (length > 0 && length <= info.size() - textAt) {
            const QByteArray text = info.mid(textAt, length);
            if (text.startsWith("HTTP/")) {
                return text;
            }
        }
    }
    // Fallback: scan for the status line and stop at the first double NUL, keeping one NUL so the
    // last line stays terminated; with no double NUL the headers are empty.
    const qsizetype start = info.indexOf("HTTP/");
    if (start < 0) {
        return {};
    }
    const qsizetype end = info.indexOf(QByteArray("\0\0", 2), start);
    return end < 0 ? QByteArray() : info.mid(start, end - start + 1);
}

int statusOf(const QByteArray& headers)
{
    // Header lines are separated by NUL; the status is the second space-separated word of the
    // first line, e.g. "HTTP/1.1 404 Not Found" gives 404, and a line with fewer words gives 0.
    const QByteArray statusLine = headers.left(headers.indexOf('\0'));
    const QList<QByteArray> parts = statusLine.split(' ');
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

quint32 crcOf(const QByteArray& data)
{
    // crc32 takes its length as uInt, so the data is fed in pieces of at most 2^30 bytes; a body
    // up to kMaxBody fits in one piece.
    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 done = 0;
    while (done < data.size()) {
        const uInt piece = uInt(qMin<qint64>(data.size() - done, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData() + done), piece);
        done += piece;
    }
    return quint32(crc);
}

} // namespace

QByteArray EntryRecord::header(const QByteArray& name) const
{
    const QList<QByteArray> lines = headers.split('\0');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

std::optional<EntryRecord> readEntry(QIODevice& file)
{
    const qint64 size = file.size();
    // An entry must at least hold the header and two end records.
    if (size < kHeaderSize + 2 * kEndSize) {
        return std::nullopt;
    }
    const auto key = readKey(file, size);
    if (!key) {
        return std::nullopt;
    }
    const auto last = readEnd(file, size - kEndSize);
    if (!last) {
        return std::nullopt;
    }
    // The final end record, an optional key digest and the info stream are found backwards from
    // the end. Example: size 1000, digest flag set, stream size 200 gives infoAt = 1000 - 24 - 32
    // - 200 = 744.
    const qint64 digest = (last->flags & kEndHasKeyDigest) ? kKeyDigestSize : 0;
    const qint64 infoAt = size - kEndSize - digest - last->streamSize;
    const qint64 bodyAt = kHeaderSize + key->size();
    // The body starts right after the key and its end record sits just before the info stream; the
    // body's stored size must bridge that gap exactly. Continuing the example with a 40-byte key:
    // bodyAt is 64, the body end record is at 720, so the body size must be 656.
    if (infoAt - kEndSize < bodyAt) {
        return std::nullopt;
    }
    const auto bodyEnd = readEnd(file, infoAt - kEndSize);
    if (!bodyEnd || bodyAt + bodyEnd->streamSize != infoAt - kEndSize) {
        return std::nullopt;
    }
    const auto info = readAt(file, infoAt, last->streamSize);
    if (!info) {
        return std::nullopt;
    }
    EntryRecord record;
    record.key = QString::fromUtf8(*key);
    record.url = urlFromKey(record.key);
    record.headers = headerLines(*info);
    record.status = statusOf(record.headers);
    record.bodyOffset = bodyAt;
    record.bodySize = bodyEnd->streamSize;
    record.bodyHasCrc = bodyEnd->flags & kEndHasCrc;
    record.bodyCrc = bodyEnd->crc;
    return record;
}

std::optional<QByteArray> readBody(QIODevice& file, const EntryRecord& record)
{
    // The CRC is compared only when the body's end record carries the CRC flag; without it the
    // bytes are returned as read.
    auto body = readAt(file, record.bodyOffset, record.bodySize);
    if (!body || (record.bodyHasCrc && crcOf(*body) != record.bodyCrc)) {
        return std::nullopt;
    }
    return body;
}

std::optional<QByteArray> readRangedBody(QIODevice& file, qint64 totalSize)
{
    const qint64 size = file.size();
    const auto key = readKey(file, size);
    // totalSize is the full length of the resource, as totalFromContentRange gives it; the result
    // is exactly that many bytes or nothing.
    if (!key || totalSize <= 0 || totalSize > kMaxBody) {
        return std::nullopt;
    }
    struct Range {
        qint64 offset;
        QByteArray data;
    };
    QList<Range> ranges;
    qint64 position = kHeaderSize + key->size();
    // Range records follow the key back to back up to the end of the file; a wrong magic or a
    // length past the file end rejects the whole file, and a zero CRC leaves that piece unchecked.
    while (position < size) {
        const auto header = readAt(file, position, kRangeHeaderSize);
        if (!header || at<quint64>(*header, 0) != kRangeMagic) {
            return std::nullopt;
        }
        const qint64 offset = at<qint64>(*header, 8);
        const qint64 length = at<qint64>(*header, 16);
        const quint32 crc = at<quint32>(*header, 24);
        if (offset < 0 || length < 0 || length > size - position - kRangeHeaderSize) {
            return std::nullopt;
        }
        auto data = readAt(file, position + kRangeHeaderSize, length);
        if (!data || (crc != 0 && crcOf(*data) != crc)) {
            return std::nullopt;
        }
        ranges.append({offset, *std::move(data)});
        position += kRangeHeaderSize + length;
    }
    // Pieces may be stored out of order and may overlap; after sorting, each piece adds only the
    // bytes past the body built so far. Example: pieces at 0 (100 bytes) and 50 (100 bytes) give a
    // 100-byte body, then fresh = 50 + 100 - 100 = 50, so the last 50 bytes of the second piece
    // are appended.
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.offset < b.offset; });
    QByteArray body;
    for (const Range& range : ranges) {
        if (range.offset > body.size()) {
            return std::nullopt; // a gap: some bytes were never fetched
        }
        const qint64 fresh = range.offset + range.data.size() - body.size();
        if (fresh > 0) {
            body.append(range.data.right(fresh));
        }
    }
    // Bytes past totalSize are cut off; fewer than totalSize means the body was never fully
    // fetched.
    if (body.size() < totalSize) {
        return std::nullopt;
    }
    body.truncate(totalSize);
    return body;
}

QString urlFromKey(const QString& key)
{
    QString rest = key;
    // Leading parts such as "1/0/" are numbers, each followed by "/".
    for (int parts = 0; parts < 4; ++parts) {
        const qsizetype slash = rest.indexOf(u'/');
        bool number = false;
        if (slash > 0) {
            rest.left(slash).toLongLong(&number);
        }
        if (!number) {
            break;
        }
        rest = rest.mid(slash + 1);
    }
    if (rest.contains(u' ')) {
        rest = rest.mid(rest.lastIndexOf(u' ') + 1);
    }
    const QUrl url(rest, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s)) {
        return {};
    }
    return rest;
}

std::optional<QByteArray> decodeContent(const QByteArray& body, const QByteArray& encoding)
{
    // The decoder is given kMaxBody as its size limit, like every other read here.
    return ContentDecoder::decodeAll(body, encoding, kMaxBody);
}

qint64 totalFromContentRange(const QByteArray& value)
{
    // Takes the number after the last slash, e.g. "bytes 0-99/1234" gives 1234; a missing slash,
    // an unknown total such as "*", or a number that is not positive gives -1.
    const qsizetype slash = value.lastIndexOf('/');
    if (slash < 0) {
        return -1;
    }
    bool ok = false;
    const qint64 total = value.mid(slash + 1).trimmed().toLongLong(&ok);
    return ok && total > 0 ? total : -1;
}

} // namespace DiskCacheFormat
