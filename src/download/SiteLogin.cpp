/*
 * Signs in to a site in the shared browser, and spots finished downloads that turned out to be web
 * pages. A login loads the page, waits while serving events until the browser is idle and its
 * document is complete (or a time limit passes), fills account and password inputs, clicks a
 * submit button, and then stays in its running state for a settling period. The running and
 * opening flags guard against re-entry, since events are served during every wait, and abort ends
 * all waits for good. WebPageDownloads follows the download list model and reports each completed
 * htm, html or asp item once per key until that item leaves the completed state.
 */
#include "download/SiteLogin.h"
#include "platform/Logging.h"

#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Prompter.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Each wait step lets the pump serve events for 50 ms before the loading flags and the clock are
// checked again.
constexpr int kWaitStepMs = 50;

} // namespace

// The names must already be lower case, as fillAndSubmit makes them; the match is exact, so
// "user_name" is not an account field.
bool SiteLogin::isAccountInput(const QString& name)
{
    return name == u"userid"_s || name == u"user"_s || name == u"username"_s
        || name == u"useruid"_s;
}

bool SiteLogin::isPasswordInput(const QString& name)
{
    return name == u"pass"_s || name == u"password"_s || name == u"passwd"_s;
}

SiteLogin::SiteLogin(Browser& browser, Clock& clock, EventPump& pump, Prompter& prompter,
                     QObject* parent)
    : QObject(parent)
    , m_browser(browser)
    , m_clock(clock)
    , m_pump(pump)
    , m_prompter(prompter)
{
    // The browser reports only its top-level document complete, never a frame's.
    connect(&m_browser, &Browser::documentComplete, this, [this] { LoginPageLoading = false; });
    // Blank-page titles are dropped, so status panel 3 keeps the previous title while the browser
    // sits on about:blank. The comparison trims and lower-cases, so " About:Blank " is dropped
    // too.
    connect(&m_browser, &Browser::titleChanged, this, [this](const QString& title) {
        if (title.trimmed().toLower() != u"about:blank"_s) {
            emit pageTitleChanged(title);
        }
    });
}

void SiteLogin::setFields(const QString& url, const QString& account, const QString& password)
{
    m_url = url.trimmed();
    m_account = account.trimmed();
    m_password = password.trimmed();
}

// A field of blanks only counts as missing: a password of "   " makes this false.
bool SiteLogin::fieldsComplete(const QString& url, const QString& account, const QString& password)
{
    return !url.trimmed().isEmpty() && !account.trimmed().isEmpty()
        && !password.trimmed().isEmpty();
}

// One-way: nothing here clears m_aborted. Afterwards openLoginPage, run and fillAndSubmit return
// at once, and any wait in progress ends at its next step.
void SiteLogin::abort() { m_aborted = true; }

void SiteLogin::setOpeningPage(bool opening)
{
    // Emits only on a real change, so nested calls that set the same value send no duplicate
    // signals.
    if (m_openingPage != opening) {
        m_openingPage = opening;
        emit openingPageChanged(opening);
    }
}

void SiteLogin::setRunning(bool running)
{
    if (m_running != running) {
        m_running = running;
        emit runningChanged(running);
    }
}

void SiteLogin::openLoginPage()
{
    // A second open that arrives while the first one's wait serves events is ignored.
    if (m_url.isEmpty() || m_openingPage || m_aborted) {
        return;
    }
    loadAndWait(m_url);
}

void SiteLogin::loadAndWait(const QString& url)
{
    setOpeningPage(true);
    // The start is floored to whole seconds, so a start at 12.7 counts from 12 and the wait can
    // end up to a second before the limit. The flag is raised before navigate, so a
    // documentComplete sent during navigate clears it and is not overwritten afterwards.
    const double started = std::floor(m_clock.seconds());
    LoginPageLoading = true;
    m_browser.navigate(url);
    waitForPage(started);
    setOpeningPage(false);
}

void SiteLogin::waitForPage(double started)
{
    // One pump before the first check lets the browser report that it is busy with the new
    // navigation.
    m_pump.pump();
    while (!m_aborted && (m_browser.isBusy() || LoginPageLoading)) {
        // abs() keeps a clock that steps backwards from holding the wait open forever.
        if (std::abs(m_clock.seconds() - started) > kPageWaitSeconds) {
            break; // the filling works on whatever the browser holds now
        }
        m_pump.wait(kWaitStepMs);
    }
}

