#include "tests/server/support.h"

// Server logs go to stderr; keep test output to failures.
static ::testing::Environment* const quiet_logs = ::testing::AddGlobalTestEnvironment(new server::testing::QuietLogs);
