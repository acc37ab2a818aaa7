/*
 * Fills the article list from the page the browser shows, and steps through result pages by their
 * next-page links. parseShownPage hands the current document and a save folder to ParsePage.
 * clickNextLink clicks the first next-page anchor, waits in short pumped steps until the browser
 * is idle and documentComplete has cleared PageLoading, then lets the page settle. addAll repeats
 * reading and clicking until a click fails, a page repeats with nothing new, or StopAddAll is set.
 */
#include "search/SearchSession.h"

#include "app/AppServices.h"
#include "app/SharedSettings.h"
#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "search/PageParsers.h"

#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// How long one step of a wait blocks at most when nothing happens.
constexpr int kWaitStepMs = 50;
} // namespace

SearchSession::SearchSession(AppServices& app, Browser& browser, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_browser(browser)
{
    // This clears the flag that clickNextLink sets just before its click.
    connect(&m_browser, &Browser::documentComplete, this, [this] { PageLoading = false; });
}

QString SearchSession::pageSaveFolder() const
{
    // Any other value gives no folder, and an empty folder makes 加入下载列表 use the shared folder at
    // hand-off time.
    return m_app.shared.PromptSavePath() == 1 ? m_app.shared.SaveFolder() : QString();
}

int SearchSession::parseShownPage(const QString& saveFolder)
{
    const std::shared_ptr<Document> document = m_browser.document();
    return ParsePage(document.get(), m_articles, saveFolder);
}

void SearchSession::addThisPage()
{
    if (m_app.shared.PromptSavePath() == 1) {
        if (showSaveFolderChooser) {
            showSaveFolderChooser();
        }
        // Read whether the chooser was confirmed or not.
        parseShownPage(m_app.shared.SaveFolder());
    } else {
        parseShownPage(QString());
    }
}

void SearchSession::addAll()
{
    // A click while a run is going reaches here from the events that run pumps, and it only asks
    // that run to stop.
    if (m_addingAll) {
        StopAddAll = true;
        return;
    }
    m_addingAll = true;
    StopAddAll = false;
    emit addAllChanged(true);
    // The chooser is shown once for all pages, and pages go on being added whether it was
    // confirmed or cancelled.
    if (m_app.shared.PromptSavePath() == 1 && showSaveFolderChooser) {
        showSaveFolderChooser(); // once for all pages
    }
    // Pages read in this run, by address without fragment. A site whose next page is the same
    // address with other articles (filled by script) goes on; one that leads back ends.
    QSet<QString> readPages;
    QString ending;
    do {
        m_app.pump.pump();
        // Without the fragment, "p#top" and "p" count as one page.
        const QString here =
            QUrl(m_browser.locationUrl()).adjusted(QUrl::RemoveFragment).toString();
        const int before = m_articles.count();
        parseShownPage(pageSaveFolder());
        // The run ends only when the page was read before and added no row; a repeated address
        // that brings new rows goes on.
        if (m_articles.count() == before && readPages.contains(here)) {
            ending = pageReadBeforeText();
            break;
        }
        readPages.insert(here);
        // No link, a timeout or a failed click ends the run with no text for the status bar.
        if (!clickNextLink()) {
            break;
        }
        m_app.pump.pump();
    } while (!StopAddAll);
    m_addingAll = false;
    emit addAllChanged(false);
    if (!ending.isEmpty()) {
        emit addAllEnded(ending);
    }
}

bool SearchSession::isNextLinkText(const QString& innerText)
{
    // " Next " matches once trimmed and lowered, but "Next »" does not.
    const QString text = innerText.toLower().trimmed();
    return text == u"next"_s || text == u"next page of results"_s;
}

bool SearchSession::下一页()
{
    parseShownPage(pageSaveFolder());
    return clickNextLink();
}

bool SearchSession::clickNextLink()
{
    const std::shared_ptr<Document> document = m_browser.document();
    if (!document) {
        return false;
    }
    Clock& clock = m_app.clock;
    EventPump& pump = m_app.pump;
    // Only the first anchor with next-page text is clicked; later ones are never tried.
    for (const ElementPtr& anchor : document->getElementsByTagName(u"A"_s)) {
        if (!isNextLinkText(anchor->innerText())) {
            continue;
        }
        const double clicked = clock.seconds();
        // The flag is set before the click, so a completion that arrives during the click or the
        // following pump clears it.
        PageLoading = true;
        if (!anchor->click()) {
            return false;
        }
        pump.pump();
        do {
            if (!m_browser.isBusy() && !PageLoading) {
                break;
            }
            pump.wait(kWaitStepMs);
            // A difference of either sign over kLoadTimeoutSeconds ends the wait as a failure.
            if (qAbs(clock.seconds() - clicked) > kLoadTimeoutSeconds) {
                return false;
            }
        } while (!StopAddAll);
        // Let the new page settle (scripts that finish the list after the load).
        const double loaded = clock.seconds();
        do {
            pump.wait(kWaitStepMs);
            if (qAbs(clock.seconds() - loaded) >= kSettleSeconds) {
                break;
            }
        } while (!StopAddAll);
        // A stop during either wait still returns true, and addAll's loop test then ends the run.
        return true;
    }
    // No anchor on the page has next-page text.
    return false;
}

void SearchSession::unload()
{
    StopAddAll = true;
    StopAnalysis = true;
    // One pump lets loops that are waiting inside pumped events reach their flag tests.
    m_app.pump.pump();
}