void SiteLogin::run(bool showMessages)
{
    // Missing fields are reported even while a login runs, because this check comes before the
    // running guard.
    if (!fieldsComplete()) {
        if (showMessages) {
            m_prompter.message(fieldsMissingText(), Prompter::Icon::Critical, m_owner);
        }
        return;
    }
    if (m_running || m_aborted) {
        return;
    }
    setRunning(true);
    qCDebug(lcLogin) << "login at" << m_url;
    loadAndWait(m_url);
    fillAndSubmit();
    qCDebug(lcLogin) << "fields filled:" << m_lastFilled << "submitted:" << m_lastSubmitted;
    // After the fill, the run keeps its running state for kSettleSeconds while serving events, so
    // re-entrant calls are still refused; an abort ends this early.
    const double settling = std::floor(m_clock.seconds());
    while (!m_aborted && std::abs(m_clock.seconds() - settling) <= kSettleSeconds) {
        m_pump.wait(kWaitStepMs);
    }
    setRunning(false);
}

void SiteLogin::fillAndSubmit()
{
    // The results are reset first, so an aborted run or one without a document reports 0 filled
    // and no submit.
    m_lastFilled = 0;
    m_lastSubmitted = false;
    if (m_aborted) {
        return;
    }
    const std::shared_ptr<Document> document = m_browser.document();
    if (!document) {
        return;
    }
    const ElementList inputs = document->getElementsByTagName(u"INPUT"_s);
    int filled = 0;
    // Every matching input counts, even a duplicate. Userid, password, submit leads to 2 filled
    // and a click; password then submit gives 1 and no click; two "user" inputs give 2 and a click
    // even with no password.
    for (const ElementPtr& input : inputs) {
        const QString name = input->name().toLower();
        if (isAccountInput(name)) {
            ++filled;
            input->setValue(m_account);
        }
        if (isPasswordInput(name)) {
            ++filled;
            input->setValue(m_password);
        }
        // In document order: a button met before two fields are filled is passed over.
        if (input->type().toLower() == u"submit"_s && filled > 1) {
            // The same order as loadAndWait: the time and flag are set before the click so the
            // completion it triggers is not lost. The break means only the first qualifying submit
            // is clicked.
            const double started = std::floor(m_clock.seconds());
            LoginPageLoading = true;
            m_lastSubmitted = input->click();
            waitForPage(started);
            break;
        }
    }
    m_lastFilled = filled;
}

WebPageDownloads::WebPageDownloads(DownloadList& list, QObject* parent)
    : QObject(parent)
    , m_list(list)
{
    connect(&list, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom) {
                // Each changed row in the range is checked again. A change can report only rows
                // that are completed now.
                look(top.row(), bottom.row());
            });
    connect(&list, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    // Keys are read while the rows still exist, just before removal, so removed
                    // items can report again if they are added back.
                    m_reported.remove(m_list.keyAt(row));
                }
            });
    // After a reset the rows that are web pages now have been seen already.
    connect(&list, &QAbstractItemModel::modelReset, this, [this] {
        // After a reset, pages that were already completed are marked as seen, so only later
        // completions are reported.
        m_reported.clear();
        for (int row = 0; row < m_list.rowCount(); ++row) {
            const DownloadItem& item = m_list.at(row);
            if (item.state == DownloadState::Completed && isWebPageType(item.type)) {
                m_reported.insert(item.key);
            }
        }
    });
}

bool WebPageDownloads::isWebPageType(const QString& type)
{
    const QString lower = type.toLower();
    return lower == u"htm"_s || lower == u"html"_s || lower == u"asp"_s;
}

void WebPageDownloads::look(int firstRow, int lastRow)
{
    // The range is clamped to 0 and to the current row count. A row that leaves Completed is
    // forgotten, so a redownload that again yields a page is reported again.
    for (int row = qMax(0, firstRow); row <= lastRow && row < m_list.rowCount(); ++row) {
        const DownloadItem& item = m_list.at(row);
        if (item.state != DownloadState::Completed) {
            m_reported.remove(item.key);
        } else if (isWebPageType(item.type) && !m_reported.contains(item.key)) {
            m_reported.insert(item.key);
            emit webPageDownloaded(item.key);
        }
    }
}
