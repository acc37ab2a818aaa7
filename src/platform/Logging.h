#pragma once

#include <QLoggingCategory>

// The program's trace, one category per area, quiet unless switched on, for instance:
//   QT_LOGGING_RULES="zorv.*=true" zorv 2> trace.txt
// zorv.transfers: what each download did and how it ended; zorv.network: requests, answers and
// transport errors; zorv.login: the site login; zorv.cache: the browser cache store;
// zorv.browser: the embedded browser's navigation; zorv.list: the saved download list.
Q_DECLARE_LOGGING_CATEGORY(lcTransfers)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcLogin)
Q_DECLARE_LOGGING_CATEGORY(lcCache)
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
Q_DECLARE_LOGGING_CATEGORY(lcList)
