// Frames of the game while large ranking answers arrive from a stand-in backend on loopback
// HTTPS: the longest frame and the 99th percentile over every frame from the request to the end
// of the routine, beside the target of no frame over 50 ms, and the bytes the answer put in the
// log. Answers: a ranking of 1,000 records as long as a record can be (just under the size a
// read accepts), the same size of small values (refused for their count), of nesting (refused
// for depth), and 16 MB (refused while it arrives). For comparison, the time a parse of the
// first answer takes on the calling thread, as the game did before.
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/platform/http.h"
#include "engine/platform/network.h"
#include "engine/platform/platform.h"
#include "engine/platform/preference_store.h"
#include "server/http/tls_certificate.h"
#include "src/online/ncmb_client.h"
#include "src/online/ncmb_request.h"
#include "src/online/online_bongaro.h"
#include "src/online/online_bongaro_answer.h"
#include "src/state/key.h"
#include "tests/support/server_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTargetMs = 50;
constexpr int kRounds = 5;

// A record of the game's members, its name padded so the record takes `bytes`.
std::string record(int i, std::size_t bytes) {
  std::string r = R"({"objectId":"id)" + std::to_string(100000 + i) +
                  R"(","createDate":"2024-01-01T00:00:00.000Z","updateDate":"2024-01-01T00:00:00.000Z",)"
                  R"("acl":{"*":{"read":true}},"first":"","kingCnt":1,"straightwins":2,"skin":3,"totalScore":99999,)"
                  R"("score1":1,"score2":2,"score3":3,"score4":4,"score5":5,"score6":6,"score7":7,)"
                  R"("day1":1,"day2":2,"day3":3,"day4":4,"day5":5,"day6":6,"day7":7,"name":")";
  r += std::string(bytes > r.size() + 2 ? bytes - r.size() - 2 : 0, 'n');
  return r + "\"}";
}

std::string envelope(const std::string& inner) { return R"({"count":1000,"results":[)" + inner + "]}"; }

struct Answer {
  const char* name;
  std::string body;
};

std::vector<Answer> answers() {
  const std::size_t limit = bongaro::ncmb::kMaxReadAnswerBytes - 64;
  std::vector<Answer> out;
  std::string records;
  for (int i = 0; i < 1000; ++i) records += (i ? "," : "") + record(i, limit / 1000 - 2);
  out.push_back({"1,000 longest records", envelope(records)});
  std::string values;
  while (values.size() + 2 < limit - 64) values += values.empty() ? "0" : ",0";
  out.push_back({"small values (refused)", R"({"count":1,"results":[],"x":[)" + values + "]}"});
  const std::size_t half = (limit - 64) / 2;
  out.push_back({"nesting (refused)", std::string(half, '[') + std::string(half, ']')});
  out.push_back({"16 MB (refused)", envelope(record(0, (16u << 20) - 64))});
  return out;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

engine::Routine observe(engine::Routine call, bool* done) {
  co_await call;
  *done = true;
}

}  // namespace

int main() {
  char folder_name[] = "/tmp/bench-answer-frames-XXXXXX";
  if (!mkdtemp(folder_name)) return 1;
  const std::filesystem::path folder = folder_name;
  server::create_self_signed_certificate(folder / "cert.pem", folder / "key.pem");
  httplib::SSLServer https((folder / "cert.pem").c_str(), (folder / "key.pem").c_str());
  const std::vector<Answer> all = answers();
  std::size_t serving = 0;
  https.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(all[serving].body, "application/json");
  });
  int result = 0;
  {
    bongaro::testing::ServerThread listening(https);
    engine::log::configure(engine::log::Level::warn);
    engine::PreferenceStore store;
    engine::set_preferences(&store);
    bongaro::Key::Init();
    engine::Engine engine;
    engine::platform::install(engine);
    engine::network::set_backend_is_loopback(true);
    engine::Object* o = engine::Object::create("online");
    auto& client = o->add<bongaro::NCMBTest>();
    client.settings = {"app-key", "client-key", listening.host(), (folder / "cert.pem").string(), {}};
    auto& service = o->add<bongaro::OnlineBongaro>();
    service.ncmbTest = &client;

    std::printf("%-24s %10s %9s %9s %9s %12s %s\n", "answer", "bytes", "frames", "max ms", "p99 ms", "log bytes",
                "target: every frame < 50 ms");
    for (serving = 0; serving < all.size(); ++serving) {
      std::vector<double> frames;
      std::size_t log_bytes = 0;
      bool listed = false;
      for (int round = 0; round < kRounds; ++round) {
        engine::log::Capture log;
        std::vector<int> scores;
        std::vector<std::string> names;
        bool done = false;
        engine::start_routine(o, observe(service.GetRanking(5, nullptr, &scores, nullptr, &names, nullptr,
                                                            [&] { listed = true; }),
                                         &done));
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!done && Clock::now() < deadline) {
          const auto start = Clock::now();
          engine.step(1.0f / 60.0f);
          const auto took = Clock::now() - start;
          frames.push_back(std::chrono::duration<double, std::milli>(took).count());
          // The rest of a 60 Hz frame, as the game's loop would wait for the display.
          std::this_thread::sleep_for(std::chrono::microseconds(16667) - took);
        }
        for (const auto& line : log.lines()) log_bytes += line.size() + 1;
      }
      const double max = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
      const double p99 = percentile(frames, 0.99);
      std::printf("%-24s %10zu %9zu %9.2f %9.2f %12zu %s%s\n", all[serving].name, all[serving].body.size(),
                  frames.size(), max, p99, log_bytes / kRounds, max < kTargetMs ? "met" : "MISSED",
                  serving == 0 ? (listed ? " (listed)" : " (NOT LISTED)") : "");
      if (max >= kTargetMs || (serving == 0 && !listed)) result = 1;
    }
    engine::http::cancel_all();
    engine::set_preferences(nullptr);
    listening.stop();
  }
  // What one parse of the first answer costs on the calling thread.
  const auto start = Clock::now();
  const auto parsed = bongaro::online::parse_ranking(all[0].body);
  std::printf("the first answer parsed on the calling thread: %.1f ms (%s)\n",
              std::chrono::duration<double, std::milli>(Clock::now() - start).count(), parsed ? "read" : "refused");
  std::filesystem::remove_all(folder);
  return result;
}
