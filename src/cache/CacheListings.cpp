/*
 * Lists the folders and files below cache folders, takes a file type from a URL or path, and finds
 * each user's cache folders. ChooseProfileLayout turns the system's name and the current user's
 * folders into a profiles root and a list of cache suffixes. FindUserCacheFolders lists the
 * profile folders under that root and joins each one with each suffix, then walks every cache
 * folder it finds. CollectSubFolders and CollectFiles share one walker, collect, so both skip
 * links and list entries in the same order.
 */
#include "cache/CacheListings.h"

#include "files/FileNames.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Only the space character U+0020 is trimmed, not tabs or other whitespace: "  jpg " gives "jpg".
QString trimSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u' ') {
        ++start;
    }
    while (end > start && text.at(end - 1) == u' ') {
        --end;
    }
    return text.mid(start, end - start);
}

// Keeps the text before the first mark, or the whole text when the mark is absent: "a.php?x" cut
// at '?' gives "a.php".
QString cutBefore(const QString& text, QChar mark)
{
    const qsizetype at = text.indexOf(mark);
    return at < 0 ? text : text.left(at);
}

// A drive path counts as absolute whenever its second character is ':', as in "C:..." or "C:/...".
bool isAbsolute(const QString& path)
{
    return path.startsWith(u'/') || (path.size() >= 2 && path.at(1) == u':');
}

// collect always passes the folder with a trailing '/', so a drive root arrives as three
// characters, like "C:/".
bool isRoot(const QString& folder)
{
    return folder == u"/"_s || (folder.size() == 3 && folder.at(1) == u':');
}

void collect(const QString& path, QStringList& list, bool recursive, bool folders)
{
    if (!isAbsolute(path)) {
        return;
    }
    // Adding the '/' lets each child be joined as folder + name: "/tmp" becomes "/tmp/", and a
    // child becomes "/tmp/a".
    const QString folder = path.endsWith(u'/') ? path : path + u'/';
    const QDir dir(folder);
    if (!dir.exists()) {
        return;
    }
    // The listing is unsorted, so entries of one folder come in the file system's order.
    // NoSymLinks keeps links out of the listing itself.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                        | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                    QDir::Unsorted);
    QStringList subFolders;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.compare(u"pagefile.sys"_s, Qt::CaseInsensitive) == 0
            || (isRoot(folder) && name.compare(u"RECYCLER"_s, Qt::CaseInsensitive) == 0)) {
            continue;
        }
        // A link that appeared after the listing, or an entry gone meanwhile, is skipped.
        if (entry.isSymLink() || !entry.exists()) {
            continue;
        }
        // A sub-folder is always queued for the recursion, even when only files are collected, so
        // CollectFiles still reaches files at every depth.
        if (entry.isDir()) {
            subFolders.append(folder + name);
            if (folders) {
                list.append(folder + name);
            }
        } else if (!folders) {
            list.append(folder + name);
        }
    }
    // The recursion runs only after the whole folder has been listed. This is what puts a folder's
    // own entries before those of its sub-folders.
    if (recursive) {
        for (const QString& subFolder : std::as_const(subFolders)) {
            collect(subFolder, list, true, folders);
        }
    }
}

QString withSlash(const QString& path) { return path.endsWith(u'/') ? path : path + u'/'; }

// True when the folder profile + suffix is reached through a link below profile.
bool reachedThroughLink(const QString& profile, const QString& suffix)
{
    // Each component below the profile is checked as the path grows. For "/home/a" and
    // "/.cache/app", this checks "/home/a/.cache" and then "/home/a/.cache/app". The profile
    // folder itself is not checked.
    QString path = profile;
    for (const QString& part : suffix.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (QFileInfo(path).isSymLink()) {
            return true;
        }
    }
    return false;
}

} // namespace

QString GetUrlFileType(const QString& text)
{
    QString s = text;
    const qsizetype scheme = s.indexOf(u"://"_s, 0, Qt::CaseInsensitive);
    if (scheme >= 0) {
        const qsizetype begin = scheme + 3;
        const qsizetype second = s.indexOf(u"://"_s, begin, Qt::CaseInsensitive);
        s = second >= 0 ? s.mid(begin, second - begin) : s.mid(begin);
    }
    // Both '/' and '\' count as segment separators.
    s.replace(u'/', u'\\');
    if (s.contains(u'\\')) {
        s = s.mid(s.lastIndexOf(u'\\') + 1);
    }
    static const char16_t marks[] = {u'#', 8, 9, 10, 13, u':', u'*', u'<', u'>', u'|', u'"', u'\''};
    for (const char16_t mark : marks) {
        s = cutBefore(s, mark);
    }
    s = cutBefore(s, u'=');
    s = cutBefore(s, u'?');
    if (!s.contains(u'.')) {
        return {};
    }
    // The type is the text after the last '.', with spaces trimmed. "backup" has six characters
    // and is kept; "torrent" has seven and gives an empty result.
    const QString type = trimSpaces(s.mid(s.lastIndexOf(u'.') + 1));
    return type.size() > 6 ? QString() : type;
}

