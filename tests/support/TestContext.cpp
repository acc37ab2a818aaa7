/*
 * Tears down a window test's context: unloads the forms, then deletes objects already queued for
 * deferred deletion.
 */
#include "TestContext.h"

#include <QCoreApplication>

namespace zorvtest {

TestContext::~TestContext()
{
    forms.unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace zorvtest
