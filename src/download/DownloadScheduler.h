#pragma once

#include "download/DownloadList.h"
#include "download/DownloadNaming.h"
#include "download/Method1Transfer.h"
#include "download/TransferHost.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <optional>

class Clock;
class EventPump;
class Inet;
class Prompter;
class SharedSettings;

// The part of the scheduler that transfer method 2 fills in: slots that download several
// items at once. The scheduler picks and names the items and starts them in the free slots
// from its ticks, and ends them from StopDownload.
class Method2Transfers {
public:
    virtual ~Method2Transfers() = default;
    // Whether slot k (1 to 6) is busy.
    virtual bool slotBusy(int slot) const = 0;
    // Starts slot k on the item with that key: url into path, the final path the naming chose.
    virtual void 多线程下载(int slot, const QString& key, const QString& url,
                            const QString& path) = 0;
    // Supervisor tick: fail the slots that never got going.
    virtual void runWatchdog() = 0;
    // Whether any slot from 1 to threadCount is busy (the busy flag under method 2).
    virtual bool anySlotBusy(int threadCount) const = 0;
    // The number of busy slots; CountDownloaders is one more.
    virtual int busySlotCount() const = 0;
    // StopDownload: end every slot.
    virtual void releaseAllSlots() = 0;
    // Whether a busy slot holds that path (its download's target).
    virtual bool holdsPath(const QString& path) const
    {
        Q_UNUSED(path);
        return false;
    }
};

// The download window's state and its two ticks, without the window: the scheduler tick
// (Timer_Down) starts the next waiting items through the active method, the supervisor tick
// (Timer1) switches the scheduler off when the list is finished, keeps the busy flag and the
// status counts up to date and restarts the scheduler for the automatic options.
//
// The window binds its widgets to it: its QTimers call schedulerTick() and supervisorTick()
// (Timer_Down runs while timerDownChanged says so), its controls set the options, and the
// signals drive the status-bar panels, the running indicator, the start menu item and the
// method label. Every interval is measured on the monotonic clock of the Clock port.
class DownloadScheduler final : public QObject, public TransferHost {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 12;
    static constexpr int kMaxInterval = 60;

    // What the automatic re-download puts back into the queue (Combo4).
    enum class RedownloadChoice { Failed = 0, HtmlPages = 1, FailedAndHtmlPages = 2 };

    static QString stopFirstText() { return QStringLiteral("停止下载以后，才能执行此操作！"); }

    // The same-name option starts from SameNamePolicy and the last-done time is now (as after
    // reset()).
    DownloadScheduler(DownloadList& list, Inet& inet, SharedSettings& shared, Clock& clock,
                      EventPump& pump, Prompter& prompter, QObject* parent = nullptr);

    // The download window loads, after the shared settings of the window are read: nothing of
    // an earlier window is left. The scheduler is off, no transfer is busy, the last-done time
    // is now, the same-name option is SameNamePolicy, and the interval, the automatic options
    // and the thread count start from their defaults.
    void reset();

    // --- The ticks -------------------------------------------------------------------------
    // Timer_Down, every second while it is on (the tick does nothing while it is off). A
    // method-1 transfer runs inside the tick and serves the window meanwhile, so ticks and
    // commands arrive while it runs.
    //
    // Between the ticks the scheduler runs the same tick by itself as soon as the interval
    // allows a start: when Timer_Down goes on and when a transfer ends (interval 0: in the next
    // turn of the event loop; interval N: once N seconds have passed since LastDoneTime), so
    // no second is lost waiting for the next whole tick.
    void schedulerTick();
    // Timer1, every second while the window is open.
    void supervisorTick();

    // --- Commands --------------------------------------------------------------------------
    // Command4 and the menu item "开始下载": switch Timer_Down on.
    void startDownloading();
    // Command31, the menu item "停止下载", and closing the window.
    void StopDownload();
    // Command26: toggles between method 1 and 2 (not saved) and switches Timer_Down off.
    void switchMethod();

    // --- Window-level state ----------------------------------------------------------------
    bool timerDownEnabled() const { return m_timerDown; }
    void setTimerDownEnabled(bool enabled);
    // Seconds between two downloads (Combo2), 0 to 60.
    int interval() const { return m_interval; }
    void setInterval(int seconds);
    // "当有未下载项时，自动启动下载" (Check3).
    bool autoStart() const { return m_autoStart; }
    void setAutoStart(bool on) { m_autoStart = on; }
    // "自动重新下载：" (Check4) and what it re-queues (Combo4).
    bool autoRedownload() const { return m_autoRedownload; }
    void setAutoRedownload(bool on) { m_autoRedownload = on; }
    RedownloadChoice redownloadChoice() const { return m_redownloadChoice; }
    void setRedownloadChoice(RedownloadChoice choice) { m_redownloadChoice = choice; }
    // The same-name option (Option1 to Option3); every decision reads it when it is made.
    SameNameOption sameNameOption() const { return m_namer.option(); }
    void setSameNameOption(SameNameOption option) { m_namer.setOption(option); }
    // The naming both methods apply.
    const ItemNamer& namer() const { return m_namer; }
    // The active method: the shared DownloadMethod (1, or 2 for anything else).
    int method() const;
    // Number of method-2 slots (Combo1); "1" under method 1.
    int threadCount() const { return m_threadCount; }
    void setThreadCount(int count);

