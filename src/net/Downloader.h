#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include "net/ResumePoint.h"

#include <memory>

class BodyWriter;
class Clock;
class QNetworkAccessManager;
class QNetworkReply;

// scheme://host/ of a URL ("http://" put in front when it names no scheme).
QString UrlBase(const QString& url);

// The download component: fetches one URL into one file in the background and reports
// progress, failure and completion by its events. One instance serves exactly one download.
//
// The read runs on the network access handed in (the program's one, whose cookies are the
// embedded browser's) and bypasses the local cache. Its body streams into a hidden file beside
// the target, written (and, when the server coded it, decoded) on a thread of its own so a slow
// disk never holds up the window; memory stays flat whatever the size, with or without an
// announced length. The target itself exists from the first moment (two bytes 01 00, never
// written through a link), so that naming decisions made while the download runs see it.
//
// A body that breaks off, is stopped or is cut by a crash stays in its hidden file when the
// answer named the document's version; the next download of the same URL into the same folder
// asks only for the rest (see ResumePoint) and appends it, or starts over when the server sends
// the whole body.
//
// A download completes only when the answer's status is 2xx, its body is whole (its announced
// length reached, or its chunked end), and its bytes are what the body check accepts (a
// document under a document extension, a web page as a web page). The body then takes the
// target's name, or, when it turned out to be of another type, that type's extension at a free
// name. Whatever ends a download otherwise (a failure, CancelAsyncRead, destroying the
// instance) removes the hidden file and the placeholder, and leaves a file that stood under the
// name before exactly as it was. Destroying an instance, also from inside one of its own
// events, ends it at once: no event arrives afterwards.
class Downloader final : public QObject {
    Q_OBJECT
public:
    Downloader(QNetworkAccessManager& network, Clock& clock, QObject* parent = nullptr);
    ~Downloader() override;

    // Starts the download of Url into the file SaveFile and returns at once. The file exists
    // on return. Type: the item's type, the extension SaveFile was named with (taken from
    // SaveFile when not given). Only the first call of an instance starts anything.
    void BeginDownload(const QString& Url, const QString& SaveFile,
                       const QString& Type = QString());
    // Ends the download without an event and cleans up its files; returns false.
    bool CancelAsyncRead();

    QString url() const { return m_url; }
    // The address read last: url(), or the full text its article page named.
    QString readUrl() const { return m_readUrl; }
    QString saveFile() const { return m_path; }
    // True from BeginDownload until an event has ended the download or it was cancelled.
    bool isRunning() const { return m_started && !m_ended; }
    // After DownloadError: why, in the words the download list shows.
    QString failureReason() const { return m_failure; }
    // Clock reading of the download's last sign of life: its start, the answer, body data.
    double lastActivity() const { return m_lastActivity; }
    // Whether the server has answered (its final answer's headers are there).
    bool hasAnswer() const { return m_answered; }
    // After DownloadError for a 429 or 503 that asked to wait: how many seconds; 0 otherwise.
    int backOffSeconds() const { return m_backOff; }

signals:
    // Data arrived: BytesRead of BytesMax, the announced length (0 while no length was
    // announced). A body without a length ends with one report of (n, n), n being its length
    // rounded down to an even number.
    void DownloadProgress(qint64 BytesRead, qint64 BytesMax, const QString& SaveFile);
    // failureReason() says why.
    void DownloadError(const QString& SaveFile);
    // The answer was an article page that names its full text elsewhere: the download goes on
    // with that address (Url), once, into the same file.
    void FollowingLink(const QString& Url, const QString& SaveFile);
    // The file at SaveFile holds the whole body of FileSize bytes. SaveFile is the target, or
    // the name the body took under its own type's extension.
    void DownloadComplete(qint64 FileSize, const QString& SaveFile);

private:
    void createPlaceholder();
    void startRead();
    void onMetaData();
    void pumpBody();
    // A refused answer's body is read to its end and dropped, so the connection it came on
    // stays usable for the next request; a long one is cut off.
    void drainRefused();
    void onFinished();
    void endRead();
    void onWriterDone(bool ok);
    void placeBody();
    // A document that came as its article page: the read starts again at the page's own
    // link to the full text. False when the page names none or one was followed already.
    bool followArticleLink(const QByteArray& head);
    void dropReply();
    void touch();
    // Emits DownloadProgress at a pace a list can follow: the first, the last (final) and at
    // most one report per step in between. False when the instance is gone afterwards.
    bool reportProgress(qint64 read, qint64 max, bool final);
    void failNow(const QString& reason);
    void cleanUp();
    // The answer to a request for the rest of a kept body: false when the request goes out
    // again without a range.
    bool takeResumeAnswer(int status);
    // Notes the answer's version beside the hidden file, so that a cut body can be continued.
    void noteVersion();

    QNetworkAccessManager& m_network;
    Clock& m_clock;

    QString m_url;
    QString m_readUrl; // what is read: the URL, or the full text its page named
    QString m_pageUrl; // where the last answer came from, redirects followed
    bool m_followed = false;
    QString m_path;
    QString m_type;
    QString m_responseType;
    QString m_failure;
    QString m_refusal; // why the answer is refused; the transfer fails once its body is read
    qint64 m_drained = 0;
    int m_backOff = 0;
    bool m_started = false;
    bool m_ended = false;
    bool m_completed = false;
    bool m_existedBefore = false;
    bool m_createdPlaceholder = false;
    bool m_answered = false;
    bool m_decoded = false; // the body came with a content coding
    bool m_askedAgain = false; // the request went out a second time after a close unanswered
    ResumePoint m_resume; // the kept body this download goes on from, if any
    qint64 m_offset = 0; // the bytes of the body that were there before this answer
    bool m_keepPartial = false; // a cut body stays for a later download to continue
    double m_lastActivity = 0.0;

    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<BodyWriter> m_writer;
    bool m_replyFinished = false;
    qint64 m_total = -1; // the announced length; -1 while none is known
    qint64 m_received = 0;
    qint64 m_lastReported = -1;
    qint64 m_lastMax = -1;
    QElapsedTimer m_sinceReport;
};
