/*
 * Continues a body left behind by an earlier transfer of the same URL. find locates the hidden
 * file through StagedFile, checks its note, and takes the file's size as the offset.
 * requestHeaders turns that offset into a conditional range request, and judge maps the server's
 * answer to an Answer. versionOf and note produce what a new transfer writes beside its file.
 */
#include "net/ResumePoint.h"

#include "files/StagedFile.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// The first line of every note; any other first line makes find reject the note.
constexpr char kNoteHeader[] = "resume 1";

} // namespace

ResumePoint ResumePoint::find(const QString& folder, const QString& url)
{
    ResumePoint point;
    const QString path = StagedFile::leftBehind(folder, url);
    if (path.isEmpty()) {
        return point;
    }
    point.m_path = path;
    // header, URL, version: anything else is a note this program did not write.
    const QList<QByteArray> lines = StagedFile::readNote(path).split('\n');
    if (lines.size() < 3 || lines.at(0) != kNoteHeader || lines.at(1) != url.toUtf8()
        || lines.at(2).isEmpty()) {
        return point;
    }
    point.m_validator = lines.at(2);
    // The range starts where the file ends, so bytes written after the note are kept too.
    point.m_offset = QFileInfo(path).size();
    return point;
}

QList<QPair<QByteArray, QByteArray>> ResumePoint::requestHeaders() const
{
    if (!isUsable()) {
        return {};
    }
    // Example: offset 1000 gives "Range: bytes=1000-".
    return {{"Range", "bytes=" + QByteArray::number(m_offset) + '-'}, {"If-Range", m_validator}};
}

ResumePoint::Answer ResumePoint::judge(int status, const QByteArray& contentRange,
                                       const QByteArray& contentEncoding) const
{
    if (!isUsable()) {
        return Answer::StartOver;
    }
    // 416 is tested before the general error test, because it asks for a fresh request, not a
    // later retry.
    if (status == 416) {
        return Answer::AskAgain;
    }
    if (status < 200 || status > 299) {
        return Answer::Keep;
    }
    // A 2xx other than 206, such as 200, carries the whole body.
    if (status != 206) {
        return Answer::StartOver;
    }
    const QByteArray coding = contentEncoding.trimmed().toLower();
    const bool identity = coding.isEmpty() || coding == "identity";
    // Example: asking from 1000 with Content-Range "bytes 1000-1999/5000" continues; a compressed
    // body or one starting elsewhere is asked for again.
    return identity && rangeStart(contentRange) == m_offset ? Answer::Continue : Answer::AskAgain;
}

void ResumePoint::drop()
{
    StagedFile::removeLeftBehind(m_path);
    m_offset = 0;
    m_validator.clear();
}

QByteArray ResumePoint::versionOf(const QByteArray& etag, const QByteArray& lastModified)
{
    const QByteArray tag = etag.trimmed();
    // A weak tag may stand for other bytes of an equivalent document: no ground to join on.
    if (!tag.isEmpty() && !tag.startsWith("W/") && !tag.contains('\n')) {
        return tag;
    }
    const QByteArray date = lastModified.trimmed();
    // A value containing a newline is refused, since it would break the line-based note that find
    // splits.
    return date.contains('\n') ? QByteArray() : date;
}

QByteArray ResumePoint::note(const QString& url, const QByteArray& version)
{
    return QByteArray(kNoteHeader) + '\n' + url.toUtf8() + '\n' + version + '\n';
}

qint64 ResumePoint::rangeStart(const QByteArray& contentRange)
{
    // "bytes 1000-1999/5000" or "bytes 1000-1999/*"
    const QByteArray value = contentRange.trimmed();
    if (!value.startsWith("bytes ")) {
        return -1;
    }
    const QByteArray range = value.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    const qsizetype slash = range.indexOf('/');
    // A dash at position 0 means no first number; a missing slash (-1) also lands below the dash.
    if (dash <= 0 || slash < dash) {
        return -1;
    }
    bool ok = false;
    const qint64 first = range.left(dash).toLongLong(&ok);
    bool lastOk = false;
    const qint64 last = range.mid(dash + 1, slash - dash - 1).toLongLong(&lastOk);
    // Example: "bytes 1000-999/5000" gives -1, because its last byte lies before its first.
    return ok && lastOk && first >= 0 && last >= first ? first : -1;
}
