#include "download/Method1Transfer.h"

#include "app/SharedSettings.h"
#include "download/DownloadList.h"
#include "download/DownloadNaming.h"
#include "download/TransferHost.h"
#include "files/FileNames.h"
#include "files/StagedFile.h"
#include "net/BodyCheck.h"
#include "net/ContentDecoder.h"
#include "net/HttpHelpers.h"
#include "net/Inet.h"
#include "net/ResumePoint.h"
#include "net/TransferVerdict.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Logging.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// How long the client may take to deliver the response headers.
constexpr double kResponseWaitSeconds = 60.0;
constexpr int kWaitSliceMs = 50;
// While the body streams in faster than it is written, the read loop lets the window's
// messages run and shows its progress at this pace; between two such steps it only moves
// bytes, so a fast server is not held up by the screen.
constexpr qint64 kUiStepMs = 25;
constexpr int kWrapUpMs = 1000;

// What comes off the client goes to the file in large pieces: many small writes cost the file
// system far more than the copying they save.
class StagingBuffer {
public:
    explicit StagingBuffer(StagedFile& file)
        : m_file(file)
    {
        m_staged.reserve(kStageBytes);
    }
    bool append(const QByteArray& bytes)
    {
        if (m_staged.isEmpty() && bytes.size() >= kStageBytes) {
            return m_file.write(bytes);
        }
        m_staged.append(bytes);
        return m_staged.size() < kStageBytes || flush();
    }
    bool flush()
    {
        const bool ok = m_staged.isEmpty() || m_file.write(m_staged);
        m_staged.resize(0);
        return ok;
    }

private:
    static constexpr qsizetype kStageBytes = 256 * 1024;
    StagedFile& m_file;
    QByteArray m_staged;
};

// Holds the key of the running item for as long as the transfer runs.
class RunningItem {
public:
    RunningItem(QString& slot, const QString& key)
        : m_slot(slot)
        , m_previous(slot)
    {
        m_slot = key;
    }
    ~RunningItem() { m_slot = m_previous; }
    RunningItem(const RunningItem&) = delete;
    RunningItem& operator=(const RunningItem&) = delete;

private:
    QString& m_slot;
    QString m_previous;
};

} // namespace

QString Method1Transfer::statusFailedText(const QString& statusLine)
{
    // "HTTP/1.1 404 Not Found" -> "下载失败：404 Not Found"
    const qsizetype space = statusLine.indexOf(u' ');
    const QString status = space < 0 ? statusLine : statusLine.mid(space + 1).trimmed();
    return u"下载失败："_s + status;
}

QString Method1Transfer::stateText(int state, int responseCode, const QString& responseInfo)
{
    const QString response = QString::number(responseCode) + u':' + responseInfo;
    switch (state) {
    case 0:
        return u"0 无状态可报告。"_s;
    case 1:
        return u"1 正在查询所指定的主机的 IP 地址..."_s;
    case 2:
        return u"2 已成功地找到所指定的主机的 IP 地址。"_s;
    case 3:
        return u"3 正在与主机连接..."_s;
    case 4:
        return u"4 已与主机连接成功。"_s;
    case 5:
        return u"5 正在向主机发送请求..."_s;
    case 6:
        return u"6 发送请求已成功。"_s;
    case 7:
        return u"7 正在接收主机的响应..."_s;
    case 8:
        return u"8 已成功地接收到主机的响应。"_s;
    case 9:
        return u"9 正在解除与主机的连接..."_s;
    case 10:
        return u"10 已成功地与主机解除了连接。"_s;
    case 11:
        return u"11 与主机通讯时出现了错误:"_s + response;
    case 12:
        return u"12 该请求已经完成，并且所有数据均已接收到。"_s;
    default:
        return response;
    }
}

void Method1Transfer::applyProxySettings(Inet& inet, const SharedSettings& shared)
{
    if (shared.ProxyEnabled() == 1) {
        inet.setAccessType(Inet::kNamedProxy);
        bool ok = false;
        const int port = shared.ProxyPort().trimmed().toInt(&ok);
        if (ok) {
            inet.setRemotePort(port);
        }
        inet.setProxy(shared.ProxyAddress() + u':' + shared.ProxyPort());
    } else {
        inet.setAccessType(Inet::kSystemAccess);
        inet.setProxy(QString());
        inet.setRemotePort(80);
    }
}

Method1Transfer::Method1Transfer(DownloadList& list, Inet& inet, const SharedSettings& shared,
                                 Clock& clock, EventPump& pump, const ItemNamer& namer,
                                 TransferHost& host)
    : m_list(list)
    , m_inet(inet)
    , m_shared(shared)
    , m_clock(clock)
    , m_pump(pump)
    , m_namer(namer)
    , m_host(host)
{
    connect(&inet, &Inet::StateChanged, this, [this](int state) {
        m_host.setPanelText(3, stateText(state, m_inet.ResponseCode(), m_inet.ResponseInfo()));
    });
}

