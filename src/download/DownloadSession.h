#pragma once

#include "download/DownloadList.h"

#include <QObject>

#include <memory>

class DownloadListCommands;
class DownloadScheduler;
class Inet;
class Method2Slots;
class QNetworkAccessManager;
class WebPageDownloads;
struct AppServices;

// The download manager's state for the whole run, created once by the program: the download
// list, the HTTP client of method 1, the scheduler with both transfer methods, the commands on
// the list, and the watch for downloads that ended as web pages. The download window binds its
// widgets and timers to it and owns none of it; the analysis hands its rows to it.
//
// The list lives as long as the download window: begin() when the window loads (rows handed
// over just before stay), end() when it unloads (every transfer stops, the list empties).
class DownloadSession final : public QObject {
    Q_OBJECT
public:
    // network: the transfers' network access, whose cookies are the embedded browser's.
    DownloadSession(AppServices& app, QNetworkAccessManager& network, QObject* parent = nullptr);
    ~DownloadSession() override;

    DownloadList& list() { return m_list; }
    Inet& inet() { return *m_inet; }
    DownloadScheduler& scheduler() { return *m_scheduler; }
    Method2Slots& parallelSlots() { return *m_method2; }
    DownloadListCommands& commands() { return *m_commands; }
    WebPageDownloads& webPages() { return *m_webPages; }

    // The download window loads: the window's settings are read, the scheduler starts afresh
    // from them, and the HTTP client takes the proxy.
    void begin();
    // The download window unloads: the scheduler stops, every transfer ends, the list empties.
    void end();
    // Rows were handed over: the download window is to come forward (handedOff()).
    void announceHandOff();

signals:
    void handedOff();

private:
    AppServices& m_app;
    DownloadList m_list;
    std::unique_ptr<Inet> m_inet;
    std::unique_ptr<DownloadScheduler> m_scheduler;
    // Goes before the scheduler it serves.
    std::unique_ptr<Method2Slots> m_method2;
    std::unique_ptr<DownloadListCommands> m_commands;
    std::unique_ptr<WebPageDownloads> m_webPages;
};
