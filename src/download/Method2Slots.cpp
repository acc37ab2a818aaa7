/*
 * Runs method 2's slots. 多线程下载 claims a free slot, records the row key, target path and start
 * time, and creates a Downloader whose signals are bound to that slot number. Progress,
 * link-following, error and completion events then write into the row found through the stored
 * key. An error, a completion or the watchdog's two-minute silence check frees the slot through
 * destroy and tells the host the transfer ended. The arrays are indexed by slot number, so these
 * methods leave index 0 unused.
 */
#include "download/Method2Slots.h"

#include "download/DownloadList.h"
#include "download/DownloadNaming.h"
#include "download/TransferHost.h"
#include "files/FileNames.h"
#include "files/StagedFile.h"
#include "net/Downloader.h"
#include "net/TransferVerdict.h"
#include "platform/Clock.h"
#include "platform/Logging.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Valid slots are 1 to kMaxThreads; through this test, slot 0 or 7 reads as free, with an empty
// row and a start of 0.
bool isSlot(int slot) { return slot >= 1 && slot <= Method2Slots::kMaxThreads; }

} // namespace

Method2Slots::Method2Slots(DownloadList& list, QNetworkAccessManager& network, Clock& clock,
                           TransferHost& host, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_network(network)
    , m_clock(clock)
    , m_host(host)
{
}

Method2Slots::~Method2Slots()
{
    // Each busy slot is disconnected before its component is deleted, so no slot event reaches the
    // object while it is being destroyed.
    for (int slot = 1; slot <= kMaxThreads; ++slot) {
        destroy(slot);
    }
}

Downloader* Method2Slots::downloader(int slot) const
{
    return isSlot(slot) ? m_downloaders[static_cast<size_t>(slot)] : nullptr;
}

double Method2Slots::slotStart(int slot) const
{
    return isSlot(slot) ? m_slotStart[static_cast<size_t>(slot)] : 0.0;
}

bool Method2Slots::slotBusy(int slot) const { return downloader(slot) != nullptr; }

void Method2Slots::多线程下载(int slot, const QString& key, const QString& url, const QString& path)
{
    // A slot number out of range, or a slot already busy, is ignored without any change to the row
    // or the host.
    if (!isSlot(slot) || downloader(slot)) {
        return;
    }
    auto* instance = new Downloader(m_network, m_clock, this);
    instance->setObjectName(u"Downloader1"_s);
    // The stored pointer is what marks the slot busy for slotBusy, the watchdog, busySlotCount and
    // holdsPath.
    m_downloaders[static_cast<size_t>(slot)] = instance;
    connect(instance, &Downloader::DownloadProgress, this,
            [this, slot](qint64 bytesRead, qint64 bytesMax, const QString&) {
                onProgress(slot, bytesRead, bytesMax);
            });
    connect(instance, &Downloader::FollowingLink, this,
            [this, slot](const QString&, const QString&) {
                const QString row = rowOf(slot);
                m_list.clearProgress(row);
                m_list.setSizeNote(row, SizeNote::FollowingLink);
            });
    connect(instance, &Downloader::DownloadError, this,
            [this, slot](const QString&) { onError(slot); });
    connect(instance, &Downloader::DownloadComplete, this,
            [this, slot](qint64, const QString& saveFile) { onComplete(slot, saveFile); });

    m_host.setTransferBusy(true);
    // The key, not a row index, is kept, so later events reach the right row even after other rows
    // move.
    m_rows[static_cast<size_t>(slot)] = key;
    m_paths[static_cast<size_t>(slot)] = path;
    DownloadList& list = m_list;
    list.setState(key, DownloadState::Downloading);
    list.clearProgress(key);
    m_slotStart[static_cast<size_t>(slot)] = m_clock.seconds();
    instance->BeginDownload(url, path, list.item(key).type);
}

void Method2Slots::onProgress(int slot, qint64 bytesRead, qint64 bytesMax)
{
    // Reports with a negative total, or with a total smaller than the bytes read (5000 read of
    // 4096, say), are dropped; a total of 0 means no length was announced.
    if (slot == 0 || bytesMax < 0 || (bytesMax > 0 && bytesMax < bytesRead)) {
        return;
    }
    DownloadList& list = m_list;
    const QString key = rowOf(slot);
    if (bytesMax == 0) {
        // No length announced: what arrived shows while the size reads "未知".
        list.setSizeNote(key, SizeNote::Unknown);
        list.setProgress(key, std::nullopt, bytesRead);
        return;
    }
    list.setProgress(key, bytesMax, bytesRead);
}

void Method2Slots::onError(int slot)
{
    if (slot == 0) {
        return;
    }
    const Downloader* instance = downloader(slot);
    qCInfo(lcTransfers) << "slot" << slot << "failed" << rowOf(slot)
                        << (instance ? instance->failureReason() : QString());
    // A positive back-off from the component is passed to the host with the address it read,
    // before the row fails and the slot is freed.
    if (instance && instance->backOffSeconds() > 0) {
        m_host.backOff(instance->readUrl(), instance->backOffSeconds());
    }
    m_list.fail(rowOf(slot), instance ? instance->failureReason() : QString());
    destroy(slot);
    m_host.transferEnded();
}

void Method2Slots::onComplete(int slot, const QString& saveFile)
{
    if (slot != 0) {
        DownloadList& list = m_list;
        const QString key = rowOf(slot);
        const QString planned = m_paths[static_cast<size_t>(slot)];
        // Example: planned .../x.pdf but saved as .../x.html gives type html and text x; a saved
        // name with no dot gives an empty type and the whole name as text.
        if (saveFile != planned && list.contains(key)) {
            // The body turned out to be of another type and took that type's extension.
            const QString fileName = FileNameFromPath(saveFile, false);
            const qsizetype dot = fileName.lastIndexOf(u'.');
            list.setType(key, dot < 0 ? QString() : fileName.mid(dot + 1));
            list.setText(key, dot < 0 ? fileName : fileName.left(dot));
        }
        qCInfo(lcTransfers) << "slot" << slot << "completed" << key << "as" << saveFile;
        if (list.contains(key)) {
            RecordStoredFile(list, key, saveFile);
        }
        list.setState(key, DownloadState::Completed);
        destroy(slot);
    }
    // The host records the finish time and the end of the transfer even when the slot number is 0.
    m_host.markTransferDone();
    m_host.transferEnded();
}

void Method2Slots::runWatchdog()
{
    // Every busy slot is watched, also those above a thread count lowered meanwhile: a slot
    // left out would keep its row downloading for good.
    const double now = m_clock.seconds();
    DownloadList& list = m_list;
    for (int slot = 1; slot <= kMaxThreads; ++slot) {
        const Downloader* instance = downloader(slot);
        // Silence counts, not the lack of a size: a body without a length that keeps
        // arriving is never stopped, one that stops arriving is.
        if (!instance || std::abs(now - instance->lastActivity()) < kStallSeconds) {
            continue;
        }
        const QString key = rowOf(slot);
        // A component that has received an answer fails as stalled; one that never got an answer
        // fails as without response.
        const QString reason =
            instance->hasAnswer() ? FailureText::stalled() : FailureText::noResponse();
        qCInfo(lcTransfers) << "slot" << slot << "silent for two minutes" << key;
        // The slot is freed before the row fails, so whatever the failure or transferEnded sets
        // off sees the slot free.
        destroy(slot);
        list.fail(key, reason);
        m_host.transferEnded();
    }
}

bool Method2Slots::anySlotBusy(int threadCount) const
{
    // Only slots up to the given thread count, capped at six, count here, unlike busySlotCount,
    // which counts all six.
    for (int slot = 1; slot <= qMin(threadCount, kMaxThreads); ++slot) {
        if (downloader(slot)) {
            return true;
        }
    }
    return false;
}

int Method2Slots::busySlotCount() const
{
    int busy = 0;
    for (int slot = 1; slot <= kMaxThreads; ++slot) {
        busy += downloader(slot) ? 1 : 0;
    }
    return busy;
}

void Method2Slots::releaseAllSlots()
{
    for (int slot = 1; slot <= kMaxThreads; ++slot) {
        destroy(slot);
    }
}

bool Method2Slots::holdsPath(const QString& path) const
{
    for (int slot = 1; slot <= kMaxThreads; ++slot) {
        // A path counts only while its slot is busy; the path left behind by a freed slot is
        // ignored.
        if (downloader(slot) && m_paths[static_cast<size_t>(slot)] == path) {
            return true;
        }
    }
    return false;
}

QString Method2Slots::rowOf(int slot) const
{
    return isSlot(slot) ? m_rows[static_cast<size_t>(slot)] : QString();
}

void Method2Slots::destroy(int slot)
{
    Downloader* instance = downloader(slot);
    if (!instance) {
        return;
    }
    // The slot is free before the instance goes, so whatever its end sets off sees it free.
    m_downloaders[static_cast<size_t>(slot)] = nullptr;
    disconnect(instance, nullptr, this, nullptr);
    delete instance; // ends its transfer and removes its unfinished files; no event follows
}