bool Method1Transfer::Inet下载当前文件(const QString& url, const QString& targetPath,
                                       const QString& key)
{
    Q_UNUSED(targetPath);
    DownloadList& list = m_list;
    if (m_inet.StillExecuting() || m_host.TransferBusy()) {
        list.setState(key, DownloadState::Waiting);
        list.setSizeNote(key, SizeNote::Requeued);
        return false;
    }
    m_host.setTransferBusy(true);
    const bool result = Inet下载文件(url, key, QString());
    m_host.setTransferBusy(false);
    return result;
}

void Method1Transfer::interrupt()
{
    if (isRunning()) {
        m_inet.Cancel();
    }
}

bool Method1Transfer::stopped(const QString& key) const
{
    return !m_host.TransferBusy() || !m_list.contains(key);
}

bool Method1Transfer::Inet下载文件(const QString& url, const QString& key, const QString& referer)
{
    DownloadList& list = m_list;
    Inet& inet = m_inet;
    EventPump& pump = m_pump;
    Clock& clock = m_clock;
    const SharedSettings& shared = m_shared;

    if (shared.ProxyEnabled() == 1) {
        inet.setAccessType(Inet::kNamedProxy);
        inet.setProxy(shared.ProxyAddress() + u':' + shared.ProxyPort());
    } else {
        inet.setAccessType(Inet::kSystemAccess);
    }
    inet.setStallLimit(kStallSeconds);

    m_host.setTransferBusy(true);
    const RunningItem running(m_runningKey, key);
    m_host.setPanelText(2, u"正在下载:"_s + list.item(key).text);

    const QString headers =
        u"Referer: "_s + (referer.isEmpty() ? SiteRoot(url) : referer) + u"\r\n"_s;
    // A body an earlier transfer of this URL left in the folder: only the rest is asked for.
    // (Not for the full text an article's page named: kept bodies belong to the row's own URL.)
    ResumePoint resume =
        m_following ? ResumePoint() : ResumePoint::find(list.item(key).folder, url);
    ResumePoint::Answer resumeAnswer = ResumePoint::Answer::StartOver;
    for (;;) {
        QString request = headers;
        for (const auto& [name, value] : resume.requestHeaders()) {
            request += QString::fromLatin1(name + ": " + value + "\r\n");
        }
        inet.Execute(url, u"GET"_s, QByteArray(), request);
        pump.pump();

        // Measured on the monotonic clock, so a request issued just before midnight still gets
        // its full minute.
        const double issued = clock.seconds();
        while (inet.StillExecuting() && clock.seconds() - issued <= kResponseWaitSeconds) {
            pump.wait(kWaitSliceMs);
        }
        if (stopped(key)) {
            return cancel(key);
        }
        if (inet.GetHeader().isEmpty()) {
            return fail(key, noAnswerText());
        }
        resumeAnswer =
            resume.judge(inet.facts().status, inet.GetHeader(u"Content-Range"_s).toLatin1(),
                         inet.GetHeader(u"Content-Encoding"_s).toLatin1());
        if (resumeAnswer != ResumePoint::Answer::AskAgain) {
            break;
        }
        qCDebug(lcTransfers) << "method 1 asks again without a range" << key;
        resume.drop();
        inet.Cancel();
    }
    const TransferVerdict answer = TransferVerdict::judgeAnswer(inet.facts());
    if (!answer.isComplete()) {
        if (answer.retryAfterSeconds() > 0) {
            m_host.backOff(url, answer.retryAfterSeconds());
        }
        return fail(key, answer.reason());
    }

    const qint64 length = ParseContentLength(inet.GetHeader(u"content-length"_s).toLatin1());
    QString contentType = inet.GetHeader(u"Content-Type"_s).trimmed();
    if (contentType.contains(u';')) {
        contentType = contentType.left(contentType.indexOf(u';')).trimmed();
    }
    const QString responseType = contentType.isEmpty() ? QString() : ContentTypeToExt(contentType);
    ContentDecoder decoder(inet.GetHeader(u"Content-Encoding"_s).toLatin1());
    if (decoder.status() == ContentDecoder::Status::Unsupported) {
        return fail(key, FailureText::unsupportedEncoding(decoder.unsupportedCoding()));
    }

    // A type that names a whole media type ("application/zip") is no extension; the body's
    // leading bytes name one instead.
    const QString itemType = list.item(key).type;
    const QString itemText = list.item(key).text;
    if (!responseType.isEmpty() && !responseType.contains(u'/')) {
        list.setType(key, responseType);
    }
    if (length < 0) {
        list.setSizeNote(key, SizeNote::Unknown);
    }
    const SavePath target = m_namer.targetFor(key);
    list.setText(key, target.finalName);

    StagedFile file(target.path, url);
    Outcome outcome = Outcome::Failed;
    m_failure.clear();
    m_keepPartial = false;
    const bool continuing = resumeAnswer == ResumePoint::Answer::Continue;
    const bool opened = continuing ? file.openToContinue(resume.path()) : file.open();
    if (opened && !continuing && resume.path() != file.path()) {
        resume.drop(); // the whole body came: what an earlier transfer kept is of no use
    }
    const qint64 offset = continuing ? file.size() : 0;
    if (length >= 0) {
        list.setProgress(key, offset + length, std::nullopt);
    }
    if (!opened) {
        m_failure = cannotCreateText();
    } else {
        if (decoder.isIdentity() && !m_following) {
            const QByteArray version =
                ResumePoint::versionOf(inet.GetHeader(u"ETag"_s).toLatin1(),
                                       inet.GetHeader(u"Last-Modified"_s).toLatin1());
            m_keepPartial = !version.isEmpty()
                && StagedFile::writeNote(file.path(), ResumePoint::note(url, version));
        }
        outcome = readBody(key, file, offset, length, decoder);
        if (outcome == Outcome::Completed) {
            outcome = store(key, file, target, itemType, responseType);
        }
        if (outcome == Outcome::Completed && !decoder.isIdentity()) {
            // A decoded body is longer than what came over the wire: the row shows the file.
            const qint64 stored = list.item(key).storedStamp.size;
            list.setProgress(key, stored, stored);
        }
    }
    if (outcome == Outcome::Follow) {
        // The row stays the document it was, under the name it had.
        list.setType(key, itemType);
        list.setText(key, itemText);
        return followArticleLink(key, inet.answerUrl());
    }
    if (outcome != Outcome::Completed && m_keepPartial) {
        file.keep(); // the next transfer of this row goes on from it
    }
    if (outcome == Outcome::Cancelled) {
        return cancel(key);
    }
    if (outcome == Outcome::Failed) {
        return fail(key, m_failure);
    }
    list.setState(key, DownloadState::Completed);
    qCInfo(lcTransfers) << "method 1 completed" << key << "as" << list.item(key).storedPath;
    return finish(key, true);
}

