/*
 * Counts the window's commands in flight and holds back its deletion while any runs or
 * busyElsewhere reports work; settle() hands the window to deleteLater once everything has
 * returned.
 */
#include "app/CommandNesting.h"

#include <QObject>

CommandNesting::CommandNesting(QObject& window, std::function<bool()> busyElsewhere)
    : m_window(window)
    , m_busyElsewhere(std::move(busyElsewhere))
{
}

void CommandNesting::run(const std::function<void()>& work)
{
    ++m_depth;
    work();
    --m_depth;
    // With nested commands only the outermost return finds the depth at zero, so a deletion asked
    // for inside waits for it.
    settle();
}

bool CommandNesting::busy() const { return m_depth > 0 || (m_busyElsewhere && m_busyElsewhere()); }

bool CommandNesting::deferDeletion()
{
    if (!busy()) {
        return false;
    }
    m_deletionWaits = true;
    return true;
}

void CommandNesting::settle()
{
    if (m_deletionWaits && !busy()) {
        m_deletionWaits = false;
        m_window.deleteLater();
    }
}
