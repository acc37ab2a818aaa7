/*
 * Writes a download body into a hidden file beside its target and gives it the target's name only
 * at the end, using raw POSIX calls so that links are never followed. The hidden name is the
 * target's name plus a digest of folder and tag, and leftBehind and removeLeftBehind find earlier
 * files by that digest suffix alone. A transfer either opens afresh or continues a left file, then
 * writes, syncs and places. A note file beside the body is removed whenever the bytes it describes
 * change or reach their name. Unless keep was called, the destructor removes anything not placed.
 */
#include "files/StagedFile.h"

#include "files/FileNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Turns a path into the bytes the POSIX calls below take, in the file system's encoding.
QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// At most this many bytes of the target's name appear in the hidden file's name, so that it
// stays within the file system's 255 bytes.
constexpr qsizetype kNameBytes = 100;

// Written bytes are handed to the disk in steps of this size while the body still arrives, so
// that the sync before the file takes its name finds little left to write.
constexpr qint64 kWriteBackStep = 512 * 1024;

} // namespace

QByteArray PlaceholderBytes() { return QByteArray("\x01\x00", 2); }

bool IsPlaceholderFile(const QString& path)
{
    struct stat info { };
    // lstat reports a link itself, so a link to a placeholder does not count as one, and the size
    // test keeps any other file from being read.
    if (path.isEmpty() || ::lstat(encoded(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size != 2) {
        return false;
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == PlaceholderBytes();
}

FileStamp FileStamp::of(const QString& path)
{
    struct stat info { };
    FileStamp stamp;
    if (path.isEmpty() || ::lstat(encoded(path).constData(), &info) != 0
        || !S_ISREG(info.st_mode)) {
        return stamp;
    }
    stamp.device = static_cast<quint64>(info.st_dev);
    stamp.inode = static_cast<quint64>(info.st_ino);
    stamp.size = static_cast<qint64>(info.st_size);
    // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs =
        static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return stamp;
}

namespace {

// Tells the hidden files of different transfers in one folder apart.
QString digestOf(const QString& folder, const QString& tag)
{
    // The first 12 hex digits of a SHA-1 over folder, newline and tag; the folder must end in '/'
    // as the constructor's does, or the digest differs.
    return QString::fromLatin1(
        QCryptographicHash::hash((folder + u'\n' + tag).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(12));
}

QString notePath(const QString& stagedPath) { return stagedPath + u".note"_s; }

} // namespace

StagedFile::StagedFile(const QString& targetPath, const QString& tag)
{
    // Example: "/home/u/a.pdf" gives folder "/home/u/", name "a.pdf" and the hidden path
    // "/home/u/.a.pdf.<12 digits>.part"; with no slash, folder is empty and the whole string is
    // the name.
    const qsizetype slash = targetPath.lastIndexOf(u'/');
    const QString folder = targetPath.left(slash + 1);
    const QString name = targetPath.mid(slash + 1);
    m_path = folder + u'.' + CutToUtf8Bytes(name, kNameBytes) + u'.' + digestOf(folder, tag)
        + u".part"_s;
}

StagedFile::~StagedFile()
{
    if (m_kept) {
        close();
        return;
    }
    discard();
}

QString StagedFile::leftBehind(const QString& folder, const QString& tag)
{
    // The trailing slash makes the digest match the one the constructor took from a folder ending
    // in '/'.
    QString base = folder;
    if (!base.endsWith(u'/')) {
        base += u'/';
    }
    const QString suffix = u'.' + digestOf(base, tag) + u".part"_s;
    const QStringList found =
        QDir(base).entryList({u".*"_s + suffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : found) {
        struct stat info { };
        const QString path = base + name;
        // A link or folder that matches the pattern is skipped; the first regular file found is
        // returned.
        if (::lstat(encoded(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            return path;
        }
    }
    return QString();
}

bool StagedFile::openToContinue(const QString& leftPath)
{
    close();
    m_placed = false;
    m_writtenBack = 0;
    // Without O_CREAT a vanished file fails to open, and O_NOFOLLOW refuses a link under the name.
    const int descriptor = ::open(encoded(leftPath).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info { };
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)
        || ::lseek(descriptor, 0, SEEK_END) != info.st_size) {
        m_lastError = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return false;
    }
    m_descriptor = descriptor;
    m_path = leftPath;
    m_written = static_cast<qint64>(info.st_size);
    // The bytes already there count as written back, so write-out hints start with the new bytes.
    m_writtenBack = m_written;
    m_lastError = 0;
    return true;
}

bool StagedFile::restart()
{
    if (m_descriptor < 0 || ::ftruncate(m_descriptor, 0) != 0
        || ::lseek(m_descriptor, 0, SEEK_SET) != 0) {
        m_lastError = errno;
        return false;
    }
    // The counters restart with the file, and the note is removed because it described the dropped
    // bytes.
    m_written = 0;
    m_writtenBack = 0;
    ::unlink(encoded(notePath(m_path)).constData());
    return true;
}

bool StagedFile::writeNote(const QString& stagedPath, const QByteArray& note)
{
    const QByteArray path = encoded(notePath(stagedPath));
    ::unlink(path.constData()); // never written through a link
    // O_EXCL after the unlink fails if anything, a link included, was put under the name in
    // between.
    const int descriptor =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return false;
    }
    // A short write counts as a failure.
    const bool ok = ::write(descriptor, note.constData(), static_cast<size_t>(note.size()))
        == static_cast<ssize_t>(note.size());
    ::close(descriptor);
    return ok;
}

QByteArray StagedFile::readNote(const QString& stagedPath)
{
    struct stat info { };
    const QString path = notePath(stagedPath);
    // A link, a non-regular file or a note over 64 KiB reads as no note.
    if (::lstat(encoded(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size > 64 * 1024) {
        return QByteArray();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void StagedFile::removeLeftBehind(const QString& folder, const QStringList& tags)
{
    QString base = folder;
    if (!base.endsWith(u'/')) {
        base += u'/';
    }
    QSet<QString> suffixes;
    for (const QString& tag : tags) {
        suffixes.insert(u'.' + digestOf(base, tag) + u".part"_s);
    }
    const QStringList hidden =
        QDir(base).entryList({u".*.part"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : hidden) {
        // Searching back from before ".part" finds the dot that starts the digest:
        // ".a.b.0123456789ab.part" yields ".0123456789ab.part", whatever dots the target's name
        // has.
        const qsizetype dot = name.lastIndexOf(u'.', name.size() - 6);
        // dot > 0 leaves out a name whose only dot before the digest is its leading one.
        if (dot > 0 && suffixes.contains(name.mid(dot))) {
            removeLeftBehind(base + name);
        }
    }
}

void StagedFile::removeLeftBehind(const QString& stagedPath)
{
    if (stagedPath.isEmpty()) {
        return;
    }
    ::unlink(encoded(stagedPath).constData());
    ::unlink(encoded(notePath(stagedPath)).constData());
}

bool StagedFile::open()
{
    // Opening always starts from an empty file: the counters, the placed state and the old note
    // are reset first.
    close();
    m_written = 0;
    m_writtenBack = 0;
    m_placed = false;
    const QByteArray path = encoded(m_path);
    ::unlink(encoded(notePath(m_path)).constData()); // an earlier body's note is no longer true
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    m_descriptor = ::open(path.constData(), flags, 0666);
    // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a link.
    if (m_descriptor < 0 && errno == ELOOP) {
        // A link planted under the hidden name is dropped, never followed.
        ::unlink(path.constData());
        // O_EXCL makes the retry fail instead of following a link put back in between.
        m_descriptor = ::open(path.constData(), flags | O_EXCL, 0666);
    }
    m_lastError = m_descriptor < 0 ? errno : 0;
    return m_descriptor >= 0;
}

bool StagedFile::write(QByteArrayView data)
{
    if (m_descriptor < 0) {
        return false;
    }
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // write may take fewer bytes than asked; the loop goes on from where it stopped and
        // retries on EINTR.
        const ssize_t done = ::write(m_descriptor, next, static_cast<size_t>(left));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes would loop for ever, so it is reported as a full disk.
        if (done <= 0) {
            m_lastError = done < 0 ? errno : ENOSPC;
            return false;
        }
        next += done;
        left -= done;
        m_written += done;
    }
    startWriteBack();
    return true;
}

void StagedFile::startWriteBack()
{
#ifdef SYNC_FILE_RANGE_WRITE
    // Example: with 600 KiB written since the mark, write-out of those bytes starts and the mark
    // moves to the end; below 512 KiB nothing happens.
    if (m_written - m_writtenBack >= kWriteBackStep) {
        // Starts the write-out without waiting for it; a file system that cannot do this
        // still gets the whole sync at the end.
        ::sync_file_range(m_descriptor, m_writtenBack, m_written - m_writtenBack,
                          SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_written;
    }
#endif
}

bool StagedFile::sync()
{
    if (m_descriptor < 0 || ::fsync(m_descriptor) != 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

void StagedFile::close()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

void StagedFile::discard()
{
    close();
    m_kept = false;
    // Once placed, the hidden path no longer holds this body, so nothing is removed.
    if (!m_placed && !m_path.isEmpty()) {
        removeLeftBehind(m_path);
    }
}

bool StagedFile::renameNoReplace(const QString& target, bool* conflict)
{
    const QByteArray from = encoded(m_path);
    const QByteArray to = encoded(target);
    // RENAME_NOREPLACE makes the check and the rename one step, failing with EEXIST when the name
    // is taken.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL or ENOSYS means the flag is not supported here; any other error is final.
    if (errno != EINVAL && errno != ENOSYS) {
        m_lastError = errno;
        *conflict = errno == EEXIST;
        return false;
    }
    // A file system without the atomic form: a hard link fails when the name is taken.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno == EEXIST || NameTaken(target)) {
        m_lastError = EEXIST;
        *conflict = true;
        return false;
    }
    // When the hard link fails for another reason and the name was found free, a plain rename is
    // the last way.
    if (::rename(from.constData(), to.constData()) == 0) {
        return true;
    }
    m_lastError = errno;
    return false;
}

bool StagedFile::placeAt(const QString& target, Replace replace, bool* conflict)
{
    bool conflicting = false;
    bool placed = false;
    if (replace == Replace::Anything
        || (replace == Replace::Placeholder && IsPlaceholderFile(target))) {
        placed = ::rename(encoded(m_path).constData(), encoded(target).constData()) == 0;
        m_lastError = placed ? 0 : errno;
    } else {
        placed = renameNoReplace(target, &conflicting);
    }
    if (conflict) {
        *conflict = conflicting;
    }
    // Marking it placed keeps discard and the destructor from unlinking by the old path, and the
    // note goes because the body now has its name.
    if (placed) {
        close();
        m_placed = true;
        ::unlink(encoded(notePath(m_path)).constData());
    }
    return placed;
}
