/*
 * Checks how the platform layer ties requests and preferences to the engine's frame loop and to
 * shutdown. Stepping an engine with the hook installed delivers finished requests, and the
 * autosave flushes a changed store as engine time passes. The current preference store and the
 * request client are shared by the whole process, so the tests detach their store and drop
 * leftover requests before they end.
 */
#include "engine/platform/platform.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/platform/http.h"
#include "engine/platform/preference_store.h"
#include "tests/support/temp_dir.h"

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
  // Sending does not call back by itself, even for a request that is bound to fail.
  EXPECT_EQ(delivered, 0);
  engine.step(0.016f);
  EXPECT_EQ(delivered, 1);

  engine.remove_hook(hook);
  http::send(invalid_request(), [&](const http::Response&) { ++delivered; });
  engine.step(0.016f);
  EXPECT_EQ(delivered, 1);
  // With the hook gone the second request is still waiting, and its callback refers to a local of
  // this test, so it is dropped here.
  http::cancel_all();
}

TEST(PlatformTest, ShutdownSavesPreferencesAndDropsPendingRequests) {
  bongaro::testing::TempDir dir;
  const auto path = dir.path() / "preferences.sqlite3";
  auto store = PreferenceStore::open(path);
  set_preferences(store.get());
  preferences().set_int("coins", 12);
  bool called = false;
  http::send(invalid_request(), [&](const http::Response&) { called = true; });

  shutdown();
  // Detached before the store is destroyed below, so that the shared pointer does not dangle.
  set_preferences(nullptr);
  // A request that survived the shutdown would be delivered by this poll.
  http::poll();
  EXPECT_FALSE(called);
  EXPECT_EQ(http::client().pending(), 0u);
  store.reset();
  EXPECT_EQ(PreferenceStore::open(path)->get_int("coins"), 12);
}

// Counts saves and fails them while asked to.
class CountingBackend : public PreferenceStore::Backend {
 public:
  // Both are references, so the test can read the count and switch the failure on and off after
  // the store has taken over the backend.
  explicit CountingBackend(int& saves, bool& failing) : saves_(saves), failing_(failing) {}
  std::map<std::string, PreferenceStore::Value> load() override { return {}; }
  bool save(const std::map<std::string, PreferenceStore::Value>&) override {
    ++saves_;
    return !failing_;
  }

 private:
  int& saves_;
  bool& failing_;
};

TEST(PlatformTest, AutosaveFlushesChangesWithinTheIntervalAndOnlyWhenSomethingChanged) {
  int saves = 0;
  bool failing = false;
  PreferenceStore store(std::make_unique<CountingBackend>(saves, failing));
  set_preferences(&store);
  Engine engine;
  install_preference_autosave(engine, 3);
  auto run = [&](float seconds) { engine.run_for(seconds, 0.05f); };

  run(10);
  EXPECT_EQ(saves, 0) << "nothing changed, nothing written";
  store.set_int("dailyScore", 1);
  // Slightly longer than the interval of 3, to leave room for the 0.05 s steps.
  run(3.1f);
  EXPECT_EQ(saves, 1) << "a change is on disk within the interval";
  store.set_int("dailyScore", 2);
  store.set_int("dailyScore", 3);
  run(0.5f);
  EXPECT_EQ(saves, 1) << "at most one flush per interval";
  run(3);
  EXPECT_EQ(saves, 2);
  EXPECT_FALSE(store.has_unsaved_changes());

  // A store that cannot be written is not hammered: the waits double, up to a minute.
  failing = true;
  store.set_int("dailyScore", 4);
  run(60);
  // Two saves came before, so the bounds allow two to five tries in these 60 seconds; a try every
  // 3 seconds would make about twenty.
  EXPECT_GE(saves, 4);
  EXPECT_LE(saves, 7);
  EXPECT_TRUE(store.has_unsaved_changes()) << "the change stays to be written";
  failing = false;
  // The wait between tries grows to a minute at most, so 61 seconds are sure to contain one.
  run(61);
  EXPECT_FALSE(store.has_unsaved_changes());
  set_preferences(nullptr);
}

}  // namespace
}  // namespace engine::platform
