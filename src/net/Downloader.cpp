#include "net/Downloader.h"

#include "files/FileNames.h"
#include "files/StagedFile.h"
#include "net/BodyCheck.h"
#include "net/BodyWriter.h"
#include "net/ContentDecoder.h"
#include "net/HttpHelpers.h"
#include "net/TransferVerdict.h"
#include "platform/Clock.h"
#include "platform/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The body bytes the read may hold before the network waits for the file: enough to keep a
// fast server busy, small enough that six transfers of any size stay light.
constexpr qint64 kReadBufferSize = 1024 * 1024;
// The largest piece handed to the writer at a time.
constexpr qint64 kReadPiece = 256 * 1024;
// A refused answer's body up to this length is read and dropped; past it the connection goes.
constexpr qint64 kDrainLimit = 64 * 1024;
// Progress reports of one instance are at least this far apart (the first and the last
// always go out), so a fast transfer does not flood the list with changes.
constexpr qint64 kReportStepMs = 50;

bool isFollowedRedirect(const QNetworkReply& reply, int status)
{
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect || !reply.hasRawHeader("Location")) {
        return false;
    }
    const QVariant policy = reply.request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    return !policy.isValid() || policy.toInt() != QNetworkRequest::ManualRedirectPolicy;
}

// What a Content-Type stands for as an extension; empty when the answer names none.
QString responseTypeOf(const QNetworkReply& reply)
{
    const QString contentType =
        QString::fromLatin1(reply.rawHeader("Content-Type")).section(u';', 0, 0).trimmed();
    return contentType.isEmpty() ? QString() : ContentTypeToExt(contentType);
}

} // namespace

QString UrlBase(const QString& url)
{
    QString text = url;
    if (!text.contains(u"://"_s)) {
        text = u"http://"_s + text;
    }
    const qsizetype schemeEnd = text.indexOf(u"://"_s) + 3;
    const QString scheme = text.left(schemeEnd);
    QString rest = text.mid(schemeEnd);
    if (!rest.contains(u'/')) {
        rest += u'/';
    }
    return scheme + rest.left(rest.indexOf(u'/') + 1);
}

