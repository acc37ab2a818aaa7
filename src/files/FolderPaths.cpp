/*
 * Handles the folder paths the program works with: its per-user data folder, where the
 * recent-folder file lives and how an older copy is taken over, building a folder path part by
 * part from cleaned names, opening the folder picker, and reading and writing the recent-folder
 * list. ReadRecentFolders and WriteRecentFolders share one format: UTF-8 lines, written with CR LF
 * and read by splitting at LF and trimming, so what one writes the other reads back.
 */
#include "files/FolderPaths.h"

#include "files/FileNames.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QString withSlash(QString path)
{
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    return path;
}

} // namespace

QString ProgramFolder()
{
    // The location depends on the application's name as Qt knows it. A failed mkpath is not
    // reported, and the path is returned anyway.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return withSlash(data);
}

QString RecentFolderFile(const QString& programFolder)
{
    return withSlash(programFolder) + u"SaveList.dat"_s;
}

bool AdoptRecentFolderFile(const QString& executablePath, const QString& programFolder)
{
    const QString old = RecentFolderFile(QFileInfo(executablePath).absolutePath());
    const QString current = RecentFolderFile(programFolder);
    // NameTaken is used here, so even a folder or a link under the new name prevents the takeover.
    if (NameTaken(current) || !FileExists(old)) {
        return false;
    }
    // Read and written like any recent-folder file, so what is taken over is only folders.
    const std::optional<QStringList> folders = ReadRecentFolders(old);
    return folders && WriteRecentFolders(*folders, current);
}

// "/home/u/new/" splits into "", "home", "u", "new", "", and builds "/home", "/home/u" and
// "/home/u/new" before the empty last part stops the walk. In the relative path "docs/a", "docs"
// is taken as it stands.
QString MakeFolderPath(const QString& path, Prompter& prompter)
{
    const QStringList parts = path.split(u'/');
    // The first part is never created or cleaned; for an absolute path it is the root.
    QString result = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        // An empty part, from a doubled or trailing "/", ends the walk, so anything after "//" is
        // dropped.
        if (part.isEmpty()) {
            break;
        }
        // Each part is cleaned, so the folder built can differ from the one typed: "a:b" becomes
        // "ab".
        const QString clean = SanitizeFileName(part);
        if (clean.isEmpty()) {
            prompter.message(u"文件夹名称有误！不能创建文件夹！"_s, Prompter::Icon::Critical);
            break;
        }
        result += u'/' + clean;
        if (!QFileInfo(result).isDir()) {
            // The result of mkdir is not checked; the FolderExists test at the end decides what is
            // returned.
            QDir().mkdir(result);
        }
    }
    // For "/" alone, the only parts are two empty ones, so the result would be empty without this
    // step.
    if (result.isEmpty() && path.startsWith(u'/')) {
        result = u"/"_s;
    }
    return FolderExists(result) ? result : QString();
}

QString BrowseForFolder(Shell& shell, QWidget* owner, const QString& start, const QString& title)
{
    QString folder = start.trimmed();
    if (folder.isEmpty()) {
        folder = u"/"_s;
    }
    // The last character is left out of the search, so a trailing "/" does not count:
    // "/home/u/docs/" opens at "/home/u/", and an empty start stays at "/".
    const qsizetype cut = folder.left(folder.size() - 1).lastIndexOf(u'/');
    if (cut >= 0) {
        folder = folder.left(cut + 1);
    }
    if (!FolderExists(folder)) {
        folder = u"/"_s;
    }
    const std::optional<QString> chosen = shell.browseForFolder(owner, folder, title);
    // When nothing is chosen, start comes back untrimmed, with a "/" added if it lacked one.
    return withSlash(chosen && !chosen->isEmpty() ? *chosen : start);
}

namespace {

// A line of the recent-folder file that can name a folder: an absolute path of sane length
// without control characters or undecodable bytes, and not the name of a file.
bool isFolderLine(const QString& line)
{
    constexpr qsizetype kMostBytes = 4096;
    if (!line.startsWith(u'/') || line.toUtf8().size() > kMostBytes) {
        return false;
    }
    for (const QChar c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::ReplacementCharacter) {
            return false;
        }
    }
    const QFileInfo info(line);
    // A path that does not exist (yet) is kept, so a folder on an unmounted disk stays in the
    // list.
    return !info.exists() || info.isDir();
}

} // namespace

std::optional<QStringList> ReadRecentFolders(const QString& file)
{
    QFile input(file);
    if (!FileExists(file) || !input.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QStringList folders;
    int count = 0;
    const QStringList lines = QString::fromUtf8(input.readAll()).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        // The limit counts every non-empty line, also those dropped next, so at most 100 lines are
        // looked at.
        if (++count > 100) {
            break;
        }
        // When two entries differ only in case, the first spelling is the one kept.
        if (isFolderLine(line) && !folders.contains(line, Qt::CaseInsensitive)) {
            folders.append(line);
        }
    }
    return folders;
}

bool WriteRecentFolders(const QStringList& folders, const QString& file)
{
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray text;
    for (const QString& folder : folders) {
        text += folder.toUtf8() + "\r\n";
    }
    // The single CR LF written for an empty list reads back as an empty list, since empty lines
    // are skipped.
    if (folders.isEmpty()) {
        text = "\r\n";
    }
    output.write(text);
    // The old file is replaced only when commit succeeds, and QSaveFile makes commit fail if
    // writing failed.
    return output.commit();
}
