#pragma once

#include "CoreTestContext.h"
#include "app/Forms.h"
#include "app/UiServices.h"

namespace zorvtest {

// What a window is handed besides the core context: a window directory and the services of
// the user interface.
struct TestContext : CoreTestContext {
    ~TestContext() override;

    Forms forms;
    UiServices ui{services, forms};
};

} // namespace zorvtest