Downloader::Downloader(QNetworkAccessManager& network, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_clock(clock)
{
}

Downloader::~Downloader() { cleanUp(); }

void Downloader::BeginDownload(const QString& Url, const QString& SaveFile, const QString& Type)
{
    if (m_started) {
        return;
    }
    m_started = true;
    m_url = Url;
    m_readUrl = Url;
    m_path = SaveFile;
    if (Type.isEmpty()) {
        const QString fileName = FileNameFromPath(SaveFile, false);
        const qsizetype dot = fileName.lastIndexOf(u'.');
        m_type = dot < 0 ? QString() : fileName.mid(dot + 1);
    } else {
        m_type = Type;
    }
    touch();

    m_existedBefore = NameTaken(m_path);
    createPlaceholder();
    m_writer = std::make_unique<BodyWriter>(
        m_path, m_url, this, [this] { pumpBody(); }, [this](bool ok) { onWriterDone(ok); });
    m_resume = ResumePoint::find(m_path.left(m_path.lastIndexOf(u'/') + 1), m_url);
    if (m_resume.isUsable() && !m_writer->openToContinue(m_resume.path())) {
        m_resume = ResumePoint();
    }
    if (!m_resume.isUsable() && !m_writer->open()) {
        // Nothing can be stored there (no folder, no right to write): the download fails, but
        // only after the caller has finished starting it.
        m_writer.reset();
        QMetaObject::invokeMethod(
            this, [this] { failNow(FailureText::cannotCreate()); }, Qt::QueuedConnection);
        return;
    }
    startRead();
}

void Downloader::createPlaceholder()
{
    // Whatever is there already (the overwrite option, the item's own earlier file) serves as
    // it is: it is replaced by the complete body or left untouched. A new file is made only
    // where nothing stands, without following a link.
    if (m_existedBefore) {
        return;
    }
    const int descriptor = ::open(QFile::encodeName(m_path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return;
    }
    const QByteArray bytes = PlaceholderBytes();
    m_createdPlaceholder = ::write(descriptor, bytes.constData(), 2) == 2;
    ::close(descriptor);
}

void Downloader::startRead()
{
    QNetworkRequest request(QUrl(m_readUrl.trimmed(), QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The body is asked for as the server keeps it; a coding it applies all the same is undone
    // by the writer.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const auto& [name, value] : m_resume.requestHeaders()) {
        request.setRawHeader(name, value);
    }

    QNetworkReply* reply = m_network.get(request);
    m_reply = reply;
    reply->setReadBufferSize(kReadBufferSize);
    connect(reply, &QNetworkReply::metaDataChanged, this, &Downloader::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &Downloader::pumpBody);
    connect(reply, &QNetworkReply::finished, this, &Downloader::onFinished);
}

void Downloader::touch() { m_lastActivity = m_clock.seconds(); }

void Downloader::onMetaData()
{
    if (!m_reply || m_ended || m_answered) {
        return;
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 || isFollowedRedirect(*m_reply, status)) {
        return;
    }
    if (!takeResumeAnswer(status)) {
        return;
    }
    m_answered = true;
    touch();
    const TransferFacts facts = TransferFacts::of(*m_reply);
    qCDebug(lcNetwork) << "answer" << status << facts.reasonPhrase << "for" << m_url << "length"
                       << facts.declaredLength << "type" << m_reply->rawHeader("Content-Type")
                       << "coding" << m_reply->rawHeader("Content-Encoding");
    const TransferVerdict answer = TransferVerdict::judgeAnswer(facts);
    if (!answer.isComplete()) {
        m_refusal = answer.reason(); // an error page's body is not wanted
        m_backOff = answer.retryAfterSeconds();
        return;
    }
    m_total = facts.declaredLength < 0 ? -1 : m_offset + facts.declaredLength;
    m_responseType = responseTypeOf(*m_reply);
    auto decoder = std::make_unique<ContentDecoder>(m_reply->rawHeader("Content-Encoding"));
    if (decoder->status() == ContentDecoder::Status::Unsupported) {
        m_refusal = FailureText::unsupportedEncoding(decoder->unsupportedCoding());
        return;
    }
    if (!decoder->isIdentity()) {
        m_decoded = true;
        m_writer->setDecoder(std::move(decoder));
    } else {
        noteVersion();
    }
}

bool Downloader::takeResumeAnswer(int status)
{
    if (!m_resume.isUsable()) {
        return true;
    }
    const ResumePoint::Answer answer = m_resume.judge(status, m_reply->rawHeader("Content-Range"),
                                                      m_reply->rawHeader("Content-Encoding"));
    if (answer == ResumePoint::Answer::Continue) {
        m_offset = m_resume.offset();
        qCDebug(lcNetwork) << "continuing" << m_url << "from" << m_offset;
        return true;
    }
    if (answer == ResumePoint::Answer::Keep) {
        m_keepPartial = true; // nothing of this answer is written; the next try goes on
        return true;
    }
    // The kept bytes are of no use: the body is written from its start.
    const bool emptied = m_writer->restart();
    m_resume = ResumePoint();
    if (!emptied) {
        failNow(FailureText::writeFailed());
        return false;
    }
    if (answer == ResumePoint::Answer::AskAgain) {
        qCDebug(lcNetwork) << "asking again without a range" << m_url << "after" << status;
        dropReply();
        m_replyFinished = false;
        startRead();
        return false;
    }
    return true;
}

void Downloader::noteVersion()
{
    if (m_followed) {
        return; // kept bodies belong to the row's own address
    }
    const QByteArray version =
        ResumePoint::versionOf(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified"));
    m_keepPartial = !version.isEmpty()
        && StagedFile::writeNote(m_writer->file().path(), ResumePoint::note(m_url, version));
}

void Downloader::pumpBody()
{
    if (m_ended || !m_reply || !m_writer) {
        return;
    }
    if (!m_answered) {
        onMetaData();
        if (m_ended || !m_answered) {
            if (m_replyFinished) {
                endRead(); // finished without an answer that counts
            }
            return;
        }
    }
    if (!m_refusal.isEmpty()) {
        drainRefused();
        return;
    }
    // Reads only while the writer has room: a disk that falls behind fills the reply's bounded
    // buffer, and the network waits.
    bool read = false;
    while (m_reply->bytesAvailable() > 0) {
        if (m_writer->failed()) {
            m_keepPartial = false;
            failNow(m_writer->failureReason());
            return;
        }
        if (!m_writer->hasRoom()) {
            break; // the writer's room signal goes on
        }
        QByteArray data = m_reply->read(kReadPiece);
        m_received += data.size();
        read = true;
        m_writer->append(std::move(data));
    }
    if (read) {
        touch();
        if (!reportProgress(m_offset + m_received, qMax<qint64>(m_total, 0), false)) {
            return;
        }
    }
    if (m_reply && m_replyFinished && m_reply->bytesAvailable() == 0) {
        endRead();
    }
}

void Downloader::drainRefused()
{
    while (m_reply->bytesAvailable() > 0) {
        m_drained += m_reply->read(kReadPiece).size();
    }
    touch();
    if (m_replyFinished || m_drained > kDrainLimit) {
        failNow(m_refusal);
    }
}

void Downloader::onFinished()
{
    if (!m_reply || m_ended) {
        return;
    }
    m_replyFinished = true;
    pumpBody(); // what the reply still holds is read as the writer makes room
}

void Downloader::endRead()
{
    TransferFacts facts = TransferFacts::of(*m_reply);
    facts.received = m_received;
    m_pageUrl = m_reply->url().toString();
    qCDebug(lcNetwork) << "reply ended" << m_url << "error" << facts.error << "received"
                       << facts.received << "of" << facts.declaredLength;
    dropReply();
    if (facts.closedBeforeAnswer() && !m_askedAgain) {
        m_askedAgain = true;
        m_replyFinished = false;
        qCDebug(lcNetwork) << "asking again after a close without answer" << m_url;
        startRead();
        return;
    }
    const TransferVerdict verdict = TransferVerdict::judge(facts);
    if (!verdict.isComplete()) {
        // The last count goes out for a body that ended early, so its row shows how far it got.
        if (m_total > 0 && !reportProgress(m_offset + m_received, m_total, true)) {
            return;
        }
        failNow(verdict.reason());
        return;
    }
    // A body without a length is counted in 16-bit units: an odd last byte does not count,
    // and a one-byte body is empty.
    const qint64 whole = m_offset + m_received;
    const qint64 shown = m_total >= 0 ? whole : whole / 2 * 2;
    const qint64 max = m_total >= 0 ? m_total : shown;
    if (!reportProgress(shown, max, true)) {
        return;
    }
    if (shown <= 0) {
        failNow(FailureText::emptyBody());
        return;
    }
    m_writer->finish();
}

void Downloader::onWriterDone(bool ok)
{
    if (m_ended || !m_writer) {
        return;
    }
    if (!ok || !m_writer->finishWriting()) {
        m_keepPartial = false; // what reached the disk is not known to be the body
        failNow(m_writer->failureReason());
        return;
    }
    placeBody();
}

void Downloader::placeBody()
{
    StagedFile& file = m_writer->file();
    const BodySample sample = BodySample::read(file.path());
    const BodyVerdict body = JudgeBody(sample, m_type, m_responseType);
    if (!body.accepted) {
        qCDebug(lcTransfers) << "body refused" << m_url << body.reason;
        m_keepPartial = false; // not the document: nothing to go on from
        failNow(body.reason);
        return;
    }
    if (IsDocumentType(m_type) && IsWebPageType(body.type) && followArticleLink(sample.head)) {
        return;
    }
    const qsizetype slash = m_path.lastIndexOf(u'/');
    const QString folder = m_path.left(slash + 1);
    QString name = m_path.mid(slash + 1);
    if (!m_type.isEmpty() && name.endsWith(u'.' + m_type)) {
        name.chop(m_type.size() + 1);
    }
    const auto replace =
        m_existedBefore ? StagedFile::Replace::Anything : StagedFile::Replace::Placeholder;
    const PlacedBody placed = PlaceBody(file, folder, name, m_type, body.type, replace);
    if (placed.path.isEmpty()) {
        m_keepPartial = false;
        failNow(placed.failure);
        return;
    }
    if (placed.path != m_path && m_createdPlaceholder && IsPlaceholderFile(m_path)) {
        QFile::remove(m_path); // the name it reserved is not the one the body took
    }
    m_writer.reset();
    const qint64 stored = QFileInfo(placed.path).size();
    // A decoded body is longer than what came over the wire: the last report gives its length.
    if (m_decoded && !reportProgress(stored, stored, true)) {
        return;
    }
    m_ended = true;
    m_completed = true;
    emit DownloadComplete(stored, placed.path);
}

bool Downloader::followArticleLink(const QByteArray& head)
{
    if (m_followed) {
        return false;
    }
    const QString link = ArticlePdfLink(head, m_pageUrl);
    if (link.isEmpty()) {
        return false;
    }
    qCInfo(lcTransfers) << "article page" << m_pageUrl << "names its full text" << link;
    m_followed = true;
    m_readUrl = link;
    // The page's body goes; the full text is written from the start into a new hidden file.
    m_keepPartial = false;
    m_writer.reset();
    m_writer = std::make_unique<BodyWriter>(
        m_path, m_url, this, [this] { pumpBody(); }, [this](bool ok) { onWriterDone(ok); });
    if (!m_writer->open()) {
        failNow(FailureText::cannotCreate());
        return true;
    }
    m_resume = ResumePoint();
    m_offset = 0;
    m_received = 0;
    m_total = -1;
    m_drained = 0;
    m_answered = false;
    m_replyFinished = false;
    m_decoded = false;
    m_askedAgain = false;
    m_refusal.clear();
    m_responseType.clear();
    m_lastReported = -1;
    m_lastMax = -1;
    touch();
    const QPointer<Downloader> self(this);
    const QString path = m_path;
    emit FollowingLink(link, path);
    if (self && !m_ended) {
        startRead();
    }
    return true;
}

void Downloader::dropReply()
{
    if (!m_reply) {
        return;
    }
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished()) {
        reply->abort();
    }
    reply->deleteLater();
}

bool Downloader::reportProgress(qint64 read, qint64 max, bool final)
{
    const bool first = m_lastReported < 0;
    if (final ? read == m_lastReported && max == m_lastMax
              : !first && m_sinceReport.isValid() && m_sinceReport.elapsed() < kReportStepMs) {
        return true;
    }
    m_lastReported = read;
    m_lastMax = max;
    m_sinceReport.start();
    const QPointer<Downloader> self(this);
    const QString path = m_path;
    emit DownloadProgress(read, max, path);
    return self && !m_ended;
}

bool Downloader::CancelAsyncRead()
{
    cleanUp();
    return false;
}

void Downloader::failNow(const QString& reason)
{
    if (m_ended) {
        return;
    }
    m_failure = reason;
    qCDebug(lcTransfers) << "download failed" << m_url << reason;
    cleanUp();
    const QString path = m_path;
    emit DownloadError(path);
}

void Downloader::cleanUp()
{
    m_ended = true;
    dropReply();
    if (m_writer && m_keepPartial && !m_completed) {
        m_writer->keepFile(); // a later download goes on from it
    }
    m_writer.reset(); // stops its thread and removes the hidden file unless it is kept
    // Only the two bytes this instance wrote go; a file that something else has put there
    // since (another download of the same name) stays.
    if (m_createdPlaceholder && !m_completed && IsPlaceholderFile(m_path)) {
        QFile::remove(m_path);
    }
    m_createdPlaceholder = false;
}
