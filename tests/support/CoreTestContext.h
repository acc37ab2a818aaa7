#pragma once

#include "Fakes.h"
#include "app/AppServices.h"
#include "app/IniRegistryBackend.h"
#include "app/SharedSettings.h"
#include "platform/IniSettingsStore.h"

#include <QTemporaryDir>

namespace zorvtest {

// Everything a core object is handed, built in a temporary folder: settings, registry, fake
// clock and pump, recording prompter and shell.
struct CoreTestContext {
    CoreTestContext();
    // The temporary folder made from templatePath (as QTemporaryDir takes it): inside another
    // test's folder, for a process that is killed before it can remove its own.
    explicit CoreTestContext(const QString& templatePath);
    virtual ~CoreTestContext();

    // A path inside the temporary folder.
    QString path(const QString& relative) const;

    QTemporaryDir dir;
    FakeClock clock;
    FakeEventPump pump{&clock};
    RecordingPrompter prompter;
    RecordingShell shell;
    IniSettingsStore store;
    SharedSettings shared{store};
    IniRegistryBackend registry;
    AppServices services;
};

} // namespace zorvtest
