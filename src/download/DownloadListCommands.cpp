/*
 * Carries out the download window's commands on a DownloadList: shuffling, sorting, re-queuing,
 * removing, cancelling and opening files or folders for rows named by key. Commands that would
 * disturb transfers first ask the DownloadScheduler whether downloads run, a transfer is busy or
 * the scheduler is on, and then refuse with a Prompter message shown over m_owner. Removing rows
 * first deletes what StagedFile left behind for their unfinished transfers, then drops the rows.
 * Opening goes through the Shell after checking that the target file exists, and the Prompter
 * reports a missing file or a failed hand-off.
 */
#include "download/DownloadListCommands.h"

#include "app/DesktopHandoff.h"
#include "download/DownloadScheduler.h"
#include "files/FileNames.h"
#include "files/StagedFile.h"
#include "net/TransferVerdict.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QFileInfo>

#include <numeric>

using namespace Qt::StringLiterals;

// Takes a fresh seed from the system generator, so each run shuffles differently; the
// five-argument form lets a caller repeat a sequence.
DownloadListCommands::DownloadListCommands(DownloadList& list, DownloadScheduler& scheduler,
                                           Prompter& prompter, Shell& shell)
    : DownloadListCommands(list, scheduler, prompter, shell, QRandomGenerator::system()->generate())
{
}

DownloadListCommands::DownloadListCommands(DownloadList& list, DownloadScheduler& scheduler,
                                           Prompter& prompter, Shell& shell, quint32 seed)
    : m_scheduler(scheduler)
    , m_list(list)
    , m_prompter(prompter)
    , m_shell(shell)
    , m_random(seed)
{
}

QString DownloadListCommands::stopFirstText() { return DownloadScheduler::stopFirstText(); }

bool DownloadListCommands::refusedWhileRunning()
{
    // Downloads not running means nothing to refuse and no message; a refusal shows the stop-first
    // text and reports true.
    if (!m_scheduler.DownloadsRunning()) {
        return false;
    }
    m_prompter.message(stopFirstText(), Prompter::Icon::Information, m_owner);
    return true;
}

bool DownloadListCommands::ShuffleList()
{
    if (refusedWhileRunning()) {
        return false;
    }
    // The rows not yet moved stay in front, in their order; each draw takes one of them to
    // the end. The moves are worked out on positions and applied to the list in one change.
    QList<int> unmoved(m_list.rowCount());
    std::iota(unmoved.begin(), unmoved.end(), 0);
    QList<int> order;
    order.reserve(unmoved.size());
    while (!unmoved.isEmpty()) {
        // bounded(n) gives 0 to n-1. With three rows, unmoved starts as [0,1,2]; drawing 1 gives
        // order [1] and leaves [0,2]; drawing 1 again gives [1,2] and leaves [0]; the last draw
        // gives [1,2,0].
        const auto drawn = static_cast<qsizetype>(m_random.bounded(unmoved.size()));
        order.append(unmoved.takeAt(drawn));
    }
    m_list.reorder(order);
    m_prompter.message(shuffledText(), Prompter::Icon::Information, m_owner);
    return true;
}

bool DownloadListCommands::requeue(RequeueSelector selector, const QSet<QString>& selectedKeys)
{
    // Re-queuing the selected rows goes ahead even while downloads run; the other selectors need
    // them stopped.
    if (selector != RequeueSelector::Selected && refusedWhileRunning()) {
        return false;
    }
    m_list.RequeueRows(selector, selectedKeys);
    return true;
}

bool DownloadListCommands::removeWhere(const std::function<bool(const DownloadItem&)>& qualifies)
{
    // An empty list returns false at once and shows no message.
    if (m_list.rowCount() == 0) {
        return false;
    }
    // Must come before the rows are removed, because their folder and key are read from the rows.
    forgetKeptBodies(qualifies);
    m_list.removeRowsWhere(qualifies);
    return true;
}

void DownloadListCommands::forgetKeptBodies(
    const std::function<bool(const DownloadItem&)>& qualifies)
{
    // What unfinished transfers of the rows kept to go on from later is of no use once the
    // rows are gone.
    QHash<QString, QStringList> keysByFolder;
    for (int row = 0; row < m_list.rowCount(); ++row) {
        const DownloadItem& item = m_list.at(row);
        // Completed rows are skipped, so removeCompleted never deletes any staged file; only
        // unfinished rows that also match have leftovers removed.
        if (item.state != DownloadState::Completed && qualifies(item)) {
            // Keys are grouped by folder, so removeLeftBehind runs once for each folder.
            keysByFolder[item.folder].append(item.key);
        }
    }
    for (auto it = keysByFolder.cbegin(); it != keysByFolder.cend(); ++it) {
        StagedFile::removeLeftBehind(it.key(), it.value());
    }
}

bool DownloadListCommands::removeSelected(const QSet<QString>& selectedKeys)
{
    if (refusedWhileRunning()) {
        return false;
    }
    return removeWhere([&](const DownloadItem& item) { return selectedKeys.contains(item.key); });
}

bool DownloadListCommands::removeFailed()
{
    return removeWhere(
        [](const DownloadItem& item) { return item.state == DownloadState::Failed; });
}

bool DownloadListCommands::removeCompleted()
{
    return removeWhere(
        [](const DownloadItem& item) { return item.state == DownloadState::Completed; });
}

