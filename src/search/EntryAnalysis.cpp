/*
 * Runs the analysis over the article list. run prepares the progress panel and the save folder,
 * and analyseRows walks the rows. For each row taken, AnalyseEntry derives the PDF link and hands
 * it to the download list. StopAnalysis stays false for the whole run; the Stop button and unload
 * set it to true, and the loop reads it after each row it does not skip. Status changes and handed
 * items are batched and reach the views only when the event pump is due.
 */
#include "search/EntryAnalysis.h"

#include "app/AppServices.h"
#include "app/SharedSettings.h"
#include "download/DownloadList.h"
#include "download/DownloadSession.h"
#include "platform/EventPump.h"
#include "search/ArticleList.h"
#include "search/HandOff.h"
#include "search/SearchSession.h"

using namespace Qt::StringLiterals;

EntryAnalysis::EntryAnalysis(SearchSession& session, AppServices& app, AnalysisView& view,
                             DownloadSession& downloads)
    : m_session(session)
    , m_app(app)
    , m_view(view)
    , m_downloads(downloads)
{
}

QString EntryAnalysis::progressText(int row, int rows, const QString& title)
{
    return u"正在分析第"_s + QString::number(row) + u'/' + QString::number(rows) + u"条记录："_s
        + title;
}

QString EntryAnalysis::summaryText(int succeeded)
{
    return u"本次分析成功："_s + QString::number(succeeded) + u"条"_s;
}

int EntryAnalysis::run(AnalysisSelection selection, const QSet<QString>& selectedKeys)
{
    // One run at a time: a second one would end the first by its own end.
    if (m_running) {
        return 0;
    }
    m_running = true;
    SharedSettings& shared = m_app.shared;
    m_view.showProgressPanel(waitText());
    // The flag is cleared before the first pump, so a Stop clicked while the panel comes up still
    // counts; the loop then ends after its first handled row.
    m_session.StopAnalysis = false;
    m_app.pump.pump();

    int succeeded = 0;
    // On an empty list no chooser is shown and the summary reports 0.
    if (m_session.articles().count() > 0) {
        // Entries added with the chooser (PromptSavePath 1) carry their folder already.
        if (shared.PromptSavePath() == 1) {
            // A cancel left over from an earlier chooser must not block this run.
            shared.setSaveFolderCancelled(false);
        } else if (m_session.showSaveFolderChooser) {
            m_session.showSaveFolderChooser();
        }
        // The rows are walked only if SaveFolderCancelled is still false after the chooser.
        if (!shared.SaveFolderCancelled()) {
            analyseRows(selection, selectedKeys, succeeded);
        }
    }

    // This close-down runs in every case: whether the loop ran, was skipped by a cancelled
    // chooser, or stopped early. The download window comes forward even when nothing was handed
    // over.
    m_view.hideProgressPanel();
    m_session.StopAnalysis = true;
    m_view.showSummary(summaryText(succeeded));
    m_running = false;
    显示下载窗口();
    return succeeded;
}

void EntryAnalysis::analyseRows(AnalysisSelection selection, const QSet<QString>& selectedKeys,
                                int& succeeded)
{
    ArticleList& list = m_session.articles();
    // The states and the handed-over items reach the views in batches, each time before the
    // window is served: one change per batch instead of one per entry.
    ArticleList::Batch states(list);
    DownloadList::Batch handed(m_downloads.list());
    EventPump& pump = m_app.pump;
    // rows is the count at the start and serves as the progress total. list.count() is tested as
    // well, because the events pumped inside the loop may shrink the list.
    const int rows = list.count();
    for (int row = 0; row < rows && row < list.count(); ++row) {
        // A copy: the events that run after the entry may change the list.
        const ArticleEntry entry = list.entry(row);
        // due() is asked once per row, so the progress text and the flush agree. The second due()
        // after the entry catches the time the entry itself took.
        const bool serve = pump.due();
        if (serve) {
            m_view.showProgress(progressText(row + 1, rows, entry.title));
        }
        bool taken = false;
        switch (selection) {
        case AnalysisSelection::Unanalysed:
            taken = entry.analysisStatus.isEmpty();
            break;
        case AnalysisSelection::Failed:
            taken = entry.analysisStatus == failedStatus();
            break;
        case AnalysisSelection::Selected:
            taken = selectedKeys.contains(entry.key);
            break;
        case AnalysisSelection::All:
            taken = true;
            break;
        }
        if (taken) {
            if (!entry.analysisStatus.isEmpty()) {
                list.setAnalysisStatus(row, QString());
            }
            const bool handedOver = AnalyseEntry(entry);
            if (handedOver) {
                ++succeeded;
            }
            list.setAnalysisStatus(list.rowOfKey(entry.key),
                                   handedOver ? succeededStatus() : failedStatus());
        } else if (selection != AnalysisSelection::Selected) {
            // In the other selections a skipped row bypasses both the pump and the stop test, so a
            // long stretch of skipped rows runs without serving events. In Selected mode every row
            // reaches them.
            continue;
        }
        if (serve || pump.due()) {
            states.flush();
            handed.flush();
            pump.pump();
        }
        // The flag is tested only after the entry at hand has its new status, so a Stop never
        // leaves that row without one.
        if (m_session.StopAnalysis) {
            break;
        }
    }
}

bool EntryAnalysis::AnalyseEntry(const ArticleEntry& entry)
{
    const std::optional<PdfLink> pdf = PdfLinkOf(entry);
    if (!pdf) {
        return false;
    }
    // 加入下载列表 returns true whenever it is reached, so every entry with a PDF link counts as handed
    // over.
    return 加入下载列表(m_downloads.list(), m_app.shared, pdf->url, entry.title, entry.fileType,
                        entry.saveFolder, pdf->referringUrl);
}

void EntryAnalysis::显示下载窗口() { m_downloads.announceHandOff(); }
