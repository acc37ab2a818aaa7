/*
 * Decides what a finished download body is from its first and last bytes and its length, and under
 * which name it is stored. JudgeBody tries a document signature first, then text (error page, web
 * page, other text), then SniffBytes, and takes the extension from the response type, the item
 * type or the bytes. IsWholeFile applies the signature checks to a file already on disk.
 * ArticlePdfLink reads a citation_pdf_url meta tag from a page, and PlaceBody moves a checked
 * StagedFile to its name.
 */
#include "net/BodyCheck.h"

#include "files/FileNames.h"
#include "net/HttpHelpers.h"
#include "net/PageText.h"
#include "net/TransferVerdict.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <array>

using namespace Qt::StringLiterals;

namespace {

struct Signature {
    QByteArrayView bytes;
    const char16_t* format;
};

// First match wins.
constexpr std::array<Signature, 5> kDocumentSignatures{{
    {QByteArrayView("%PDF", 4), u"PDF"},
    {QByteArrayView("\xC8\x00\x00\x00", 4), u"CAJ"},
    {QByteArrayView("KDH ", 4), u"KDH"},
    {QByteArrayView("CAJ\x00", 4), u"KDH"},
    {QByteArrayView("HN\x00\x00", 4), u"NH"},
}};

// How much of a body's start tells whether it is text.
constexpr qsizetype kTextProbeBytes = 4096;

// A byte-order mark makes it text. Otherwise any zero byte makes it binary, and control bytes
// other than tab, LF, CR, FF, VT and ESC may be at most one in 50: a full 4,096-byte probe passes
// with 81 of them (4,050) and fails with 82 (4,100).
bool looksLikeText(const QByteArray& head)
{
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        return true; // UTF-16 with its mark
    }
    const QByteArrayView probe = QByteArrayView(head).first(qMin(head.size(), kTextProbeBytes));
    qsizetype controls = 0;
    for (const char c : probe) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            return false;
        }
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f'
            && byte != '\v' && byte != 0x1b) {
            ++controls;
        }
    }
    return controls * 50 <= probe.size();
}

bool looksLikeHtml(const QString& text)
{
    // After trimming and lower-casing, the body must open with '<' and name one of the tags below
    // within its first 4,096 characters, so a bare '<svg>' is no page.
    const QString start = text.left(4096).trimmed().toLower();
    if (!start.startsWith(u'<')) {
        return false;
    }
    static const std::array<const char16_t*, 8> tags{
        u"<html", u"<!doctype html", u"<head", u"<body", u"<title", u"<meta", u"<script", u"<form"};
    for (const char16_t* tag : tags) {
        if (start.contains(QString::fromUtf16(tag))) {
            return true;
        }
    }
    return false;
}

// A page that asks for a password is a sign-in page, whatever else it names.
bool isSignInForm(const QString& text)
{
    // Matches a password input in any letter case, with its type quoted or not, as long as it lies
    // within one tag.
    static const QRegularExpression password(uR"(<input\b[^>]*\btype\s*=\s*["']?password)"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    return text.contains(password);
}

// A response type that can stand as a file's extension.
bool usableType(const QString& type) { return !type.isEmpty() && !type.contains(u'/'); }

QString filePath(const QString& folder, const QString& name, const QString& type)
{
    // Folder "dl", name "a" and type "pdf" give "dl/a.pdf"; an empty type gives "dl/a" with no
    // dot.
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    return type.isEmpty() ? base + name : base + name + u'.' + type;
}

BodyVerdict accept(const QString& type) { return {true, QString(), type}; }
BodyVerdict refuse(const QString& reason) { return {false, reason, QString()}; }

} // namespace

bool IsDocumentType(const QString& type)
{
    const QString lower = type.toLower();
    return lower == u"pdf"_s || lower == u"caj"_s || lower == u"kdh"_s || lower == u"nh"_s
        || lower == u"caa"_s;
}

// Tried in table order; a head shorter than a pattern matches none.
QString DocumentSignature(const QByteArray& head)
{
    for (const Signature& signature : kDocumentSignatures) {
        if (head.startsWith(signature.bytes)) {
            return QString::fromUtf16(signature.format);
        }
    }
    return {};
}

bool IsWebPageType(const QString& type)
{
    const QString lower = type.toLower();
    return lower == u"html"_s || lower == u"htm"_s;
}

bool HasPdfEnd(const QByteArray& tail)
{
    return tail.right(BodySample::kTailBytes).contains("%%EOF");
}

