#pragma once

#include <QByteArray>
#include <QString>

// Stateless helpers that interpret what a server sent: file extensions for content types,
// error pages, file types by their leading bytes, and the site a URL belongs to. Text
// positions start at 1. (The names of files and the tests of what lies on disk are the file
// helpers of files/FileNames.h.)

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

// Scheme and host of a URL, without a trailing slash.
QString SiteRoot(const QString& url);
