#pragma once

#include "platform/Notifier.h"

#include <QDBusConnection>

class QDBusPendingCallWatcher;

// Notices through the desktop's notification service (org.freedesktop.Notifications on the
// session bus). The call is sent without waiting for its answer; without a session bus or a
// service it goes nowhere.
class DesktopNotifier final : public Notifier {
    Q_OBJECT
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);
    void notify(const QString& summary, const QString& body) override;

private slots:
    void onActionInvoked(uint id, const QString& action);

private:
    QDBusConnection m_bus;
    uint m_lastId = 0;
    bool m_listening = false;
};
