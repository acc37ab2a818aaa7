#include "download/DownloadSession.h"

#include "app/AppServices.h"
#include "app/SharedSettings.h"
#include "download/DownloadListCommands.h"
#include "download/DownloadListStore.h"
#include "download/DownloadScheduler.h"
#include "download/Method1Transfer.h"
#include "download/Method2Slots.h"
#include "download/SiteLogin.h"
#include "net/Inet.h"
#include "platform/Prompter.h"

using namespace Qt::StringLiterals;

DownloadSession::DownloadSession(AppServices& app, QNetworkAccessManager& network,
                                 QString listDatabase, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_listDatabase(std::move(listDatabase))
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
    connect(&app.shared, &SharedSettings::changed, this, [this](SharedSettings::Key key) {
        if (key == SharedSettings::Key::RememberDownloadList) {
            rememberingChanged();
        }
    });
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
    m_begun = true;
    if (m_app.shared.RememberDownloadList() && !m_store) {
        restoreList();
    }
}

void DownloadSession::end()
{
    m_scheduler->StopDownload();
    m_inet->Cancel();
    // The list is saved as the stopped transfers left it; emptying it is no change to save.
    m_store.reset();
    m_list.clear();
    m_begun = false;
}

std::unique_ptr<DownloadListStore> DownloadSession::openStore(QList<DownloadItem>* savedRows)
{
    if (m_listDatabase.isEmpty()) {
        return nullptr;
    }
    auto store = std::make_unique<DownloadListStore>(m_listDatabase);
    DownloadListStore::Opening opening = store->open();
    switch (opening.outcome) {
    case DownloadListStore::Outcome::Opened:
        break;
    case DownloadListStore::Outcome::SetAside:
        m_app.prompter.message(u"下载列表的数据库文件已损坏，无法读取。它已改名保存为：\n"_s
                                   + opening.setAsidePath + u"\n下载列表从空列表开始。"_s,
                               Prompter::Icon::Critical);
        break;
    case DownloadListStore::Outcome::InUse:
        m_app.prompter.message(u"下载列表正由另一个正在运行的本程序使用，"
                               "这次的下载列表不会被记住。"_s,
                               Prompter::Icon::Information);
        return nullptr;
    case DownloadListStore::Outcome::Unavailable:
        m_app.prompter.message(u"无法打开下载列表的数据库文件：\n"_s + m_listDatabase
                                   + u"\n这次的下载列表不会被记住。"_s,
                               Prompter::Icon::Critical);
        return nullptr;
    }
    if (savedRows) {
        *savedRows = std::move(opening.rows);
    }
    return store;
}

void DownloadSession::restoreList()
{
    QList<DownloadItem> saved;
    m_store = openStore(&saved);
    if (!m_store) {
        return;
    }
    // Rows handed over before the window loaded come after the saved ones; a saved row keeps
    // its place and state when the same address was handed over again.
    QList<DownloadItem> handed;
    handed.reserve(m_list.count());
    for (int row = 0; row < m_list.count(); ++row) {
        handed.append(m_list.at(row));
    }
    QStringList unsaved;
    {
        DownloadList::Batch batch(m_list);
        if (!saved.isEmpty() && !handed.isEmpty()) {
            m_list.clear();
        }
        for (const DownloadItem& item : std::as_const(saved)) {
            m_list.appendItem(item);
        }
        for (const DownloadItem& item : std::as_const(handed)) {
            if (m_list.appendItem(item) || saved.isEmpty()) {
                unsaved.append(item.key);
            }
        }
    }
    m_store->follow(&m_list);
    m_store->markUnsaved(unsaved);
}

void DownloadSession::rememberingChanged()
{
    if (m_app.shared.RememberDownloadList()) {
        // Turned on while the window shows a list: saved from now on, as it is.
        if (m_begun && !m_store) {
            m_store = openStore(nullptr);
            if (m_store) {
                m_store->follow(&m_list);
                m_store->saveWholeList();
            }
        }
        return;
    }
    // Turned off: the list is forgotten, and what was saved of it goes.
    if (m_store) {
        m_store->follow(nullptr);
        m_store.reset();
    }
    if (!m_listDatabase.isEmpty()) {
        DownloadListStore::remove(m_listDatabase);
    }
}

void DownloadSession::announceHandOff() { emit handedOff(); }
