#include "CoreTestContext.h"

#include <QCoreApplication>
#include <QDir>

namespace zorvtest {

CoreTestContext::CoreTestContext()
    : CoreTestContext(QDir::tempPath() + u'/' + QCoreApplication::applicationName()
                      + QStringLiteral("-XXXXXX"))
{
}

CoreTestContext::CoreTestContext(const QString& templatePath)
    : dir(templatePath)
    , store(dir.filePath(QStringLiteral("config")))
    , registry(dir.filePath(QStringLiteral("registry/user")),
               dir.filePath(QStringLiteral("registry/machine")))
    , services{
          store, shared, clock, pump, prompter, shell, registry,
          // Nothing listens on port 1: a test that needs a site points the addresses at its own.
          AppConfig::forBases(QStringLiteral("http://127.0.0.1:1"),
                              QStringLiteral("http://127.0.0.1:1")),
          dir.filePath(QStringLiteral("bin/zorv")), dir.filePath(QStringLiteral("bin/")),
          QStringLiteral("Test System[64位]")}
{
    // The program's own folder is in the temporary folder too, and so is a test's SaveList.dat.
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));
}

CoreTestContext::~CoreTestContext()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString CoreTestContext::path(const QString& relative) const { return dir.filePath(relative); }

} // namespace zorvtest
