#pragma once

#include <QString>

#include "app/fCover.h"
#include "cache/CacheListings.h"

#include <QString>

#include <functional>
#include <memory>

class CacheStore;
class DownloadSession;
class QNetworkAccessManager;
struct UiServices;

// What the program's windows are built on besides the services: the browser cache the cache
// viewer lists, where the cache folders are, and the database that keeps the download list
// (empty: the list is never kept).
struct ProgramWindowParts {
    CacheStore& cacheStore;
    CacheLocations cacheLocations;
    QString listDatabase;
};

// The program's windows and the state they share, composed in one place: every main window
// registered in the window directory of ui (the launcher "fCover", the search window
// "fWebSearch", the download window "fFileDownload" and the cache viewer "fIEcache"), each
// created on first use, and the one download session the search window hands its articles to
// and the download window shows. The rules of the windows' lifetimes live here too: a hand-off
// brings the download window forward (creating it when needed), and the launcher comes back
// when the search window or the download window closes while the other is not loaded. The
// program and the end-to-end tests wire their windows here.
class ProgramWindows final {
public:
    // endProgram runs when the launcher ends the program.
    ProgramWindows(UiServices& ui, const ProgramWindowParts& parts, StartupSteps steps,
                   std::function<void()> endProgram);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // The desktop notice of a finished download list.
    static QString finishedSummary();
    static QString finishedBody(int completed, int failed);

    // The launcher, made now, not yet loaded.
    fCover* launcher() const { return m_launcher; }
    DownloadSession& downloads() { return *m_downloads; }

private:
    void showLauncherUnlessLoaded(const QString& otherWindow);

    UiServices& m_ui;
    // The transfers' network access when ui names none.
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    std::unique_ptr<DownloadSession> m_downloads;
    fCover* m_launcher = nullptr;
};
