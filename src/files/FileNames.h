#pragma once

#include <QString>

// The names of files and the tests of what lies on disk. Paths use the native separator "/".

// A path split at the file name's last ".": folder (up to and including the last "/"), base
// name, and extension (empty when there is no "." in the file name).
struct FilePathParts {
    QString folder;
    QString base;
    QString extension;
    bool hasDot = false;
};
FilePathParts SplitPathAtLastDot(const QString& path);

// path when no file is there, otherwise the first free name[0001].ext, name[0002].ext, ...
QString UniqueFileName(const QString& path);

// The last component of a path or URL, trimmed; without its last extension on request.
QString FileNameFromPath(const QString& text, bool dropExtension);

bool FileExists(const QString& path);
// True when anything stands under that name: a file, a folder, or a symbolic link (also one
// that leads nowhere). Names a download could take are tested with this, so a link is never
// written through and never replaced by surprise.
bool NameTaken(const QString& path);
bool FolderExists(const QString& path);

// The longest start of text that takes at most that many bytes in UTF-8, cut between
// characters.
QString CutToUtf8Bytes(const QString& text, qsizetype bytes);

// A name cleaned for use as a file name: no path or reserved characters, no line breaks or
// other control characters, no leading or trailing full stops (never a hidden file's name),
// at most 240 bytes of UTF-8 (so a counter and an extension still fit the file system's
// 255-byte limit), trimmed. May be empty.
QString SanitizeFileName(const QString& name);
