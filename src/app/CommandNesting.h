#pragma once

#include <functional>

class QObject;

// A window's commands that serve the event loop from inside (a transfer, a crawl, an
// analysis, a login): while one runs, the window's parts are in use and the window must not be
// deleted. A deletion asked for meanwhile happens once the last such command has returned.
class CommandNesting final {
public:
    // busyElsewhere: work of the window's that does not run through run() (a login under way);
    // call settle() when it ends.
    explicit CommandNesting(QObject& window, std::function<bool()> busyElsewhere = {});

    // Runs work as one command of the window.
    void run(const std::function<void()>& work);
    // True while a command runs (or busyElsewhere says so).
    bool busy() const;
    // The window is to be deleted: true when that must wait until nothing runs any more (the
    // window is then deleted later), false when it may go now.
    bool deferDeletion();
    // Work has ended: a deletion that waited happens now when nothing else runs.
    void settle();

private:
    QObject& m_window;
    std::function<bool()> m_busyElsewhere;
    int m_depth = 0;
    bool m_deletionWaits = false;
};
