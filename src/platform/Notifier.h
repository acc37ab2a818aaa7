#pragma once

#include <QObject>
#include <QString>

// Notices to the desktop (a bubble that goes by itself). Sending one never waits, and where the
// desktop shows none nothing happens.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Notifier() override = default;
    virtual void notify(const QString& summary, const QString& body) = 0;

signals:
    // The user clicked the last notice.
    void activated();
};
