// The cost to the frame loop of loading house ads: frames run at 60 per second while the banner,
// a rewarded and an interstitial ad are loaded again every 3 s (the controller's retry pace),
// against the embedded backend (full-screen pictures fetched and decoded), against a port nobody
// listens on, and against a backend that accepts connections but never answers. Each frame's
// work (the engine's step, which moves the transfers on and delivers what finished) is timed.
// Target: no frame spends more than 4 ms on it (a quarter of a 60 Hz frame), in every case, once
// the first round is under way. The first half second is printed apart: it sets up TLS and, for
// a backend without its own certificate, parses the system's certificate bundle once per run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/house_ads.h"
#include "engine/platform/main_thread.h"
#include "engine/platform/platform.h"
#include "engine/platform/preference_store.h"
#include "server/server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
  double p50_ms = 0, max_ms = 0, first_ms = 0;
  int loaded = 0, failed = 0;
};

Result run(const std::string& base, const std::string& ca, double seconds) {
  engine::Engine engine;
  engine::platform::install(engine);
  engine::ads::HouseAdSettings settings;
  settings.base_url = base;
  if (!ca.empty()) settings.ca_file = ca;
  settings.timeout_seconds = 10;
  auto network = std::make_shared<engine::ads::HouseAdNetwork>(settings);
  Result r;
  std::vector<double> frames;
  std::shared_ptr<engine::ads::BannerView> banner;
  auto load_all = [&] {
    banner = network->create_banner("bench", engine::ads::BannerPosition::bottom);
    banner->on_loaded = [&r] { ++r.loaded; };
    banner->on_load_failed = [&r](const std::string&) { ++r.failed; };
    banner->load({});
    network->load_rewarded("bench", {}, [&r](auto ad, auto) { ++(ad ? r.loaded : r.failed); });
    network->load_interstitial("bench", {}, [&r](auto ad, auto) { ++(ad ? r.loaded : r.failed); });
  };
  const auto start = Clock::now();
  auto next_load = start;
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    const auto frame_start = Clock::now();
    if (frame_start >= next_load) {
      load_all();
      next_load += std::chrono::seconds(3);
    }
    engine.step(1.0f / 60);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - frame_start).count();
    if (frame_start - start < std::chrono::milliseconds(500))
      r.first_ms = std::max(r.first_ms, ms);
    else
      frames.push_back(ms);
    std::this_thread::sleep_until(frame_start + std::chrono::microseconds(16667));
  }
  engine::http::cancel_all();
  engine::platform::clear_posted();
  std::sort(frames.begin(), frames.end());
  r.p50_ms = frames[frames.size() / 2];
  r.max_ms = frames.back();
  return r;
}

void print(const char* name, const Result& r) {
  std::printf(
      "%-28s frame work p50 %6.3f ms  max %6.3f ms (target <= 4 ms: %s)  first 0.5 s max %7.3f ms  loads %d ok, %d "
      "failed\n",
      name, r.p50_ms, r.max_ms, r.max_ms <= 4.0 ? "met" : "MISSED", r.first_ms, r.loaded, r.failed);
}

}  // namespace

int main() {
  engine::log::configure(engine::log::Level::error);
  engine::PreferenceStore prefs;
  engine::set_preferences(&prefs);
  const auto dir = std::filesystem::temp_directory_path() / ("bongaro-bench-ads-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);

  server::EmbeddedServer backend;
  server::ServerOptions options;
  options.data_dir = dir;
  backend.start(options);
  print("embedded backend", run(backend.base_url(), backend.cert_path().string(), 9));
  backend.stop();

  print("nothing listening", run("https://127.0.0.1:9", "", 9));

  // Accepts connections (the kernel's backlog) and never answers.
  int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(silent, 64);
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
  print("backend that never answers", run("https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), "", 12));
  ::close(silent);

  engine::set_preferences(nullptr);
  std::filesystem::remove_all(dir);
  return 0;
}
