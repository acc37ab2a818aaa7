#pragma once

#include "platform/ProcessSetup.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>

namespace zorvtest {

// Headless, sandboxed from the user's real folders, and (as root) without the browser
// engine's sandbox. Runs before the application object exists.
inline void prepareTestProcess()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    prepareWebEngineEnvironment();
}

} // namespace zorvtest

// A test of the core: like QTEST_GUILESS_MAIN, with the test process prepared first. It runs
// on a QCoreApplication, so nothing in it can need widgets.
#define ZORV_CORE_TEST_MAIN(TestObject)                                                            \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        zorvtest::prepareTestProcess();                                                            \
        QCoreApplication app(argc, argv);                                                          \
        QCoreApplication::setApplicationName(QStringLiteral("QelvoZORV-test"));                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        TestObject tc;                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
