#pragma once

#include "cache/CacheListings.h"
#include "cache/CacheOperations.h"
#include "cache/ProfileAccess.h"

#include <QList>
#include <QString>
#include <QStringList>

class CacheStore;
class Prompter;
class QWidget;

// Deletes rows of the cache viewer's file list and respects other users' folders. Rows of the
// own cache and of the user's own profile go as DeleteCacheRow says, and the empty folders
// there as 删除空文件夹 says. Files in other users' profiles stay when the user may only read
// them. Where the user may delete them (root), the user is asked first, once per deletion,
// naming how many profiles and files it touches; "No" keeps everything there. Those files and
// folders go without following any symbolic link below the profile folder, so a folder that
// its owner swaps for a link after the listing leads nowhere.
class CacheRowDeleter {
public:
    struct Outcome {
        int readOnlySkipped = 0; // other users' files left because they may only be read
        int keptByChoice = 0; // other users' files kept because the user said no
    };

    CacheRowDeleter(CacheStore& store, Prompter& prompter, ProfileAccess access);

    // The profiles of the last all-users listing: they say whose the listed files are.
    void setProfiles(const QList<UserCacheFolders::User>& users);
    const ProfileAccess& access() const { return m_access; }
    // The right to a file or folder of the last all-users listing; ReadOnly for a path in
    // none of its cache folders.
    ProfileAccess::Right rightAt(const QString& path) const;
    // The listed profile whose cache folders hold path; none when no cache folder does.
    const UserCacheFolders::User* profileHolding(const QString& path) const;

    // Deletes the rows, first to last, then removes the empty folders among cacheFolders.
    // owner: the window the question belongs to (none for a viewer that is not shown).
    Outcome deleteRows(const QList<CacheFileRow>& rows, const QStringList& cacheFolders,
                       QWidget* owner = nullptr);

private:
    CacheStore& m_store;
    Prompter& m_prompter;
    ProfileAccess m_access;
    QList<UserCacheFolders::User> m_users;
};

// The question asked before files in other users' profiles are deleted.
QString otherUsersQuestion(int profiles, int files);
// What a deletion left in other users' profiles, for the user to read; empty when nothing.
QString deletionNote(const CacheRowDeleter::Outcome& outcome);

// Removes the file at path (with folder: the empty folder) that lies below base, following no
// symbolic link in any component below base; a link as the last component is removed itself.
// False when nothing was removed.
bool removeBeneath(const QString& base, const QString& path, bool folder);
