#include "platform/Logging.h"

// Only warnings and worse show unless the rules switch a category on.
Q_LOGGING_CATEGORY(lcTransfers, "zorv.transfers", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetwork, "zorv.network", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLogin, "zorv.login", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCache, "zorv.cache", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBrowser, "zorv.browser", QtWarningMsg)
Q_LOGGING_CATEGORY(lcList, "zorv.list", QtWarningMsg)