Method1Transfer::Outcome Method1Transfer::readBody(const QString& key, StagedFile& file,
                                                   qint64 offset, qint64 length,
                                                   ContentDecoder& decoder)
{
    DownloadList& list = m_list;
    Inet& inet = m_inet;
    EventPump& pump = m_pump;

    pump.pump();
    if (stopped(key)) {
        return Outcome::Cancelled;
    }

    StagingBuffer staged(file);
    qint64 received = 0;
    // A body that ends early leaves what came in the file, for the next transfer to go on from.
    const auto keepWhatCame = [&](Outcome outcome) {
        if (m_keepPartial && !staged.flush()) {
            m_keepPartial = false;
        }
        return outcome;
    };
    const std::optional<qint64> size =
        length >= 0 ? std::optional<qint64>(offset + length) : std::nullopt;
    const auto showProgress = [&] { list.setProgress(key, size, offset + received); };
    QElapsedTimer cadence;
    cadence.start();
    for (;;) {
        // Progress is shown and the window served whenever the client has nothing buffered
        // (the read is about to wait for the network anyway) and otherwise at a steady pace.
        if (inet.bytesBuffered() == 0 || cadence.elapsed() >= kUiStepMs) {
            showProgress();
            pump.pump();
            cadence.restart();
            if (stopped(key)) {
                return keepWhatCame(Outcome::Cancelled);
            }
        }
        const QByteArray chunk = inet.GetChunk(Inet::kChunkSize);
        if (!chunk.isEmpty()) {
            received += chunk.size();
            QByteArray decoded;
            if (!decoder.feed(chunk, decoded)) {
                m_failure = FailureText::undecodable();
                return Outcome::Failed;
            }
            if (!staged.append(decoded)) {
                m_failure = writeFailedText();
                m_keepPartial = false;
                return Outcome::Failed;
            }
        }
        if (length >= 0 && received >= length) {
            showProgress();
            // The whole body is here: give the client a moment to wrap the request up, so
            // that its last state is the one shown.
            const QDeadlineTimer grace(kWrapUpMs);
            while (!inet.requestEnded() && !grace.hasExpired()) {
                pump.wait(kWaitSliceMs);
            }
            break;
        }
        if (stopped(key) && !inet.stalled()) {
            return keepWhatCame(Outcome::Cancelled);
        }
        if (chunk.isEmpty()) {
            break; // the request ended: whether the body is whole is the verdict's to say
        }
    }

    TransferFacts facts = inet.facts();
    facts.received = received;
    const TransferVerdict verdict = TransferVerdict::judge(facts);
    if (!verdict.isComplete()) {
        showProgress();
        m_failure = verdict.reason();
        return keepWhatCame(Outcome::Failed);
    }
    if (length < 0) {
        // Without a length the body is counted in 16-bit units: an odd last byte does not
        // count, and a one-byte body is empty.
        const qint64 shown = (offset + received) / 2 * 2;
        list.setProgress(key, shown, shown);
        if (shown <= 0) {
            m_failure = FailureText::emptyBody();
            return Outcome::Failed;
        }
    } else {
        showProgress();
    }
    QByteArray rest;
    if (!decoder.finish(rest)) {
        m_failure = decoder.status() == ContentDecoder::Status::Truncated
            ? incompleteText()
            : FailureText::undecodable();
        return Outcome::Failed;
    }
    if (!staged.append(rest) || !staged.flush() || !file.sync()) {
        m_failure = writeFailedText();
        m_keepPartial = false;
        return Outcome::Failed;
    }
    return Outcome::Completed;
}

