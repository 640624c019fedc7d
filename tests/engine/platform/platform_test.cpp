#include "engine/platform/platform.h"

#include <gtest/gtest.h>

#include "engine/platform/http.h"
#include "engine/platform/preference_store.h"
#include "tests/engine/platform/temp_dir.h"

namespace engine::platform {
namespace {

// A request that fails before any network use: it is delivered by the next poll.
http::Request invalid_request() {
  http::Request r;
  r.url = "http://127.0.0.1/";
  r.body = "a GET cannot carry this";
  return r;
}

TEST(PlatformTest, TheFrameLoopDeliversRequestsInItsNetworkPhase) {
  Engine engine;
  HookId hook = install(engine);
  int delivered = 0;
  http::send(invalid_request(), [&](const http::Response&) { ++delivered; });
  EXPECT_EQ(delivered, 0);
  engine.step(0.016f);
  EXPECT_EQ(delivered, 1);

  engine.remove_hook(hook);
  http::send(invalid_request(), [&](const http::Response&) { ++delivered; });
  engine.step(0.016f);
  EXPECT_EQ(delivered, 1);
  http::cancel_all();
}

TEST(PlatformTest, ShutdownSavesPreferencesAndDropsPendingRequests) {
  testing::TempDir dir;
  const auto path = dir.path() / "preferences.sqlite3";
  auto store = PreferenceStore::open(path);
  set_preferences(store.get());
  preferences().set_int("coins", 12);
  bool called = false;
  http::send(invalid_request(), [&](const http::Response&) { called = true; });

  shutdown();
  set_preferences(nullptr);
  http::poll();
  EXPECT_FALSE(called);
  EXPECT_EQ(http::client().pending(), 0u);
  store.reset();
  EXPECT_EQ(PreferenceStore::open(path)->get_int("coins"), 12);
}

}  // namespace
}  // namespace engine::platform
