#pragma once

#include "download/DownloadScheduler.h"

#include <QObject>
#include <QString>

#include <array>

class Clock;
class Downloader;
class QNetworkAccessManager;
class TransferHost;

// Transfer method 2: up to six items at once, one per slot, each through its own download
// component (Downloader1(k) exists exactly while slot k is busy). The scheduler's ticks start
// the items they pick in the free slots, fail the slots that have received nothing for two
// minutes, and release them all on stop; the components' events turn into changes of the rows the
// slots serve, which they find by key, so rows moved or removed meanwhile are never written into by
// mistake.
//
// The component completes only a body that is whole and passes the body check, so a row that
// completes names a usable file (under its own type's extension when it turned out to be a web
// page or another format); a row that fails says why.
//
// Hand it to the scheduler (its host) with setMethod2(); it must outlive the scheduler's ticks.
class Method2Slots final : public QObject, public Method2Transfers {
    Q_OBJECT
public:
    // Slots 1 to kMaxThreads serve downloads; like the scheduler's slot items, the arrays
    // hold indices 0 to 11, and index 0 never downloads.
    static constexpr int kMaxThreads = 6;
    // A busy slot that has received nothing for this long has failed.
    static constexpr double kStallSeconds = 120.0;

    // host: the scheduler, with the busy flag and the last-done time.
    Method2Slots(DownloadList& list, QNetworkAccessManager& network, Clock& clock,
                 TransferHost& host, QObject* parent = nullptr);
    ~Method2Slots() override;

    // --- The scheduler's seam --------------------------------------------------------------
    bool slotBusy(int slot) const override;
    void runWatchdog() override;
    bool anySlotBusy(int threadCount) const override;
    int busySlotCount() const override;
    void releaseAllSlots() override;
    bool holdsPath(const QString& path) const override;

    // Starts slot k (1 to 6) on the item with that key: creates the slot's component, marks
    // the row downloading with empty progress columns and begins the download of url into
    // path (the final path the naming chose).
    void 多线程下载(int slot, const QString& key, const QString& url, const QString& path) override;

    // The component of slot k (Downloader1(k)), or nullptr while the slot is free.
    Downloader* downloader(int slot) const;
    // Monotonic clock reading at which slot k started.
    double slotStart(int slot) const;

private:
    void onProgress(int slot, qint64 bytesRead, qint64 bytesMax);
    void onError(int slot);
    void onComplete(int slot, const QString& saveFile);
    void destroy(int slot);
    QString rowOf(int slot) const;

    DownloadList& m_list;
    QNetworkAccessManager& m_network;
    Clock& m_clock;
    TransferHost& m_host;
    std::array<Downloader*, DownloadScheduler::kSlotCount> m_downloaders{};
    std::array<double, DownloadScheduler::kSlotCount> m_slotStart{};
    // The key of the row each busy slot serves, as it was when the slot started. The
    // scheduler's slot item 1 is also method 1's, which a method switch lets start while
    // slot 1 still runs.
    std::array<QString, DownloadScheduler::kSlotCount> m_rows;
    // The target path of each busy slot.
    std::array<QString, DownloadScheduler::kSlotCount> m_paths;
};
