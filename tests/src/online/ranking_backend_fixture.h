/*
 * Gives each test its own backend, engine, preference store and online service, joined so that
 * requests go through a real client. SetUp starts the backend first, then prepares the local
 * player state and the service, and last creates the player's record and keeps its id as the local
 * user id. Tests add rivals with add_player, which writes straight to the backend's store without
 * a request, and let game time pass with run_for.
 */
#pragma once
// The ranking service against the real backend, embedded on loopback HTTPS, with the player's
// own record already on it, for the list and profile dialogs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/platform/platform.h"
#include "engine/platform/preference_store.h"
#include "engine/tween/tween_manager.h"
#include "src/online/online_bongaro.h"
#include "src/online/ranking_dialog_state.h"
#include "src/performance/skin_manager.h"
#include "src/state/key.h"
#include "tests/support/backend_client_test.h"

namespace bongaro::testing {

class RankingBackendTest : public BackendClientTest {
 protected:
  static constexpr int kFestival = 200;

  void SetUp() override {
    start_backend();
    frame_pause = std::chrono::microseconds(300);

    // The store has to be in place before the Key calls below, which keep the player's state in
    // it.
    engine::set_preferences(&store);
    Key::Init();
    RankingDialogState::putScore.fill(0);
    use_loopback_network();
    engine::platform::install(engine);
    engine::install_tweens(engine);

    skins = &engine::Object::create("skins")->add<SkinManager>();
    skins->skinSprites = {"skin_icon_0", "skin_icon_1", "skin_icon_2"};

    engine::Object* o = engine::Object::create("online");
    auto& client = add_client(o);
    service = &o->add<OnlineBongaro>();
    service->ncmbTest = &client;

    Key::SaveName("me");
    Key::SaveToday(kFestival);
    Key::SaveAddHistory(0, 0, kFestival);
    Key::SaveDailyScore(200);
    // The record's score equals the day score saved above, so the local and stored state agree
    // from the start.
    Key::SaveID(add_player("me", 200));
  }

  // A record with `score` in today's festival; returns its id.
  std::string add_player(const std::string& name, int score, int skin = 0, int kingCnt = 0, int straightwins = 0,
                         int festival = kFestival) {
    // Slots are numbered from 1 and reused in a cycle. With a history of 7, festival 200 gets 199
    // % 7 + 1 = 4, and so does festival 193; only the day field tells the two apart.
    const int k = (festival - 1) % Key::kHistoryLength + 1;
    nlohmann::json r = {{"name", name},       {"first", "2023-01-01 00:00:00Z"}, {"kingCnt", kingCnt},
                        {"straightwins", straightwins}, {"skin", skin},          {"totalScore", score}};
    for (int i = 1; i <= Key::kHistoryLength; ++i) {
      r["score" + std::to_string(i)] = i == k ? score : 0;
      r["day" + std::to_string(i)] = i == k ? festival : 0;
    }
    return backend.store().create("bongaro_user", r).object_id;
  }

  // Game time in frames (answers arriving meanwhile are taken).
  void run_for(float seconds) {
    for (float t = 0; t < seconds; t += 1.0f / 60) engine.step(1.0f / 60);
  }

  engine::PreferenceStore store;
  SkinManager* skins = nullptr;
  OnlineBongaro* service = nullptr;
};

}  // namespace bongaro::testing