BodySample BodySample::read(const QString& path)
{
    BodySample sample;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return sample;
    }
    sample.size = file.size();
    sample.head = file.read(kHeadBytes);
    // A file no longer than the head, say 10,000 bytes, takes its tail from the head (bytes 8,976
    // to 9,999). A longer one is read again from size minus 1,024, and a failed seek leaves the
    // tail empty.
    if (sample.size <= sample.head.size()) {
        sample.tail = sample.head.right(kTailBytes);
    } else if (file.seek(sample.size - kTailBytes)) {
        sample.tail = file.read(kTailBytes);
    }
    return sample;
}

BodySample BodySample::of(const QByteArray& body)
{
    return {body.left(kHeadBytes), body.right(kTailBytes), body.size()};
}

bool IsWholeFile(const QString& path, const QString& type)
{
    const BodySample sample = BodySample::read(path);
    // An unopenable file reads as size 0, so it fails here too.
    if (sample.size <= 0 || IsPlaceholderFile(path)) {
        return false;
    }
    if (!IsDocumentType(type)) {
        return true;
    }
    const QString format = DocumentSignature(sample.head);
    return !format.isEmpty() && (format != u"PDF"_s || HasPdfEnd(sample.tail));
}

BodyVerdict JudgeBody(const BodySample& body, const QString& itemType, const QString& responseType)
{
    if (body.size <= 0) {
        return refuse(FailureText::emptyBody());
    }
    // A response type counts only as a bare extension: an empty one or "application/pdf" leaves
    // the decision to itemType.
    const bool responseUsable = usableType(responseType);
    const bool documentItem =
        IsDocumentType(itemType) || (responseUsable && IsDocumentType(responseType));

    const QString document = DocumentSignature(body.head);
    // Bytes beat both types, but the extension prefers a document response type, then the item's.
    // Item "caj", no usable response type and a whole PDF body give "caj".
    if (!document.isEmpty()) {
        if (document == u"PDF"_s && !HasPdfEnd(body.tail)) {
            return refuse(FailureText::pdfIncomplete());
        }
        if (responseUsable && IsDocumentType(responseType)) {
            return accept(responseType);
        }
        if (IsDocumentType(itemType)) {
            return accept(itemType);
        }
        // Neither side expected a document: its extension comes from its bytes.
        return accept(itemType.compare(document, Qt::CaseInsensitive) == 0 ? itemType : document);
    }

    // An error page is refused. A page is kept as a web page only when the server named html/htm
    // or a document was expected (then as "html"). Any other text is refused for a document item
    // and otherwise falls to the response or item type.
    if (looksLikeText(body.head)) {
        const QString text = DecodePageText(body.head);
        if (!IsValidPage(text)) {
            return refuse(FailureText::errorPage());
        }
        const bool page = looksLikeHtml(text) || (responseUsable && IsWebPageType(responseType));
        if (page) {
            if (responseUsable && IsWebPageType(responseType)) {
                return accept(responseType);
            }
            if (documentItem) {
                return accept(u"html"_s);
            }
        }
        if (documentItem) {
            return refuse(FailureText::notAFile());
        }
        return accept(responseUsable ? responseType : itemType);
    }

    // A usable non-document response type wins. Otherwise the sniffed type is used, unless the
    // item type equals it apart from letter case, in which case the item's spelling is kept.
    const QString sniffed = SniffBytes(body.head, body.tail, body.size);
    if (!sniffed.isEmpty()) {
        if (responseUsable && !IsDocumentType(responseType)) {
            return accept(responseType);
        }
        return accept(itemType.compare(sniffed, Qt::CaseInsensitive) == 0 ? itemType : sniffed);
    }
    if (documentItem) {
        return refuse(FailureText::notAFile());
    }
    return accept(responseUsable ? responseType : itemType);
}

namespace {

// The value of one attribute of a tag's text ("<meta name=... content=...>"), unquoted; a
// null string when the tag has none.
QString attributeOf(const QString& tag, const QString& name)
{
    // The first pair whose name matches in any case wins. Groups 3 to 5 hold a double-quoted,
    // single-quoted or bare value, and capturedStart shows which took part, so name="" yields an
    // empty but non-null string.
    static const QRegularExpression attribute(
        uR"re(([A-Za-z_:][-A-Za-z0-9_:.]*)\s*=\s*("([^"]*)"|'([^']*)'|([^\s"'>]+)))re"_s);
    for (auto it = attribute.globalMatch(tag); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1).compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        for (int group = 3; group <= 5; ++group) {
            if (match.capturedStart(group) >= 0) {
                return match.captured(group);
            }
        }
    }
    return {};
}

