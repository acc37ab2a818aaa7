#include "net/BodyCheck.h"

#include "files/FileNames.h"
#include "net/HttpHelpers.h"
#include "net/PageText.h"
#include "net/TransferVerdict.h"

#include <QFile>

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

bool isWebPageType(const QString& type)
{
    const QString lower = type.toLower();
    return lower == u"html"_s || lower == u"htm"_s;
}

// A response type that can stand as a file's extension.
bool usableType(const QString& type) { return !type.isEmpty() && !type.contains(u'/'); }

QString filePath(const QString& folder, const QString& name, const QString& type)
{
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

QString DocumentSignature(const QByteArray& head)
{
    for (const Signature& signature : kDocumentSignatures) {
        if (head.startsWith(signature.bytes)) {
            return QString::fromUtf16(signature.format);
        }
    }
    return {};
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
    const bool responseUsable = usableType(responseType);
    const bool documentItem =
        IsDocumentType(itemType) || (responseUsable && IsDocumentType(responseType));

    const QString document = DocumentSignature(body.head);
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

    if (looksLikeText(body.head)) {
        const QString text = DecodePageText(body.head);
        if (!IsValidPage(text)) {
            return refuse(FailureText::errorPage());
        }
        const bool page = looksLikeHtml(text) || (responseUsable && isWebPageType(responseType));
        if (page) {
            if (responseUsable && isWebPageType(responseType)) {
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

PlacedBody PlaceBody(StagedFile& file, const QString& folder, const QString& name,
                     const QString& plannedType, const QString& type, StagedFile::Replace replace)
{
    QString candidate = filePath(folder, name, plannedType);
    if (type.compare(plannedType, Qt::CaseInsensitive) != 0) {
        candidate = UniqueFileName(filePath(folder, name, type));
        replace = StagedFile::Replace::Nothing;
    }
    // Each round either places the body or finds the name taken by something that appeared
    // meanwhile; the next free name is then tried.
    for (int round = 0; round < 1000; ++round) {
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
    return {QString(), FailureText::cannotCreate()};
}
