#pragma once

#include <QString>

// Stateless helpers that interpret what a server sent and what lies on disk: file extensions
// for content types, error pages, file types by their leading bytes, free file names, and a
// few path and URL tests. Paths use the native separator "/"; text positions start at 1.

// The extension a Content-Type (media type without parameters) stands for; empty for
// application/octet-stream, the whole value for types the table does not know.
QString ContentTypeToExt(const QString& contentType);

// False when text is empty or carries one of the known error-page markers (case ignored).
bool IsValidPage(const QString& text);

// The upper-case type name that a stored file's leading bytes show, or empty.
QString SniffFileType(const QString& path);
// The same test on bytes already read: the first bytes (at least 1,024 when there are as
// many), the last bytes (at least 128) and the length of the whole.
QString SniffBytes(const QByteArray& head, const QByteArray& tail, qint64 length);

// Gives the file at path the extension of type (moving it to a free name when needed);
// returns the file's path afterwards.
QString FixFileExtension(const QString& path, const QString& type);

// path when no file is there, otherwise the first free name[0001].ext, name[0002].ext, ...
QString UniqueFileName(const QString& path);

// The last component of a path or URL, trimmed; without its last extension on request.
QString FileNameFromPath(const QString& text, bool dropExtension);

// Scheme and host of a URL, without a trailing slash.
QString SiteRoot(const QString& url);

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
