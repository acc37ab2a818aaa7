#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A body an earlier transfer of the same URL into the same folder left behind (stopped, failed
// or cut off by a crash), and how to ask the server for only the rest of it.
//
// A transfer notes beside its hidden file which version of the document its bytes belong to:
// the answer's strong ETag, or else its Last-Modified. The next transfer asks for the bytes from
// where the file ends with "Range", on the condition "If-Range" that the document is still that
// version. The server then sends the rest (206, appended) or, when the document changed or it
// does not serve ranges, the whole body (200, written from the start).
class ResumePoint {
public:
    // What to do with the answer to a request that asked for the rest.
    enum class Answer {
        Continue, // 206 with the range that was asked for: append
        StartOver, // the whole body: write it from the start
        AskAgain, // a range the server cannot serve (416) or another one than was asked for:
                  // drop what was kept and ask again without a range
        Keep, // a refusal (an error status): the kept body stays as it is for a later try
    };

    ResumePoint() = default;
    // The body left behind for url in folder, if one can be continued; isUsable() says.
    static ResumePoint find(const QString& folder, const QString& url);

    bool isUsable() const { return m_offset > 0 && !m_validator.isEmpty(); }
    QString path() const { return m_path; }
    qint64 offset() const { return m_offset; }
    // "Range: bytes=N-" and "If-Range: <version>".
    QList<QPair<QByteArray, QByteArray>> requestHeaders() const;
    Answer judge(int status, const QByteArray& contentRange,
                 const QByteArray& contentEncoding) const;
    // Removes the body left behind and its note.
    void drop();

    // The version an answer's body belongs to: its ETag when that is strong, else its
    // Last-Modified; empty when it names neither (such a body is never continued).
    static QByteArray versionOf(const QByteArray& etag, const QByteArray& lastModified);
    // The note kept beside a hidden file for url and version.
    static QByteArray note(const QString& url, const QByteArray& version);
    // Where the bytes of a Content-Range "bytes a-b/c" start; -1 when it is not one.
    static qint64 rangeStart(const QByteArray& contentRange);

private:
    QString m_path;
    qint64 m_offset = 0;
    QByteArray m_validator;
};
