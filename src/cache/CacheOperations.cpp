/*
 * Carries out the deletion of cache viewer rows. DeleteCacheRow separates rows of the all-users
 * listing, which only lose their file, from the store's rows, which lose their store entry and
 * then their file. 强制删除 and 删除空文件夹 first add owner permissions, then remove.
 */
#include "cache/CacheOperations.h"

#include "platform/CacheStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString userRowPrefix() { return u"用户:"_s; }

bool isUserRow(const CacheFileRow& row) { return row.text.startsWith(userRowPrefix()); }

bool userRowFileGoes(const CacheFileRow& row)
{
    return row.type.toLower() != u"txt"_s && !row.path.isEmpty();
}

void DeleteCacheRow(const CacheFileRow& row, CacheStore& store)
{
    if (isUserRow(row)) {
        if (userRowFileGoes(row)) {
            强制删除(row.path);
        }
        return;
    }
    // A row with empty text, or one about cookies, is left entirely alone: neither its store entry
    // nor its file is touched.
    if (row.text.isEmpty() || row.text.contains(u"Cookie"_s, Qt::CaseInsensitive)) {
        return;
    }
    store.remove(row.text);
    if (!row.path.isEmpty()) {
        强制删除(row.path);
    }
}

void 强制删除(const QString& path)
{
    const QFileInfo info(path);
    // Changing the permissions of a link would change its target's.
    if (!info.isSymLink() && info.exists()) {
        // Owner read and write are added to the existing bits, so a mode of 0444 becomes 0644.
        QFile::setPermissions(path, info.permissions() | QFile::ReadOwner | QFile::WriteOwner);
    }
    QFile::remove(path);
}

void 删除空文件夹(const QStringList& folders)
{
    // Going backwards means descendants come before their parents, so an emptied child lets its
    // parent count as empty later in the same pass.
    for (qsizetype i = folders.size() - 1; i >= 0; --i) {
        const QString& folder = folders.at(i);
        const QFileInfo info(folder);
        if (folder.isEmpty() || info.isSymLink() || !info.isDir()
            || !QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System
                                     | QDir::NoDotAndDotDot)) {
            continue; // a folder that still holds anything keeps its permissions too
        }
        // Owner execute is added too, alongside read and write.
        QFile::setPermissions(
            folder, info.permissions() | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().rmdir(folder);
    }
}
