#pragma once

#include "net/TransferVerdict.h"

#include <QObject>
#include <QString>

class Clock;
class ContentDecoder;
class DownloadList;
class EventPump;
class Inet;
class ItemNamer;
class SharedSettings;
class StagedFile;
class TransferHost;
struct SavePath;

// Transfer method 1: one item at a time through the window's HTTP client, with a Referer
// header and the configured proxy, read in 2048-byte chunks (and decoded, when the server
// coded the body) into a hidden file beside the target. The file takes its name only when the
// answer was a 2xx whose body is whole and passes the body check; otherwise nothing under the
// name changes. Every started item ends completed or failed; a failure writes its reason into
// the size column, and a body that stops arriving for two minutes fails as stalled.
class Method1Transfer final : public QObject {
    Q_OBJECT
public:
    // Texts of the size column besides numbers.
    static QString cancelledText() { return FailureText::cancelled(); }
    static QString noResponseText() { return FailureText::noResponse(); }
    static QString connectFailedText() { return FailureText::connectFailed(); }
    static QString cannotCreateText() { return FailureText::cannotCreate(); }
    static QString writeFailedText() { return FailureText::writeFailed(); }
    static QString incompleteText() { return FailureText::incomplete(); }
    static QString tooManyRedirectsText() { return FailureText::tooManyRedirects(); }
    // "下载失败：" & the status code and reason of a response that is not "200 OK".
    static QString statusFailedText(const QString& statusLine);
    // How long a body may stop arriving before the transfer fails as stalled.
    static constexpr double kStallSeconds = 120.0;

    // The panel text for a state of the HTTP client.
    static QString stateText(int state, int responseCode, const QString& responseInfo);

    // The client's settings when the download window loads: the named proxy, with the proxy's
    // port as remote port, when the proxy is on (a port that is not a number leaves the remote
    // port as it was); the system's settings, no proxy and port 80 otherwise. Each transfer
    // applies the current proxy values again.
    static void applyProxySettings(Inet& inet, const SharedSettings& shared);

    // host: the scheduler, with the busy flag, the last-done time and the status panels;
    // namer: the naming the scheduler applies, used again once the answer names a type.
    Method1Transfer(DownloadList& list, Inet& inet, const SharedSettings& shared, Clock& clock,
                    EventPump& pump, const ItemNamer& namer, TransferHost& host);

    // The entry the scheduler calls for the item it has just started. While the client or
    // the busy flag is taken, the item goes back to waiting with "等待重新下载". targetPath
    // is not used: the transfer works the path out again from the item.
    bool Inet下载当前文件(const QString& url, const QString& targetPath, const QString& key);
    // The transfer itself; true when the item ended completed. An empty referer sends the
    // URL's site root.
    bool Inet下载文件(const QString& url, const QString& key, const QString& referer);

    bool isRunning() const { return !m_runningKey.isEmpty(); }
    // The key of the item being transferred, or empty.
    QString runningKey() const { return m_runningKey; }
    // The busy flag fell while a transfer runs: end its request, so that a read waiting for
    // a silent server returns and the transfer cancels itself.
    void interrupt();

private:
    // Follow: the body is the article's page, naming its full text at m_followLink.
    enum class Outcome { Completed, Failed, Cancelled, Follow };

    bool stopped(const QString& key) const;
    // offset: the bytes of the body kept from an earlier transfer; length: the announced length
    // of this answer's part (-1: none).
    Outcome readBody(const QString& key, StagedFile& file, qint64 offset, qint64 length,
                     ContentDecoder& decoder);
    Outcome store(const QString& key, StagedFile& file, const SavePath& target,
                  const QString& itemType, const QString& responseType);
    bool fail(const QString& key, const QString& reason);
    // The transfer again, from the full text the article's page named: the same row, name and
    // folder, asked for once.
    bool followArticleLink(const QString& key, const QString& pageUrl);
    bool cancel(const QString& key);
    bool finish(const QString& key, bool completed);
    QString noAnswerText() const;

    DownloadList& m_list;
    Inet& m_inet;
    const SharedSettings& m_shared;
    Clock& m_clock;
    EventPump& m_pump;
    const ItemNamer& m_namer;
    TransferHost& m_host;
    QString m_runningKey;
    QString m_failure;
    bool m_keepPartial = false; // what reached the hidden file stays for the next transfer
    QString m_followLink; // after Outcome::Follow: the full text's address
    bool m_following = false; // the transfer reads what an article's page named
};
