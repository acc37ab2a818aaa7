/*
 * Copies or moves files into a destination folder and settles name clashes by one of several
 * options. SplitPath breaks a path into folder, base and extension. StripNumberSuffix and
 * 复制相同文件自动重命名 turn these into a free name such as base[001].ext. CopyFileIntoPlace writes through
 * QSaveFile, so a target only appears once it is complete, and then carries the source's
 * modification time and permissions. CopyOneFile chooses what happens to one file, and
 * CopyRun::run walks a list, reporting through its callbacks and pumping events before each copy
 * so that a handler can clear the running flag and end the walk before the next file.
 */
#include "files/CopyEngine.h"

#include "files/FileNames.h"
#include "platform/EventPump.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <filesystem>

using namespace Qt::StringLiterals;

QString PathParts::fileName() const { return extension.isEmpty() ? base : base + u'.' + extension; }

// Both ends of the path are trimmed, and a missing "/" makes slash -1, so the folder is empty and
// the whole text is the name.
PathParts SplitPath(const QString& path)
{
    const QString text = path.trimmed();
    const qsizetype slash = text.lastIndexOf(u'/');
    PathParts parts;
    parts.folder = text.left(slash + 1);
    const QString name = text.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only a tail of at most 6 characters counts as an extension: "a/b.tar.gz" gives base "b.tar"
    // and extension "gz", while "x.longextension" (13 characters after the dot) keeps the whole
    // name as its base.
    if (dot >= 0 && name.size() - dot - 1 < 7) {
        parts.base = name.left(dot).trimmed();
        parts.extension = name.mid(dot + 1).trimmed();
    } else {
        parts.base = name.trimmed();
    }
    // A name that is all extension, such as ".bashrc", would get an empty base, so it keeps the
    // full name as its base and has no extension.
    if (parts.base.isEmpty()) {
        parts.base = name;
        parts.extension.clear();
    }
    return parts;
}

// Removes one trailing bracketed number, so "photo[002]" becomes "photo". "photo[x]" stays as it
// is, and so does "[3]" (open == 0), which keeps the base from becoming empty.
QString StripNumberSuffix(const QString& base)
{
    if (!base.endsWith(u']')) {
        return base;
    }
    const qsizetype open = base.lastIndexOf(u'[');
    if (open < 0) {
        return base;
    }
    bool number = false;
    // The mid call takes the text between the brackets; for "a[12]" open is 1, so it takes 5 - 1 -
    // 2 = 2 characters, "12".
    const double value = base.mid(open + 1, base.size() - open - 2).trimmed().toDouble(&number);
    // "inf" and "nan" read as numbers too, but are words in a name.
    if (!number || !std::isfinite(value) || open == 0) {
        return base;
    }
    return base.left(open);
}

bool CopyFileIntoPlace(const QString& source, const QString& target)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        return false;
    }
    QSaveFile output(target);
    // Without a temporary file the save fails rather than writing straight into the target, so a
    // half-written target never shows up.
    output.setDirectWriteFallback(false);
    if (!output.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray buffer;
    while (!input.atEnd()) {
        // The file is read in 1 MiB blocks; an empty read before atEnd means a read error.
        buffer = input.read(1 << 20);
        if (buffer.isEmpty() || output.write(buffer) != buffer.size()) {
            return false; // the temporary file goes with output
        }
    }
    // The time goes on the temporary file after its last byte, so the target appears with it.
    if (!output.flush()
        || !output.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime)
        || !output.commit()) {
        return false;
    }
    // The permissions are set after the commit and their result is not checked, so a copy that is
    // in place counts as done.
    QFile::setPermissions(target, QFile::permissions(source));
    return true;
}

// Returns false when the source is not a regular file. The numbering starts from the base with its
// old number removed: copying "photo[001].jpg" into a folder that holds "photo.jpg" and
// "photo[001].jpg" gives "photo[002].jpg".
bool 复制相同文件自动重命名(const QString& source, const QString& destFolder)
{
    if (!FileExists(source)) {
        return false;
    }
    PathParts parts = SplitPath(source);
    parts.base = StripNumberSuffix(parts.base);
    QString candidate = destFolder + parts.fileName();
    for (int counter = 1; FileExists(candidate); ++counter) {
        PathParts numbered = parts;
        // The counter is zero-padded to three digits: 1 gives "[001]", 12 gives "[012]".
        numbered.base += u"[%1]"_s.arg(counter, 3, 10, QChar(u'0'));
        candidate = destFolder + numbered.fileName();
    }
    return CopyFileIntoPlace(source, candidate);
}

namespace {

// True when both paths name one file (through links, "..", or another spelling).
bool sameFile(const QString& a, const QString& b)
{
    // equivalent reports an error when either path does not exist, as with a target not yet
    // copied; the error makes the paths count as different.
    std::error_code error;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(),
                                       QFile::encodeName(b).toStdString(), error)
        && !error;
}

} // namespace

CopyOutcome CopyOneFile(const QString& source, const QString& destFolder, int option, bool isMove)
{
    const PathParts parts = SplitPath(source);
    const QString target = destFolder + parts.fileName();
    // Names differing in letter case are other folders here; a folder that is the same one
    // under another spelling is found by sameFile.
    if (parts.folder == destFolder || sameFile(source, target)) {
        // Nothing is copied or removed, so a move onto itself leaves the source in place.
        return CopyOutcome::AlreadyThere;
    }
    bool copied = false;
    if (!FileExists(target)) {
        copied = CopyFileIntoPlace(source, target);
    } else {
        const QFileInfo from(source);
        const QFileInfo to(target);
        const bool sameSize = from.size() == to.size();
        const bool sameTime = from.lastModified() == to.lastModified();
        bool overwrite = false;
        switch (option) {
        case ConflictOption::Overwrite:
            overwrite = true;
            break;
        case ConflictOption::Rename:
            break;
        case ConflictOption::OverwriteWhenSameSizeAndTime:
            overwrite = sameSize && sameTime;
            break;
        case ConflictOption::OverwriteWhenSameSize:
            overwrite = sameSize;
            break;
        // Any option value not matched above leaves the existing target untouched and reports
        // Kept.
        default: // skip, or no option chosen
            return CopyOutcome::Kept;
        }
        // An option that does not overwrite, including OverwriteWhenSameSize with different sizes,
        // copies under a numbered free name instead.
        copied = overwrite ? CopyFileIntoPlace(source, target)
                           : 复制相同文件自动重命名(source, destFolder);
    }
    if (!copied) {
        return CopyOutcome::Failed;
    }
    // The source is removed only after its copy succeeded; a failed removal still reports Copied.
    if (isMove) {
        QFile::remove(source);
    }
    return CopyOutcome::Copied;
}

void CopyRun::run(const QStringList& files, const QString& destFolder, int option, bool isMove,
                  EventPump& pump)
{
    m_running = true;
    for (qsizetype k = 0; k < files.size(); ++k) {
        if (!m_running) {
            break;
        }
        if (onProgress) {
            // The progress value is 1-based and is sent before the file is handled, including for
            // files that are skipped next.
            onProgress(int(k + 1));
        }
        const PathParts parts = SplitPath(files.at(k));
        if (parts.folder == destFolder) {
            // Files already in the destination folder are skipped without a file-name report or an
            // event pump.
            continue;
        }
        if (onFile) {
            onFile(parts.fileName());
        }
        // Pending events are processed here, so a stop click that arrives now ends the walk at the
        // next check of m_running.
        pump.pump();
        CopyOneFile(files.at(k), destFolder, option, isMove);
    }
    m_running = false;
}
