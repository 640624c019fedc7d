/*
 * Starts an embedded server on the given folder, creates one user record per player in its store
 * and stops it again. The fixed table of ten is one possible input.
 */
#pragma once
// Other players of one festival, written into a backend data folder before the game starts on it.
#include <string>
#include <filesystem>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/server.h"
#include "src/build_settings.h"

namespace bongaro::testing {

using Player = std::pair<std::string, int>;  // name, the festival's score

// Ordered from highest to lowest with no two scores equal, and it ends on a zero. The static lives
// until the program ends, so the reference stays good.
inline const std::vector<Player>& ten_players() {
  static const std::vector<Player> players = {{"キング", 3000}, {"ドラム", 1200}, {"ボンゴ", 800}, {"ゴリラ5", 450},
                                              {"タイコ", 300},  {"ポコ", 120},    {"ゴリラ9", 60},  {"ドン", 30},
                                              {"ゴリラ2", 1},   {"ねむい", 0}};
  return players;
}

inline void seed_players(const std::filesystem::path& backend_dir, int festival, const std::vector<Player>& players) {
  server::ServerOptions options;
  options.data_dir = backend_dir;
  options.app_key = build::kAppKey;
  server::EmbeddedServer server;
  server.start(options);
  // Seven score and day slots are reused in turn: festival 7 gives slot 7, festival 8 slot 1
  // again. Festivals count from 1; 0 would give slot 0, which the loop below never fills.
  const int k = (festival - 1) % 7 + 1;
  for (const auto& [name, score] : players) {
    nlohmann::json r = {{"name", name}, {"first", "2022-12-31 00:00:00Z"}, {"kingCnt", 0}, {"straightwins", 0},
                        {"skin", score % 10}, {"totalScore", score}};
    for (int i = 1; i <= 7; ++i) {
      r["score" + std::to_string(i)] = i == k ? score : 0;
      r["day" + std::to_string(i)] = i == k ? festival : 0;
    }
    server.store().create("bongaro_user", r);
  }
  server.stop();
}

}  // namespace bongaro::testing
