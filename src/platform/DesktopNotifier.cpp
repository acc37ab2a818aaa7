/*
 * Shows notices through the desktop notification service on the given bus without waiting for its
 * replies. Each Notify passes the id the service returned for the previous notice, so the service
 * can replace that notice instead of stacking another. The first notice subscribes to
 * ActionInvoked, and a click on the latest notice emits activated.
 */
#include "platform/DesktopNotifier.h"

#include "platform/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent)
    : Notifier(parent)
    , m_bus(std::move(bus))
{
}

void DesktopNotifier::notify(const QString& summary, const QString& body)
{
    if (!m_bus.isConnected()) {
        return;
    }
    if (!m_listening) {
        // If this connect fails, m_listening stays false and the next notice tries again.
        m_listening = m_bus.connect(kService, kPath, kService, u"ActionInvoked"_s, this,
                                    SLOT(onActionInvoked(uint, QString)));
    }
    // m_lastId starts at 0, which asks the service for a new notice; the timeout -1 leaves the
    // duration to the service.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, u"Notify"_s);
    // app name, id to replace, icon, summary, body, actions (key, label), hints, timeout
    call << u"QelvoZORV"_s << m_lastId << u"folder-download"_s << summary << body
         << QStringList{u"default"_s, u"打开下载窗口"_s} << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    qCDebug(lcTransfers) << "no notice shown:" << reply.error().message();
                } else {
                    // Kept for the next Notify and for matching clicks in onActionInvoked.
                    m_lastId = reply.value();
                }
                done->deleteLater();
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action)
{
    // Only the latest notice counts; clicks on notices replaced since, or any click before an id
    // came back (m_lastId 0), are ignored.
    if (id != 0 && id == m_lastId && !action.isEmpty()) {
        emit activated();
    }
}
