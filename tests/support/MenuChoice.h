#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QEvent>

namespace zorvtest {

// Chooses a menu entry as the user does and lets its command run: the windows run a menu
// entry's command from the event loop just after the entry is chosen.
inline void choose(QAction* action)
{
    action->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

} // namespace zorvtest
