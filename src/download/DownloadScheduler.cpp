/*
 * Starts and supervises downloads for the download window. schedulerTick picks the first waiting
 * row that needs downloading, sets it downloading under its final name, and hands it to method 1
 * (one transfer, run inside the tick) or to free method-2 slots. supervisorTick runs every second:
 * it turns the scheduler off when the list is finished, keeps the busy flag and panel 4 current,
 * and restarts downloading for the automatic start and re-download options. Between ticks, the
 * single-shot m_refill timer runs schedulerTick as soon as the interval allows; it is requested
 * when the scheduler goes on, after a method-1 start and when a transfer ends. Host back-off,
 * retry pauses and the interval are all measured in Clock seconds.
 */
#include "download/DownloadScheduler.h"

#include "app/SettingKeys.h"
#include "app/SharedSettings.h"
#include "net/Inet.h"
#include "net/TransferVerdict.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"

#include <QSet>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

// The reservation lambda reads m_method2 when it is called, so slots set later through setMethod2
// are seen. m_namer is declared before m_method1, which receives a reference to it.
DownloadScheduler::DownloadScheduler(DownloadList& list, Inet& inet, SharedSettings& shared,
                                     Clock& clock, EventPump& pump, Prompter& prompter,
                                     QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_inet(inet)
    , m_shared(shared)
    , m_clock(clock)
    , m_pump(pump)
    , m_prompter(prompter)
    , m_namer(list, [this](const QString& path) { return m_method2 && m_method2->holdsPath(path); })
    , m_method1(list, inet, shared, clock, pump, m_namer, *this)
{
    m_refill.setSingleShot(true);
    m_refill.setTimerType(Qt::PreciseTimer);
    connect(&m_refill, &QTimer::timeout, this, &DownloadScheduler::schedulerTick);
    reset();
}

void DownloadScheduler::reset()
{
    setTimerDownEnabled(false);
    m_transferBusy = false;
    m_lastDoneTime = m_clock.seconds();
    // The option is read back from the caption saved in the shared settings; an unknown caption
    // means rename.
    m_namer.setOption(SameNameOptionFromCaption(m_shared.SameNamePolicy()));
    m_interval = 0;
    m_autoStart = false;
    m_autoRedownload = false;
    m_redownloadChoice = RedownloadChoice::Failed;
    setThreadCount(1);
    m_slotItem = {};
    m_heldHosts.clear();
    m_retries.clear();
    // Only indices 1 to 4 of m_panels are used; each cleared panel emits only if it had text.
    for (int panel = 1; panel <= 4; ++panel) {
        setPanelText(panel, QString());
    }
    setRunningIndicator(false);
    setStartMenuEnabled(true);
}

// Any stored value other than 1 selects method 2.
int DownloadScheduler::method() const { return m_shared.DownloadMethod() == 1 ? 1 : 2; }

void DownloadScheduler::setTimerDownEnabled(bool enabled)
{
    if (m_timerDown == enabled) {
        return;
    }
    m_timerDown = enabled;
    if (enabled) {
        // The first start need not wait for the next whole tick.
        requestRefill();
    } else {
        m_refill.stop(); // a stop leaves no start behind
    }
    emit timerDownChanged(enabled);
}

bool DownloadScheduler::intervalPassed() const
{
    // With interval 5 and a last finish at 100 s, starts are allowed only after 105 s. std::abs
    // also lets a reading that lies before the last finish pass once far enough away.
    return m_interval == 0 || std::abs(m_clock.seconds() - m_lastDoneTime) > m_interval;
}

void DownloadScheduler::requestRefill()
{
    if (!m_timerDown) {
        return;
    }
    int delayMs = 0;
    if (!intervalPassed()) {
        const double wait = m_lastDoneTime + m_interval - m_clock.seconds();
        // Last finish 100 s, interval 5, now 102.3 s: the wait is 2.7 s, so the timer is set to
        // 2701 ms. The extra millisecond makes the elapsed time strictly exceed the interval when
        // the timer fires. The result is capped at 60 000 ms.
        delayMs = qBound(0, static_cast<int>(std::ceil(wait * 1000.0)) + 1, kMaxInterval * 1000);
    }
    // A pending refill that fires sooner is kept rather than pushed back.
    if (!m_refill.isActive() || m_refill.remainingTime() > delayMs) {
        m_refill.start(delayMs);
    }
}

void DownloadScheduler::setInterval(int seconds) { m_interval = qBound(0, seconds, kMaxInterval); }

void DownloadScheduler::setThreadCount(int count)
{
    count = qBound(1, count, 6);
    if (m_threadCount == count) {
        return;
    }
    m_threadCount = count;
    emit threadCountChanged(count);
}

void DownloadScheduler::setTransferBusy(bool busy)
{
    // Only a change from busy to idle interrupts method 1; setting the same value twice does
    // nothing.
    const bool falling = m_transferBusy && !busy;
    m_transferBusy = busy;
    if (falling) {
        m_method1.interrupt();
    }
}

void DownloadScheduler::markTransferDone() { m_lastDoneTime = m_clock.seconds(); }

QString DownloadScheduler::slotItem(int slot) const
{
    // Indices 0 to 11 are stored; anything else reads as empty and is ignored on write.
    return slot >= 0 && slot < kSlotCount ? m_slotItem[static_cast<size_t>(slot)] : QString();
}

void DownloadScheduler::setSlotItem(int slot, const QString& key)
{
    if (slot >= 0 && slot < kSlotCount) {
        m_slotItem[static_cast<size_t>(slot)] = key;
    }
}

QString DownloadScheduler::panelText(int panel) const
{
    return panel >= 1 && panel <= 4 ? m_panels[static_cast<size_t>(panel)] : QString();
}

void DownloadScheduler::setPanelText(int panel, const QString& text)
{
    if (panel < 1 || panel > 4 || m_panels[static_cast<size_t>(panel)] == text) {
        return;
    }
    m_panels[static_cast<size_t>(panel)] = text;
    emit panelTextChanged(panel, text);
}

void DownloadScheduler::setRunningIndicator(bool visible)
{
    if (m_runningIndicator != visible) {
        m_runningIndicator = visible;
        emit runningIndicatorChanged(visible);
    }
}

void DownloadScheduler::setStartMenuEnabled(bool enabled)
{
    if (m_startMenuEnabled != enabled) {
        m_startMenuEnabled = enabled;
        emit startMenuEnabledChanged(enabled);
    }
}

QString DownloadScheduler::PickItem()
{
    // The row key doubles as its URL, both for the host check and for the transfers. needsDownload
    // may complete rows under skip, so the scan can change row states as it goes.
    for (int row = 0; row < m_list.rowCount(); ++row) {
        if (m_list.at(row).state != DownloadState::Waiting) {
            continue;
        }
        const QString key = m_list.keyAt(row);
        if (hostBackingOff(key)) {
            continue;
        }
        if (m_namer.needsDownload(key)) {
            return key;
        }
    }
    return {};
}

namespace {

// What a host is known by: its name and port.
QString hostOf(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    return parsed.host().toLower() + u':'
        + QString::number(parsed.port(parsed.scheme() == u"https"_s ? 443 : 80));
}

// The pause before the automatic re-download takes a failed row again: a minute, doubling
// with every try up to an hour.
double retryPause(int attempts)
{
    constexpr double kFirst = 60.0;
    constexpr double kLongest = 3600.0;
    // Attempts 0, 1, 5 give 60, 120 and 1920 seconds; from 6 on, the pause is capped at 3600.
    // Capping the exponent at 12 keeps the power small.
    return qMin(kLongest, kFirst * std::pow(2.0, qMin(attempts, 12)));
}

} // namespace

void DownloadScheduler::backOff(const QString& url, int seconds)
{
    if (seconds <= 0) {
        return;
    }
    const QString host = hostOf(url);
    const double until = m_clock.seconds() + seconds;
    // A shorter new request never shortens a longer hold already recorded.
    m_heldHosts[host] = qMax(m_heldHosts.value(host, 0.0), until);
    qCInfo(lcTransfers) << "host" << host << "asks to wait" << seconds << "s";
}

bool DownloadScheduler::hostBackingOff(const QString& url) const
{
    if (m_heldHosts.isEmpty()) {
        return false;
    }
    const auto held = m_heldHosts.constFind(hostOf(url));
    // Held entries are never removed; they stop counting once their time has passed.
    return held != m_heldHosts.cend() && *held > m_clock.seconds();
}

QString DownloadScheduler::startItem(const QString& key)
{
    // The target is computed after the state change and written back as the row's text, so the row
    // shows the name its file will get.
    m_list.setState(key, DownloadState::Downloading);
    m_list.clearProgress(key);
    const SavePath target = m_namer.targetFor(key);
    m_list.setText(key, target.finalName);
    return target.path;
}

int DownloadScheduler::CountDownloaders() const
{
    // The leading 1 stands for the method-1 side whether it is busy or not.
    return 1 + (m_method2 ? m_method2->busySlotCount() : 0);
}

bool DownloadScheduler::DownloadsRunning() const
{
    return m_timerDown || CountDownloaders() > 1 || m_inet.StillExecuting();
}

void DownloadScheduler::ShowStatusCounts() { setPanelText(4, m_list.statusCountsText()); }

void DownloadScheduler::storeSameNamePolicy()
{
    const QString caption = SameNameCaption(m_namer.option());
    m_shared.setSameNamePolicy(caption);
    const QString section = SettingKeys::sectionDownload();
    const QString key = SettingKeys::sameNamePolicy();
    // The store already holds the value on most ticks; rewriting its file then changes
    // nothing.
    if (m_shared.read(section, key, QString()) != caption) {
        m_shared.write(section, key, caption);
    }
}

void DownloadScheduler::schedulerTick()
{
    // A refill or queued tick that arrives after the scheduler was switched off does nothing.
    if (!m_timerDown) {
        return;
    }
    storeSameNamePolicy();
    // An empty list switches the scheduler off, which also stops any pending refill.
    if (m_list.rowCount() == 0) {
        setTimerDownEnabled(false);
        return;
    }
    if (!intervalPassed()) {
        return;
    }
    // Under method 2 with no slots installed, the tick starts nothing.
    if (method() == 1) {
        startMethod1();
    } else if (m_method2) {
        fillSlots();
    }
}

void DownloadScheduler::startMethod1()
{
    if (m_transferBusy) {
        return; // the running transfer is serving the window from inside an earlier tick
    }
    const QString key = PickItem();
    if (key.isEmpty()) {
        return;
    }
    const QString path = startItem(key);
    setSlotItem(1, key);
    qCDebug(lcTransfers) << "method 1 starts" << key << "into" << path;
    // The key is passed as the URL and again as the item key.
    m_method1.Inet下载当前文件(key, path, key);
    requestRefill(); // the next item as soon as the interval allows
}

void DownloadScheduler::fillSlots()
{
    // Every free slot takes the next waiting item in list order.
    const int threads = qMin(m_threadCount, 6);
    // Each free slot calls PickItem separately, so the slots take successive waiting rows, because
    // the earlier ones are already downloading.
    for (int slot = 1; slot <= threads; ++slot) {
        if (m_method2->slotBusy(slot)) {
            continue;
        }
        const QString key = PickItem();
        if (key.isEmpty()) {
            continue;
        }
        const QString path = startItem(key);
        setSlotItem(slot, key);
        qCDebug(lcTransfers) << "slot" << slot << "starts" << key << "into" << path;
        m_method2->多线程下载(slot, key, key, path);
    }
}

void DownloadScheduler::startDownloading()
{
    m_announced.reset(); // the user's own start is always answered
    setTimerDownEnabled(true);
}

void DownloadScheduler::announceFinished()
{
    // A pass of the automatic re-download that ends as the last one did is no news.
    const Tally tally{m_list.rowCount(), m_list.countInState(DownloadState::Completed),
                      m_list.countInState(DownloadState::Failed)};
    if (tally == m_announced) {
        return;
    }
    m_announced = tally;
    emit listFinished(tally.completed, tally.failed);
}

void DownloadScheduler::supervisorTick()
{
    setRunningIndicator(m_timerDown);

    if (m_list.检测是否下载列表完毕()) {
        // This is announced only when the scheduler was running and the list has rows, not when a
        // finished list is merely observed.
        const bool ran = m_timerDown && m_list.rowCount() > 0;
        setTimerDownEnabled(false);
        setStartMenuEnabled(true);
        if (ran) {
            announceFinished();
        }
    } else {
        // Starting is offered only while the scheduler is off.
        setStartMenuEnabled(!m_timerDown);
    }

    if (m_method2) {
        m_method2->runWatchdog();
    }

    if (method() == 1) {
        // Under method 1 the flag clears only when the HTTP client is idle and the scheduler is
        // off.
        if (!m_inet.StillExecuting() && !m_timerDown) {
            setTransferBusy(false);
        }
    } else {
        // The flag follows the slots, also down: set only, it would stay set once the slots
        // are free, and after a switch back to method 1 with the scheduler on no transfer
        // would ever start again.
        setTransferBusy(m_method2 && m_method2->anySlotBusy(m_threadCount));
        // With the scheduler off, no transfer counts as busy, whatever the slots report.
        if (!m_timerDown) {
            setTransferBusy(false);
        }
    }

    ShowStatusCounts();

    // This fires every second while rows remain counted by 统计未下载项数目. Switching on again when
    // already on does nothing.
    if (m_autoStart && m_list.统计未下载项数目() >= 1) {
        setTimerDownEnabled(true);
    }

    // Re-download is considered only while the scheduler is off, so between passes.
    if (m_autoRedownload && !m_timerDown) {
        redownloadDueRows();
    }
}

void DownloadScheduler::redownloadDueRows()
{
    // Failed takes failed rows only, HtmlPages takes page rows only, and FailedAndHtmlPages takes
    // both.
    const bool failed = m_redownloadChoice != RedownloadChoice::HtmlPages;
    const bool pages = m_redownloadChoice != RedownloadChoice::Failed;
    const double now = m_clock.seconds();
    QSet<QString> due;
    for (int row = 0; row < m_list.rowCount(); ++row) {
        const DownloadItem& item = m_list.at(row);
        const QString type = item.type.toLower();
        const bool finished =
            item.state == DownloadState::Completed || item.state == DownloadState::Failed;
        // A finished htm or html row is due at once, with no pause and no host check.
        const bool page = pages && finished && (type == u"htm"_s || type == u"html"_s);
        if (page) {
            due.insert(item.key); // a page instead of the file: taken again at once
            continue;
        }
        if (!failed || item.state != DownloadState::Failed) {
            if (item.state == DownloadState::Completed) {
                // A completed row loses its retry record, so a later failure starts again at 60
                // seconds.
                m_retries.remove(item.key); // done: a later failure starts the pauses afresh
            }
            continue;
        }
        // A failed row is taken again after a pause that grows with every try, and not
        // before its server allows.
        Retry& retry = m_retries[item.key];
        // A fresh failure is scheduled: with 0 attempts, it is due 60 seconds from now.
        if (retry.due < 0) {
            retry.due = now + retryPause(retry.attempts);
        }
        const auto held = m_heldHosts.constFind(hostOf(item.key));
        // Taking a row counts an attempt and clears the due time, so its next failure waits twice
        // as long.
        if (retry.due <= now && (held == m_heldHosts.cend() || *held <= now)) {
            due.insert(item.key);
            ++retry.attempts;
            retry.due = -1;
        }
    }
    if (due.isEmpty()) {
        return;
    }
    // While transfers still run, the user is only told to stop first; the rows are not requeued,
    // though their attempts were already counted and the scheduler is still switched on below.
    if (CountDownloaders() > 1 || m_inet.StillExecuting()) {
        m_prompter.message(stopFirstText(), Prompter::Icon::Information);
    } else {
        qCInfo(lcTransfers) << "automatic re-download of" << due.size() << "rows";
        m_list.RequeueRows(RequeueSelector::Selected, due);
    }
    setTimerDownEnabled(true);
}

void DownloadScheduler::requeueGuarded(RequeueSelector selector)
{
    if (CountDownloaders() > 1 || m_inet.StillExecuting()) {
        m_prompter.message(stopFirstText(), Prompter::Icon::Information);
        return;
    }
    m_list.RequeueRows(selector);
}

void DownloadScheduler::StopDownload()
{
    // The scheduler goes off first, so no refill starts a new item while the client is cancelled
    // and the slots are released. The rows still downloading are then failed with the cancellation
    // text.
    setTimerDownEnabled(false);
    setTransferBusy(false);
    m_inet.Cancel();
    if (m_method2) {
        m_method2->releaseAllSlots();
    }
    qCDebug(lcTransfers) << "downloads stopped";
    for (int row = 0; row < m_list.rowCount(); ++row) {
        if (m_list.at(row).state == DownloadState::Downloading) {
            m_list.fail(m_list.keyAt(row), FailureText::cancelled());
        }
    }
    setTransferBusy(false);
}

void DownloadScheduler::switchMethod()
{
    // This toggles between 1 and 2, resets the thread count to 1 and ends with the scheduler off.
    m_shared.setDownloadMethod(method() == 2 ? 1 : 2);
    setThreadCount(1);
    emit methodSwitched(m_shared.DownloadMethod());
    setTimerDownEnabled(false);
}
