#pragma once

#include <QString>

// What a transfer method shares with the scheduler that starts it: the busy flag, the time of
// the last finished transfer, and the status-bar panels. The scheduler is the one host.
class TransferHost {
public:
    virtual ~TransferHost() = default;
    virtual bool TransferBusy() const = 0;
    // Clearing the flag while a method-1 transfer runs is its order to cancel.
    virtual void setTransferBusy(bool busy) = 0;
    // A transfer finished now; the interval before the next start counts from here.
    virtual void markTransferDone() = 0;
    // A transfer ended, whichever way, and its slot is free: the next may start as soon as the
    // interval allows.
    virtual void transferEnded() = 0;
    // The server of url asked to be left alone for that many seconds (a 429 or 503 with its
    // time): no transfer to its host starts before they have passed.
    virtual void backOff(const QString& url, int seconds) = 0;
    // Status-bar panels 1 to 4.
    virtual void setPanelText(int panel, const QString& text) = 0;
};
