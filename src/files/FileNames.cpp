/*
 * Splits paths, finds a free numbered name, tests what stands on disk under a name, and cleans
 * text for use as a file name. UniqueFileName builds on SplitPathAtLastDot and NameTaken, and
 * SanitizeFileName ends by cutting the name with CutToUtf8Bytes.
 */
#include "files/FileNames.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

bool isNumeric(const QString& text)
{
    // "inf" and "nan" read as numbers here, but they are no number a user writes.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

// Unlike SplitPath, nothing is trimmed and the extension may be of any length. hasDot tells
// "name." (hasDot true, empty extension) apart from "name".
FilePathParts SplitPathAtLastDot(const QString& path)
{
    FilePathParts parts;
    const qsizetype slash = path.lastIndexOf(u'/');
    parts.folder = path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(u'.');
    parts.hasDot = dot >= 0;
    parts.base = parts.hasDot ? file.left(dot) : file;
    parts.extension = parts.hasDot ? file.mid(dot + 1) : QString();
    return parts;
}

// A bare name without "/" comes back unchanged even when it is taken.
QString UniqueFileName(const QString& path)
{
    if (!NameTaken(path) || !path.contains(u'/')) {
        return path;
    }
    const FilePathParts parts = SplitPathAtLastDot(path);
    // The base is cut to 100 characters before any old number is removed. For
    // "/d/photo[0003].jpg", when it is taken, the base becomes "photo", and the tries are
    // "/d/photo.jpg", then "/d/photo[0001].jpg", and so on.
    QString base = parts.base.left(100);
    const qsizetype open = base.lastIndexOf(u'[');
    if (base.endsWith(u']') && open >= 0 && isNumeric(base.mid(open + 1, base.size() - open - 2))) {
        base.truncate(open);
    }
    const QString suffix = parts.extension.isEmpty() ? QString() : u'.' + parts.extension;
    QString candidate = parts.folder + base + suffix;
    for (int i = 1; NameTaken(candidate); ++i) {
        // The counter is zero-padded to four digits, one digit more than the copy engine's
        // "[001]".
        candidate = parts.folder + base + u"[%1]"_s.arg(i, 4, 10, QLatin1Char('0')) + suffix;
    }
    return candidate;
}

QString FileNameFromPath(const QString& text, bool dropExtension)
{
    QString path = text;
    // Backslashes count as separators, so "C:\dir\b.tar.gz" with dropExtension gives "b.tar".
    path.replace(u'\\', u'/');
    QString name = path.mid(path.lastIndexOf(u'/') + 1).trimmed();
    if (dropExtension && name.contains(u'.')) {
        name = name.left(name.lastIndexOf(u'.')).trimmed();
    }
    return name;
}

bool FileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

bool NameTaken(const QString& path)
{
    struct stat info { };
    // lstat does not follow a link, so a link that leads nowhere still counts as taken.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool FolderExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// Characters are kept from the start until the next one would pass the limit. "中文ab" with 4 bytes
// keeps "中" (3 bytes), because adding "文" would make 6.
QString CutToUtf8Bytes(const QString& text, qsizetype bytes)
{
    if (text.toUtf8().size() <= bytes) {
        return text;
    }
    QString cut;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // Surrogate pairs stay together: a character is cut whole or kept whole.
        const qsizetype units = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const qsizetype size = text.mid(i, units).toUtf8().size();
        if (used + size > bytes) {
            break;
        }
        cut += text.mid(i, units);
        used += size;
        i += units;
    }
    return cut;
}

// The order matters: reserved characters go first, then the full stops at both ends, then the cut
// to 240 bytes and the trim, then any leading stops or spaces again. " .x" survives the first stop
// removal because of its space, is trimmed to ".x", and ends as "x".
QString SanitizeFileName(const QString& name)
{
    QString result = name;
    // Control characters (tab, escape, bell, ...) have no place in a file name either.
    result.removeIf([](QChar c) {
        return c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"'
            || c == u'<' || c == u'>' || c == u'|' || c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
    while (result.startsWith(u'.')) {
        result.remove(0, 1);
    }
    while (result.endsWith(u'.')) {
        result.chop(1);
    }
    constexpr qsizetype kMaxBytes = 240;
    result = CutToUtf8Bytes(result, kMaxBytes).trimmed();
    // A name that begins with a full stop would hide the file; one that trimming brought to
    // the front goes as well.
    while (result.startsWith(u'.') || result.startsWith(u' ')) {
        result.remove(0, 1);
    }
    return result;
}
