#pragma once
// A bare engine with the platform's frame hooks, an in-memory preference store and the scripted
// ads SDK and consent platform, for driving AdManager without the game around it.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/platform/main_thread.h"
#include "engine/platform/network.h"
#include "engine/platform/platform.h"
#include "engine/platform/preference_store.h"
#include "engine/platform/scripted_ads.h"
#include "src/ads/ad_manager.h"

namespace bongaro::testing {

class AdFixture : public ::testing::Test {
 protected:
  using Kind = engine::ads::AdKind;
  using Status = engine::ads::ConsentStatus;

  AdFixture() {
    engine::set_preferences(&prefs);
    engine::platform::install(engine);
    engine::network::force(true);
    engine::ads::set_sdk(sdk);
    engine::ads::set_consent(consent);
  }
  ~AdFixture() override {
    engine::network::force(std::nullopt);
    engine::ads::set_sdk(nullptr);
    engine::ads::set_consent(nullptr);
    engine::platform::clear_posted();
    engine::set_preferences(nullptr);
  }

  // A controller on its own object, switched on (its start-up begins with the next frame).
  AdManager& add_controller(const char* name = "ad") {
    engine::Object* o = engine::Object::create(name);
    return o->add<AdManager>();
  }
  void run(float seconds) { engine.run_for(seconds, 1.0f / 60.0f); }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) engine.step(1.0f / 60.0f);
  }
  // A controller through start-up with consent not required; the slot loads it starts stay pending.
  AdManager& ready_controller() {
    AdManager& ad = add_controller();
    sdk->fill(Kind::banner);
    frames(4);
    EXPECT_TRUE(AdManager::isInitialized);
    return ad;
  }

  engine::PreferenceStore prefs;
  engine::Engine engine;  // after prefs: torn down first
  std::shared_ptr<engine::ads::ScriptedAdSdk> sdk = std::make_shared<engine::ads::ScriptedAdSdk>();
  std::shared_ptr<engine::ads::ScriptedConsent> consent = std::make_shared<engine::ads::ScriptedConsent>();
  engine::log::Capture log;
};

}  // namespace bongaro::testing
