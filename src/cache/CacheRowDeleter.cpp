/*
 * Deletes rows of the cache viewer while respecting which user owns each profile. A first pass
 * sorts the all-users rows by the right the current user has to their profile. It then asks a
 * single question about all the other users' files. A second pass deletes: own rows through
 * DeleteCacheRow, and agreed rows of other profiles through removeBeneath. Empty folders are
 * removed last. removeBeneath walks the path one folder descriptor at a time, and no component may
 * be a link.
 */
#include "cache/CacheRowDeleter.h"

#include "platform/Logging.h"
#include "platform/Prompter.h"

#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Opens the folder name inside the folder dir (or the absolute folder name when dir is
// AT_FDCWD) for the *at() calls, refusing a link; -1 on failure.
int openFolder(int dir, const QString& name)
{
    // O_NOFOLLOW together with O_DIRECTORY makes the open fail when the named component is a
    // symbolic link.
    return ::openat(dir, QFile::encodeName(name).constData(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

CacheRowDeleter::CacheRowDeleter(CacheStore& store, Prompter& prompter, ProfileAccess access)
    : m_store(store)
    , m_prompter(prompter)
    , m_access(access)
{
}

void CacheRowDeleter::setProfiles(const QList<UserCacheFolders::User>& users) { m_users = users; }

// The longest matching cacheFolder wins, and the added '/' stops "/x/cache2/f" from matching
// "/x/cache". A path equal to a cache folder is held by no profile.
const UserCacheFolders::User* CacheRowDeleter::profileHolding(const QString& path) const
{
    const UserCacheFolders::User* holder = nullptr;
    for (const UserCacheFolders::User& user : m_users) {
        if (path.startsWith(user.cacheFolder + u'/')
            && (!holder || user.cacheFolder.size() > holder->cacheFolder.size())) {
            holder = &user;
        }
    }
    return holder;
}

ProfileAccess::Right CacheRowDeleter::rightAt(const QString& path) const
{
    const UserCacheFolders::User* user = profileHolding(path);
    // A path outside every known profile counts as ReadOnly, so it is never deleted.
    return user ? m_access.rightTo(user->ownerId) : ProfileAccess::Right::ReadOnly;
}

CacheRowDeleter::Outcome CacheRowDeleter::deleteRows(const QList<CacheFileRow>& rows,
                                                     const QStringList& cacheFolders,
                                                     QWidget* owner)
{
    using Right = ProfileAccess::Right;
    Outcome outcome;
    QSet<QString> askedProfiles;
    int askedFiles = 0;
    // Only rows of the all-users listing whose file would actually go are counted. Own rows need
    // no question.
    for (const CacheFileRow& row : rows) {
        if (!isUserRow(row) || !userRowFileGoes(row)) {
            continue;
        }
        const Right right = rightAt(row.path);
        if (right == Right::ReadOnly) {
            ++outcome.readOnlySkipped;
        } else if (right == Right::AskFirst) {
            // AskFirst only comes from a profile that was found, so profileHolding is never null
            // here.
            askedProfiles.insert(profileHolding(row.path)->profileFolder);
            ++askedFiles;
        }
    }
    // The question is asked only when at least one file of another user is involved, and it is
    // asked once for all rows.
    const bool agreed = askedFiles > 0
        && m_prompter.question(otherUsersQuestion(int(askedProfiles.size()), askedFiles),
                               Prompter::Icon::Question, owner);
    if (askedFiles > 0 && !agreed) {
        outcome.keptByChoice = askedFiles;
    }

    // Store rows are deleted whatever their path. ReadOnly rows, and AskFirst rows that were not
    // agreed, are left untouched.
    for (const CacheFileRow& row : rows) {
        if (!isUserRow(row)) {
            DeleteCacheRow(row, m_store);
            continue;
        }
        const Right right = rightAt(row.path);
        if (right == Right::Own) {
            DeleteCacheRow(row, m_store);
        } else if (right == Right::AskFirst && agreed && userRowFileGoes(row)) {
            // userRowFileGoes is checked again because the question covered only those files. The
            // removal goes through removeBeneath, so it cannot leave the profile folder.
            removeBeneath(profileHolding(row.path)->profileFolder, row.path, false);
        }
    }

    // Empty folders go where files could go: in the own profile, and in the other profiles
    // whose files the user agreed to delete.
    QStringList ownFolders;
    QStringList agreedFolders;
    for (const QString& folder : cacheFolders) {
        const UserCacheFolders::User* user = profileHolding(folder);
        const Right right = user ? m_access.rightTo(user->ownerId) : Right::ReadOnly;
        if (right == Right::Own) {
            ownFolders.append(folder);
        } else if (right == Right::AskFirst && agreed
                   && askedProfiles.contains(user->profileFolder)) {
            agreedFolders.append(folder);
        }
    }
    删除空文件夹(ownFolders);
    // Walking backwards removes children before parents. Removing a folder that is not empty
    // fails, so folders that still hold anything remain.
    for (qsizetype i = agreedFolders.size() - 1; i >= 0; --i) {
        removeBeneath(profileHolding(agreedFolders.at(i))->profileFolder, agreedFolders.at(i),
                      true);
    }
    if (outcome.readOnlySkipped > 0 || outcome.keptByChoice > 0) {
        qCDebug(lcCache) << "other users' files left:" << outcome.readOnlySkipped << "read-only,"
                         << outcome.keptByChoice << "kept by choice";
    }
    return outcome;
}

QString otherUsersQuestion(int profiles, int files)
{
    return u"将删除其他 %1 个用户配置中的 %2 个文件，是否继续？"_s.arg(profiles).arg(files);
}

QString deletionNote(const CacheRowDeleter::Outcome& outcome)
{
    QString note;
    if (outcome.readOnlySkipped > 0) {
        note += u"跳过了其他用户的 %1 个只读文件。"_s.arg(outcome.readOnlySkipped);
    }
    if (outcome.keptByChoice > 0) {
        note += u"保留了其他用户的 %1 个文件。"_s.arg(outcome.keptByChoice);
    }
    return note;
}

bool removeBeneath(const QString& base, const QString& path, bool folder)
{
    // The base must be absolute and the path strictly below it. Refusing "." and ".." stops the
    // path from climbing out of the base.
    if (!base.startsWith(u'/') || !path.startsWith(base + u'/')) {
        return false;
    }
    // Example: base "/home/a" and path "/home/a/.cache/x/f" give the parts ".cache", "x" and "f".
    // "/home/a", ".cache" and "x" are opened in turn, and "f" is removed inside "x".
    const QStringList parts = path.mid(base.size() + 1).split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(u"."_s) || parts.contains(u".."_s)) {
        return false;
    }
    int dir = openFolder(AT_FDCWD, base);
    for (qsizetype i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
        // Each folder is opened relative to the previous descriptor, and that descriptor is then
        // closed. A failed open leaves -1, which ends the loop.
        const int next = openFolder(dir, parts.at(i));
        ::close(dir);
        dir = next;
    }
    if (dir < 0) {
        return false;
    }
    // The last component is unlinked relative to its folder's descriptor, so a link there is
    // removed itself. The folder flag selects AT_REMOVEDIR, which removes only an empty folder.
    const bool removed =
        ::unlinkat(dir, QFile::encodeName(parts.last()).constData(), folder ? AT_REMOVEDIR : 0)
        == 0;
    ::close(dir);
    return removed;
}