// The character references an attribute value may hold in an address.
QString unescapeAttribute(QString value)
{
    // Numeric references and amp, quot, apos, lt and gt are replaced. An unknown name, &#0; or a
    // code past 0x10FFFF stays as written, so "a&amp;b&#x41;&nbsp;" becomes "a&bA&nbsp;".
    static const QRegularExpression reference(
        uR"(&(#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|[A-Za-z]+);)"_s);
    QString out;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(value).mid(from, match.capturedStart() - from);
        const QString name = match.captured(1);
        char32_t code = 0;
        if (name.startsWith(u"#x"_s, Qt::CaseInsensitive)) {
            code = name.mid(2).toUInt(nullptr, 16);
        } else if (name.startsWith(u'#')) {
            code = name.mid(1).toUInt();
        } else if (name == u"amp"_s) {
            code = u'&';
        } else if (name == u"quot"_s) {
            code = u'"';
        } else if (name == u"apos"_s) {
            code = u'\'';
        } else if (name == u"lt"_s) {
            code = u'<';
        } else if (name == u"gt"_s) {
            code = u'>';
        }
        if (code > 0 && code <= 0x10FFFF) {
            out += QString::fromUcs4(&code, 1);
        } else {
            out += match.captured(0);
        }
        from = match.capturedEnd();
    }
    out += QStringView(value).mid(from);
    return out;
}

} // namespace

QString ArticlePdfLink(const QByteArray& head, const QString& pageUrl)
{
    if (!looksLikeText(head)) {
        return {};
    }
    const QString text = DecodePageText(head);
    if (!looksLikeHtml(text) || !IsValidPage(text) || isSignInForm(text)) {
        return {};
    }
    static const QRegularExpression metaTag(uR"(<meta\b[^>]*>)"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    // Only the first citation_pdf_url tag counts: an empty content ends the search rather than
    // trying later tags.
    for (auto it = metaTag.globalMatch(text); it.hasNext();) {
        const QString tag = it.next().captured(0);
        if (attributeOf(tag, u"name"_s)
                .trimmed()
                .compare(u"citation_pdf_url"_s, Qt::CaseInsensitive)
            != 0) {
            continue;
        }
        const QString content = unescapeAttribute(attributeOf(tag, u"content"_s)).trimmed();
        if (content.isEmpty()) {
            return {};
        }
        const QUrl page(pageUrl);
        // A relative content resolves against the page. A link back to the page itself, such as
        // "#pdf", is refused once fragments are dropped.
        const QUrl link = page.resolved(QUrl(content, QUrl::TolerantMode));
        const QString scheme = link.scheme().toLower();
        if (!link.isValid() || (scheme != u"http"_s && scheme != u"https"_s)
            || link.adjusted(QUrl::RemoveFragment) == page.adjusted(QUrl::RemoveFragment)) {
            return {};
        }
        return link.toString(QUrl::FullyEncoded);
    }
    return {};
}

PlacedBody PlaceBody(StagedFile& file, const QString& folder, const QString& name,
                     const QString& plannedType, const QString& type, StagedFile::Replace replace)
{
    // A type that matches the planned one apart from letter case keeps the planned path and the
    // caller's replace rule. Any other type goes under its own extension to a name from
    // UniqueFileName, replacing nothing.
    QString candidate = filePath(folder, name, plannedType);
    if (type.compare(plannedType, Qt::CaseInsensitive) != 0) {
        candidate = UniqueFileName(filePath(folder, name, type));
        replace = StagedFile::Replace::Nothing;
    }
    // Each round either places the body or finds the name taken by something that appeared
    // meanwhile; the next free name is then tried.
    for (int round = 0; round < 1000; ++round) {
        // placeAt sets conflict when the name is taken, and the loop then moves on to the next
        // free name. Any other error ends here: a missing or unwritable place, or a directory in
        // the way, reads as cannot-create, and the rest as a failed write.
        bool conflict = false;
        if (file.placeAt(candidate, replace, &conflict)) {
            return {candidate, QString()};
        }
        if (!conflict) {
            const int error = file.lastError();
            const bool noFolder = error == ENOENT || error == ENOTDIR || error == EACCES
                || error == EROFS || error == EISDIR;
            return {QString(), noFolder ? FailureText::cannotCreate() : FailureText::writeFailed()};
        }
        candidate = UniqueFileName(candidate);
        replace = StagedFile::Replace::Nothing;
    }
    // After 1,000 taken names in a row the body is given up.
    return {QString(), FailureText::cannotCreate()};
}
