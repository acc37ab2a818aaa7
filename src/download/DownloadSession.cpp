#include "download/DownloadSession.h"

#include "app/AppServices.h"
#include "app/SharedSettings.h"
#include "download/DownloadListCommands.h"
#include "download/DownloadScheduler.h"
#include "download/Method1Transfer.h"
#include "download/Method2Slots.h"
#include "download/SiteLogin.h"
#include "net/Inet.h"

DownloadSession::DownloadSession(AppServices& app, QNetworkAccessManager& network, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_inet(std::make_unique<Inet>(network, app.clock, app.pump))
    , m_scheduler(std::make_unique<DownloadScheduler>(m_list, *m_inet, app.shared, app.clock,
                                                      app.pump, app.prompter))
    , m_method2(std::make_unique<Method2Slots>(m_list, network, app.clock, *m_scheduler))
    , m_commands(
          std::make_unique<DownloadListCommands>(m_list, *m_scheduler, app.prompter, app.shell))
    , m_webPages(std::make_unique<WebPageDownloads>(m_list))
{
    m_inet->setObjectName(QStringLiteral("Inet1"));
    m_scheduler->setMethod2(m_method2.get());
}

DownloadSession::~DownloadSession()
{
    // The slots end their transfers while the scheduler they report to is still there.
    m_scheduler->setMethod2(nullptr);
    m_method2.reset();
}

void DownloadSession::begin()
{
    m_app.shared.loadDownloadWindowSettings();
    // After the settings: the last-done time is now, the same-name option the stored one.
    m_scheduler->reset();
    Method1Transfer::applyProxySettings(*m_inet, m_app.shared);
}

void DownloadSession::end()
{
    m_scheduler->StopDownload();
    m_inet->Cancel();
    m_list.clear();
}

void DownloadSession::announceHandOff() { emit handedOff(); }