Method1Transfer::Outcome Method1Transfer::store(const QString& key, StagedFile& file,
                                                const SavePath& target, const QString& itemType,
                                                const QString& responseType)
{
    DownloadList& list = m_list;
    const BodySample sample = BodySample::read(file.path());
    const BodyVerdict body = JudgeBody(sample, itemType, responseType);
    m_keepPartial = false; // checked whole: kept no longer, whatever comes of it
    if (!body.accepted) {
        m_failure = body.reason;
        return Outcome::Failed;
    }
    if (!m_following && IsDocumentType(itemType) && IsWebPageType(body.type)) {
        m_followLink = ArticlePdfLink(sample.head, m_inet.answerUrl());
        if (!m_followLink.isEmpty()) {
            return Outcome::Follow;
        }
    }
    const DownloadItem item = list.item(key);
    const auto replace =
        target.replaces ? StagedFile::Replace::Anything : StagedFile::Replace::Nothing;
    const PlacedBody placed =
        PlaceBody(file, item.folder, target.finalName, item.type, body.type, replace);
    if (placed.path.isEmpty()) {
        m_failure = placed.failure;
        return Outcome::Failed;
    }
    if (placed.path != target.path) {
        // The body went under its own type's extension: the row names the stored file, spelt
        // as the file is, so opening, re-queueing and checking it find it.
        const QString fileName = FileNameFromPath(placed.path, false);
        list.setType(key, body.type);
        list.setText(key, fileName.left(fileName.size() - body.type.size() - 1));
    }
    RecordStoredFile(list, key, placed.path);
    return Outcome::Completed;
}

QString Method1Transfer::noAnswerText() const
{
    // Still under way after the wait (following redirects, say): no answer came in time.
    const Inet& inet = m_inet;
    if (!inet.requestEnded()) {
        return noResponseText();
    }
    const TransferVerdict verdict = TransferVerdict::judge(inet.facts());
    return verdict.isComplete() ? noResponseText() : verdict.reason();
}

bool Method1Transfer::fail(const QString& key, const QString& reason)
{
    qCInfo(lcTransfers) << "method 1 failed" << key << reason;
    m_list.fail(key, reason);
    return finish(key, false);
}

bool Method1Transfer::followArticleLink(const QString& key, const QString& pageUrl)
{
    const QString link = std::exchange(m_followLink, QString());
    qCInfo(lcTransfers) << "method 1: article page" << pageUrl << "names its full text" << link;
    m_inet.Cancel();
    m_list.clearProgress(key);
    m_list.setSizeNote(key, SizeNote::FollowingLink);
    m_following = true;
    const bool completed = Inet下载文件(link, key, pageUrl);
    m_following = false;
    return completed;
}

bool Method1Transfer::finish(const QString& key, bool completed)
{
    DownloadList& list = m_list;
    if (!completed) {
        list.setState(key, DownloadState::Failed);
    }
    m_inet.Cancel();
    m_host.setPanelText(2, u"完成下载:"_s + list.item(key).text);
    m_host.markTransferDone();
    return completed;
}

bool Method1Transfer::cancel(const QString& key)
{
    m_inet.Cancel();
    m_pump.pump();
    m_list.fail(key, cancelledText());
    return false;
}
