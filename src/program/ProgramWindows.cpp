/*
 * Builds the program's windows around one download session. The session uses the network manager
 * from ui, or one owned here when ui names none. The launcher is made at once, and the other
 * windows are registered as factories in ui's form directory, so each is built on first use. Close
 * signals, hand-offs and the scheduler's finished signal link the windows to each other and to the
 * desktop notifier. Destruction unloads every form before the members go, so no window outlives
 * the session it shows.
 */
#include "program/ProgramWindows.h"

#include "app/Forms.h"
#include "app/UiServices.h"
#include "cache/fIEcache.h"
#include "download/DownloadScheduler.h"
#include "download/DownloadSession.h"
#include "download/fFileDownload.h"
#include "platform/Notifier.h"
#include "search/fWebSearch.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

using namespace Qt::StringLiterals;

QString ProgramWindows::finishedSummary() { return u"下载列表已完成"_s; }

QString ProgramWindows::finishedBody(int completed, int failed)
{
    return u"已完成："_s + QString::number(completed) + u"，失败："_s + QString::number(failed);
}

ProgramWindows::ProgramWindows(UiServices& ui, const ProgramWindowParts& parts, StartupSteps steps,
                               std::function<void()> endProgram)
    : m_ui(ui)
{
    // m_ownNetwork is declared before m_downloads, so members are destroyed in reverse order and
    // the owned manager outlives the session that uses it.
    QNetworkAccessManager* network = ui.network;
    if (!network) {
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        network = m_ownNetwork.get();
    }
    m_downloads = std::make_unique<DownloadSession>(ui.app, *network, parts.listDatabase);

    Forms& forms = ui.forms;
    m_launcher = new fCover(ui, std::move(steps), std::move(endProgram));
    // The factory never builds a launcher: it hands out the one made above, and the QPointer
    // yields null once that one has been deleted, not a dangling pointer.
    forms.registerForm(u"fCover"_s,
                       [cover = QPointer<fCover>(m_launcher)] { return cover.data(); });
    forms.registerForm(u"fWebSearch"_s, [this] {
        auto* window = new fWebSearch(m_ui, *m_downloads);
        // The window itself is the context object, so this connection goes with it. Closing the
        // search window brings the launcher back only while the download window is not loaded.
        QObject::connect(window, &fWebSearch::closed, window,
                         [this] { showLauncherUnlessLoaded(u"fFileDownload"_s); });
        return window;
    });
    forms.registerForm(u"fFileDownload"_s, [this] {
        auto* window = new fFileDownload(m_ui, *m_downloads);
        QObject::connect(window, &fFileDownload::closed, window,
                         [this] { showLauncherUnlessLoaded(u"fWebSearch"_s); });
        return window;
    });
    // ui and the cache store are captured by reference and the locations by copy, so the store
    // behind parts must outlive every fIEcache this factory makes.
    forms.registerForm(u"fIEcache"_s,
                       [&ui, &store = parts.cacheStore, locations = parts.cacheLocations] {
                           return new fIEcache(ui, store, locations);
                       });

    // A finished list is announced on the desktop; clicking the notice brings the download
    // window forward.
    if (Notifier* notifier = ui.notifier) {
        // The notifier is the context object, so announcements stop if it is destroyed before the
        // scheduler.
        QObject::connect(&m_downloads->scheduler(), &DownloadScheduler::listFinished, notifier,
                         [notifier](int completed, int failed) {
                             notifier->notify(finishedSummary(), finishedBody(completed, failed));
                         });
        // Tied to the session's lifetime, so a click on a notice after the session is gone shows
        // nothing.
        QObject::connect(notifier, &Notifier::activated, m_downloads.get(),
                         [this] { m_ui.forms.show(u"fFileDownload"_s); });
    }

    // Articles handed over: the download window comes forward, loaded when it was not.
    QObject::connect(m_downloads.get(), &DownloadSession::handedOff, m_downloads.get(), [this] {
        // loadAs yields null when the window cannot be had, in which case the hand-off brings
        // nothing forward.
        if (auto* window = m_ui.forms.loadAs<fFileDownload>(u"fFileDownload"_s)) {
            window->showForHandOff();
        }
    });
}

ProgramWindows::~ProgramWindows()
{
    // The windows go before the session they show.
    m_ui.forms.unloadAll();
    // Windows whose deletion was only posted are deleted here, while m_downloads still exists.
    // Without this they could be deleted later, from the event loop, after the session is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ProgramWindows::showLauncherUnlessLoaded(const QString& otherWindow)
{
    // The launcher returns only when neither main window is left open.
    if (!IsFormLoaded(otherWindow)) {
        m_ui.forms.show(u"fCover"_s);
    }
}
