#pragma once

#include "files/StagedFile.h"

#include <QByteArray>
#include <QString>

// What a finished body is, judged by its bytes before it takes a name: a document is stored
// under a document extension only when its first bytes say so, a web page is stored as a web
// page, and an error page or a text that stands in for a document is no download at all.

// pdf, caj, kdh, nh and caa, in any letter case: the full-text formats of the journals.
bool IsDocumentType(const QString& type);
// The document format that leading bytes carry: "PDF" (%PDF), "CAJ" (C8 00 00 00), "KDH"
// ("KDH " or "CAJ" and a zero byte), "NH" ("HN" and two zero bytes); empty for anything else.
QString DocumentSignature(const QByteArray& head);
// html or htm, in any letter case: what a web page is stored as.
bool IsWebPageType(const QString& type);
// Whether a PDF's last bytes hold its end marker "%%EOF" (tail: at least its last 1,024 bytes).
bool HasPdfEnd(const QByteArray& tail);

// The parts of a body that tell what it is: its first bytes, its last bytes and its length.
struct BodySample {
    static constexpr qsizetype kHeadBytes = 64 * 1024;
    static constexpr qsizetype kTailBytes = 1024;

    QByteArray head;
    QByteArray tail;
    qint64 size = 0;

    // Read from a file (following a link, as any reader would); empty when it cannot be read.
    static BodySample read(const QString& path);
    static BodySample of(const QByteArray& body);
};

// Whether a file that is there already is a finished download of an item of that type: a
// document type needs its signature (and a PDF its end marker); any type needs some bytes
// that are not the placeholder. Only such a file is skipped as already downloaded.
bool IsWholeFile(const QString& path, const QString& type);

struct BodyVerdict {
    bool accepted = false;
    QString reason; // the row's text when not accepted
    QString type; // the extension to store an accepted body under
};

// The one check of a finished body, shared by every transfer. itemType: the item's type when
// the transfer started; responseType: what the answer's Content-Type stands for (may be empty
// or a whole media type). A document signature stores the document (a PDF only with its end
// marker); a web page is stored as "html" unless it is an error page; another file format the
// leading bytes show keeps the extension fix; a text or unknown body for a document item is
// refused.
BodyVerdict JudgeBody(const BodySample& body, const QString& itemType, const QString& responseType);

// The full text an article page names as its own: the address in its
// <meta name="citation_pdf_url" content="..."> (resolved against pageUrl, the address the page
// came from), as publishers mark their PDFs. Empty for anything that is no article page (not
// a web page, an error page, a sign-in form), for a tag without an http or https address, and
// for one that names the page itself. head: the page's first bytes.
QString ArticlePdfLink(const QByteArray& head, const QString& pageUrl);

// Where a checked body ended up.
struct PlacedBody {
    QString path; // the file's name now; empty when it could not be placed
    QString failure; // the row's text when it could not
};

// Puts a checked body under its name: folder & name, "." & type when there is one. When the
// body's type (what its bytes turned out to be) differs from the planned one in more than
// letter case, it goes under its own extension at a free name instead, replacing nothing.
// When something stands under the name that `replace` does not allow to replace (it appeared
// while the body arrived), the first free name of the same form is taken.
PlacedBody PlaceBody(StagedFile& file, const QString& folder, const QString& name,
                     const QString& plannedType, const QString& type, StagedFile::Replace replace);
