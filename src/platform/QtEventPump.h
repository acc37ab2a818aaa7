/*
 * Pumps the thread's Qt events on request and times each run, which due() measures against a step.
 */
#pragma once

#include "platform/EventPump.h"

#include <QElapsedTimer>

class QtEventPump final : public EventPump {
public:
    void pump() override;
    void wait(int maxMilliseconds) override;
    bool due() const override;

private:
    QElapsedTimer m_lastRun; // since the events last ran
};
