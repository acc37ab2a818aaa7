#pragma once

#include "CoreTestMain.h"

#include <QApplication>

// Like QTEST_MAIN, with the test process prepared first: a test of windows.
#define ZORV_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        zorvtest::prepareTestProcess();                                                            \
        QApplication app(argc, argv);                                                              \
        QApplication::setApplicationName(QStringLiteral("QelvoZORV-test"));                        \
        QApplication::setQuitOnLastWindowClosed(false);                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        TestObject tc;                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