    // --- What the transfers share (TransferHost) --------------------------------------------
    bool TransferBusy() const override { return m_transferBusy; }
    void setTransferBusy(bool busy) override;
    // Monotonic clock reading of the last finished transfer of either method.
    double LastDoneTime() const { return m_lastDoneTime; }
    void markTransferDone() override;
    void transferEnded() override { requestRefill(); }
    void backOff(const QString& url, int seconds) override;
    // Whether the server of url asked to be left alone for now (see backOff).
    bool hostBackingOff(const QString& url) const;
    // The key of the item slot k (1 to 11) serves; method 1 uses slot 1.
    QString slotItem(int slot) const;
    void setSlotItem(int slot, const QString& key);

    // The first waiting item, in list order, that needs downloading: each waiting item on
    // the way is prepared and decided on (items whose file exists under the skip option end
    // completed). Items of a host that asked to be left alone are passed over until it is
    // free. Empty when there is none.
    QString PickItem();
    // The picked item goes downloading: state 2, empty progress columns, and its final name
    // from the naming; the target path it is to be stored at.
    QString startItem(const QString& key);
    // 1 + the number of busy method-2 slots.
    int CountDownloaders() const;
    // Timer_Down on, a method-2 slot busy, or the HTTP client still executing: what the
    // list commands that would disturb transfers refuse under.
    bool DownloadsRunning() const;
    // Timer_Down on or a transfer busy.
    bool schedulerOnOrBusy() const { return m_timerDown || m_transferBusy; }
    // Writes the counts per state into panel 4.
    void ShowStatusCounts();

    // Status-bar panels 1 to 4 as the scheduler and the transfers last wrote them.
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text) override;
    bool runningIndicatorVisible() const { return m_runningIndicator; }
    bool startMenuEnabled() const { return m_startMenuEnabled; }

    // --- Parts ---------------------------------------------------------------------------
    Method1Transfer& method1() { return m_method1; }
    // Method 2 fills its seam here; without it method 2 starts nothing.
    void setMethod2(Method2Transfers* transfers) { m_method2 = transfers; }
    Method2Transfers* method2() const { return m_method2; }

signals:
    void timerDownChanged(bool enabled);
    void panelTextChanged(int panel, const QString& text);
    // Shape1: shown while Timer_Down is on, as the supervisor tick last saw it.
    void runningIndicatorChanged(bool visible);
    // The menu item "开始下载".
    void startMenuEnabledChanged(bool enabled);
    // After Command26: the label reads "下载方式：" & method, the thread selector shows "1"
    // and is enabled under method 2 only, and the start button is enabled.
    void methodSwitched(int method);
    void threadCountChanged(int count);
    // The downloads ran until no row was left waiting or downloading: once for every start by
    // the user, and for a pass of the automatic re-download only with another outcome than
    // the last one told.
    void listFinished(int completed, int failed);

private:
    struct Tally {
        int rows = 0;
        int completed = 0;
        int failed = 0;
        bool operator==(const Tally&) const = default;
    };

    void announceFinished();
    void storeSameNamePolicy();
    // Whether the interval since the last finished transfer allows a start now.
    bool intervalPassed() const;
    // Runs the scheduler tick once the interval allows a start, if Timer_Down is still on.
    void requestRefill();
    void startMethod1();
    void fillSlots();
    void requeueGuarded(RequeueSelector selector);
    // The automatic re-download: the rows its choice takes, each once its pause has passed.
    void redownloadDueRows();
    void setRunningIndicator(bool visible);
    void setStartMenuEnabled(bool enabled);

    DownloadList& m_list;
    Inet& m_inet;
    SharedSettings& m_shared;
    Clock& m_clock;
    EventPump& m_pump;
    Prompter& m_prompter;
    Method2Transfers* m_method2 = nullptr;
    ItemNamer m_namer;
    Method1Transfer m_method1;

    bool m_timerDown = false;
    // The outcome listFinished last told since the user started the downloads.
    std::optional<Tally> m_announced;
    QTimer m_refill; // single shot: the tick run between the ticks
    int m_interval = 0;
    bool m_autoStart = false;
    bool m_autoRedownload = false;
    RedownloadChoice m_redownloadChoice = RedownloadChoice::Failed;
    int m_threadCount = 1;

    // Hosts that asked to be left alone, and until when (clock seconds).
    QHash<QString, double> m_heldHosts;
    // Rows the automatic re-download takes again: how often it has, and when next.
    struct Retry {
        int attempts = 0;
        double due = -1; // -1: the row is not waiting for a retry
    };
    QHash<QString, Retry> m_retries;

    bool m_transferBusy = false;
    double m_lastDoneTime = 0.0;
    std::array<QString, kSlotCount> m_slotItem;
    std::array<QString, 5> m_panels;
    bool m_runningIndicator = false;
    bool m_startMenuEnabled = true;
};