void CollectSubFolders(const QString& path, QStringList& list, bool recursive)
{
    collect(path, list, recursive, true);
}

void CollectFiles(const QString& path, QStringList& list, bool recursive)
{
    collect(path, list, recursive, false);
}

QString desktopBrowserCacheSuffix() { return u"/.cache/chromium/Default/Cache"_s; }

ProfileLayout ChooseProfileLayout(const QString& osName, const QString& internetCacheFolder,
                                  const QString& homeFolder)
{
    const QString& base = internetCacheFolder;
    ProfileLayout layout;
    // The newer Windows names are tested first, because the plain "windows" test below would match
    // them too.
    if (osName.contains(u"windows 8"_s, Qt::CaseInsensitive)
        || osName.contains(u"windows 7"_s, Qt::CaseInsensitive)
        || osName.contains(u"Windows 10"_s, Qt::CaseInsensitive)) {
        layout.cacheSuffixes = {u"/AppData/Local/Microsoft/Windows/Temporary Internet Files"_s,
                                u"/AppData/Local/Microsoft/Windows/Inetcache"_s};
        // The search starts at index 3 to step past the drive root. "C:/Users/bob/AppData/..."
        // finds the slash at 8, so profilesRoot is "C:/Users/".
        const qsizetype slash = base.indexOf(u'/', 3);
        layout.profilesRoot = slash < 0 ? QString() : base.left(slash + 1);
        return layout;
    }
    if (osName.contains(u"windows"_s, Qt::CaseInsensitive)) {
        layout.cacheSuffixes = {u"/Local Settings/Temporary Internet Files"_s};
        const QString marker = u"Documents and Settings"_s;
        const qsizetype at = base.indexOf(marker, 0, Qt::CaseInsensitive);
        // "C:/Documents and Settings/bob/..." finds the marker at 3. The marker is 22 characters
        // long, so the root is the first 26 characters, "C:/Documents and Settings/".
        layout.profilesRoot = at < 0 ? QString() : base.left(at + marker.size() + 1);
        return layout;
    }
    const QString home = QDir::cleanPath(homeFolder);
    // A home folder that is empty or relative gives an empty layout, and FindUserCacheFolders then
    // finds nothing.
    if (home.isEmpty() || !home.startsWith(u'/')) {
        return layout;
    }
    // The parent of home is used: "/home/bob" gives "/home/", while a home of "/" gives "/".
    layout.profilesRoot = withSlash(QFileInfo(home).path());
    const QString own = QDir::cleanPath(internetCacheFolder);
    // The trailing '/' keeps "/home/bobby/x" from counting as inside "/home/bob". The suffix keeps
    // its leading '/': "/home/bob/.cache/app" gives "/.cache/app".
    if (!internetCacheFolder.isEmpty() && own.startsWith(withSlash(home))) {
        layout.cacheSuffixes.append(home == u"/"_s ? own : own.mid(home.size()));
    }
    layout.cacheSuffixes.append(desktopBrowserCacheSuffix());
    return layout;
}

UserCacheFolders FindUserCacheFolders(const ProfileLayout& layout)
{
    UserCacheFolders found;
    // An empty profilesRoot is not absolute, so collect returns at once and no user is found.
    CollectSubFolders(layout.profilesRoot, found.profileFolders, false);
    // The administrator's home folder lies right under the file system's root: the other
    // users' home folders are not beside it but in /home.
    if (layout.profilesRoot == u"/"_s) {
        CollectSubFolders(u"/home/"_s, found.profileFolders, false);
    }
    for (const QString& profile : std::as_const(found.profileFolders)) {
        for (const QString& suffix : layout.cacheSuffixes) {
            const QString cacheFolder = profile + suffix;
            // A cache folder reached through a link could lie anywhere; deleting through the
            // listing must stay inside the profile, so such a folder is not taken.
            if (!FolderExists(cacheFolder) || reachedThroughLink(profile, suffix)) {
                continue;
            }
            QString name = profile;
            if (name.endsWith(u'/')) {
                name.chop(1);
            }
            // The user name is the profile folder's last component: "/home/bob" gives "bob".
            name = name.mid(name.lastIndexOf(u'/') + 1);
            // The owner id is kept so that deleting can later decide, per profile, whose files
            // these are.
            found.users.append({name, cacheFolder, profile, QFileInfo(profile).ownerId()});
            // Each cache folder's sub-folders are appended with a folder always before its
            // descendants. 删除空文件夹 depends on this order when it walks the list backwards.
            CollectSubFolders(cacheFolder, found.cacheFolders, true);
        }
    }
    return found;
}
