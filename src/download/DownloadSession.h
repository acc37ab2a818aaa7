#pragma once

#include "download/DownloadList.h"

#include <QObject>

#include <memory>

class DownloadListCommands;
class DownloadListStore;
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
// While the setting "记住下载列表" is on, the list is also kept in a database: begin() shows
// the saved rows again, and every change is saved as it happens.
class DownloadSession final : public QObject {
    Q_OBJECT
public:
    // network: the transfers' network access, whose cookies are the embedded browser's;
    // listDatabase: where the list is kept (empty: nowhere, whatever the setting says).
    DownloadSession(AppServices& app, QNetworkAccessManager& network,
                    QString listDatabase = QString(), QObject* parent = nullptr);
    ~DownloadSession() override;

    DownloadList& list() { return m_list; }
    Inet& inet() { return *m_inet; }
    DownloadScheduler& scheduler() { return *m_scheduler; }
    Method2Slots& parallelSlots() { return *m_method2; }
    DownloadListCommands& commands() { return *m_commands; }
    WebPageDownloads& webPages() { return *m_webPages; }
    // The database that follows the list, while there is one.
    DownloadListStore* listStore() { return m_store.get(); }

    // The download window loads: the window's settings are read, the scheduler starts afresh
    // from them, the HTTP client takes the proxy, and the saved list comes back.
    void begin();
    // The download window unloads: the scheduler stops, every transfer ends, the list is
    // saved as it ends and empties.
    void end();
    // Rows were handed over: the download window is to come forward (handedOff()).
    void announceHandOff();

signals:
    void handedOff();

private:
    // Opens the database and gives the rows saved in it; nothing (after telling the user)
    // when there can be none.
    std::unique_ptr<DownloadListStore> openStore(QList<DownloadItem>* savedRows);
    void restoreList();
    void rememberingChanged();

    AppServices& m_app;
    QString m_listDatabase;
    bool m_begun = false;
    DownloadList m_list;
    std::unique_ptr<Inet> m_inet;
    std::unique_ptr<DownloadScheduler> m_scheduler;
    // Goes before the scheduler it serves.
    std::unique_ptr<Method2Slots> m_method2;
    std::unique_ptr<DownloadListCommands> m_commands;
    std::unique_ptr<WebPageDownloads> m_webPages;
    // Goes before the list it follows.
    std::unique_ptr<DownloadListStore> m_store;
};