bool DownloadListCommands::clearAll()
{
    if (refusedWhileRunning()) {
        return false;
    }
    // A "no" answer returns false and leaves both the list and the staged files as they were.
    if (!m_prompter.question(clearAllQuestion(), Prompter::Icon::None, m_owner)) {
        return false;
    }
    forgetKeptBodies([](const DownloadItem&) { return true; });
    m_list.clear();
    return true;
}

bool DownloadListCommands::cancelSelected(const QSet<QString>& selectedKeys)
{
    // This checks TransferBusy, not DownloadsRunning, and shows a critical message instead of the
    // stop-first text.
    if (m_scheduler.TransferBusy()) {
        m_prompter.message(stopBeforeSettingText(), Prompter::Icon::Critical, m_owner);
        return false;
    }
    for (int row = 0; row < m_list.rowCount(); ++row) {
        const DownloadItem& item = m_list.at(row);
        // Only rows in the Waiting state change; selected rows in any other state are left alone.
        if (item.state == DownloadState::Waiting && selectedKeys.contains(item.key)) {
            m_list.fail(item.key, FailureText::cancelled());
        }
    }
    return true;
}

bool DownloadListCommands::sortByColumn(int column)
{
    if (m_scheduler.schedulerOnOrBusy()) {
        m_prompter.message(stopBeforeSortingText(), Prompter::Icon::Information, m_owner);
        return false;
    }
    // A column outside 0 to ColumnCount-1 returns false without touching the sort direction.
    if (column < 0 || column >= DownloadList::ColumnCount) {
        return false;
    }
    // The direction flips before sorting. m_sortOrder starts ascending, so the first click sorts
    // descending, the second ascending.
    m_sortOrder = m_sortOrder == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    // The byte and percentage columns sort by their numbers; their cells always show the
    // numbers in plain decimal.
    m_list.sort(column, m_sortOrder);
    return true;
}

void DownloadListCommands::doubleClick(const QString& key)
{
    if (!m_list.contains(key)) {
        return;
    }
    const QString path = m_list.targetPath(key);
    switch (m_list.state(key)) {
    case DownloadState::Completed:
        // A completed row whose file is gone gets the no-file message and opens nothing.
        if (FileExists(path)) {
            OpenWithShell(path);
        } else {
            m_prompter.message(noFileText(), Prompter::Icon::Critical, m_owner);
        }
        break;
    case DownloadState::Failed:
        // Back to the queue; no file is deleted (a failed download leaves none of its own).
        m_list.setState(key, DownloadState::Waiting);
        m_list.clearProgress(key);
        break;
    default:
        break;
    }
}

QString DownloadListCommands::clickedFileText(const QString& key) const
{
    const QString path = m_list.targetPath(key);
    // An empty or missing path gives an empty string, so the status bar shows nothing for the row.
    return !path.isEmpty() && FileExists(path) ? path : QString();
}

void DownloadListCommands::OpenWithShell(const QString& path)
{
    if (!FileExists(path)) {
        m_prompter.message(noFileText(), Prompter::Icon::Critical, m_owner);
        return;
    }
    // The result of openPath is passed to TellWhenNotHanded together with the path and the owner
    // window.
    TellWhenNotHanded(m_shell.openPath(path), m_prompter, path, m_owner);
}

void DownloadListCommands::openFile(const QString& key)
{
    if (!m_list.contains(key)) {
        return;
    }
    const QString path = m_list.targetPath(key);
    // A missing file shows thisFileMissingText here, and OpenWithShell is never reached, so its
    // noFileText is not shown.
    if (!FileExists(path)) {
        m_prompter.message(thisFileMissingText(), Prompter::Icon::Critical, m_owner);
        return;
    }
    OpenWithShell(path);
}

void DownloadListCommands::openFolder(const QString& key)
{
    if (!m_list.contains(key)) {
        return;
    }
    const QString path = m_list.targetPath(key);
    if (FileExists(path)) {
        // An existing file is shown selected in its folder. When the file is missing, the row's
        // folder is opened instead.
        if (!SelectInFolder(m_shell, path)) {
            m_prompter.message(openFailedText(), Prompter::Icon::Critical, m_owner);
        }
        return;
    }
    const QString folder = m_list.item(key).folder;
    TellWhenNotHanded(m_shell.openPath(folder), m_prompter, folder, m_owner);
}

void DownloadListCommands::openInTextEditor(const QString& key)
{
    if (!m_list.contains(key)) {
        return;
    }
    const QString path = m_list.targetPath(key);
    if (!FileExists(path)) {
        m_prompter.message(thisFileMissingText(), Prompter::Icon::Critical, m_owner);
        return;
    }
    // The limit is 2048 × 1024 = 2,097,152 bytes. A file of exactly that size is still opened; one
    // byte more is refused.
    if (QFileInfo(path).size() > kTextEditorLimit) {
        m_prompter.message(tooLargeText(), Prompter::Icon::Critical, m_owner);
        return;
    }
    TellWhenNotHanded(m_shell.openInTextEditor(path), m_prompter, path, m_owner);
}

bool SelectInFolder(Shell& shell, const QString& path)
{
    // The path is trimmed before both the existence check and the shell call, so surrounding
    // whitespace is ignored.
    const QString trimmed = path.trimmed();
    return FileExists(trimmed) && shell.selectInFolder(trimmed);
}
