#pragma once

#include <QString>

#include <optional>

class Prompter;
class Shell;
class QWidget;

// The program's own folder, ending in "/": the per-user data folder of the program, made when
// missing. The program writes nothing beside its executable, which an installed program shares
// with every user (and which root could write).
QString ProgramFolder();
// The recent-folder file "SaveList.dat" in programFolder (the program's own folder).
QString RecentFolderFile(const QString& programFolder);
// Builds before this one kept "SaveList.dat" beside the executable: when programFolder has no
// such file yet, a copy of the one beside executablePath (if any) becomes it. Returns whether
// a file was taken over.
bool AdoptRecentFolderFile(const QString& executablePath, const QString& programFolder);

// Creates every missing folder of path and returns the folder without a trailing "/" (the
// root stays "/"), or empty text when it does not exist afterwards. A part that is empty once
// cleaned stops the walk with the message "文件夹名称有误！不能创建文件夹！"; the folders built
// so far are then the result.
QString MakeFolderPath(const QString& path, Prompter& prompter);

// The folder picker, opened at the folder that holds start's last component (or at "/" when
// that does not exist). Returns the chosen folder, or start as passed when nothing was chosen;
// either ends in "/".
QString BrowseForFolder(Shell& shell, QWidget* owner, const QString& start, const QString& title);

// The recent folders of the file, oldest first: trimmed, without empty lines and without
// repeats (case ignored), at most 100 read. Lines that cannot name a folder are dropped: not
// an absolute path, over 4,096 bytes, with control characters or undecodable bytes, or the
// name of a file. Nothing when there is no such file.
std::optional<QStringList> ReadRecentFolders(const QString& file);
// Writes the folders, one per line ending in CR LF; an empty list writes one empty line.
bool WriteRecentFolders(const QStringList& folders, const QString& file);
