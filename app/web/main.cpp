// The game in a browser page. The page's address may carry the desktop's command line
// (?args=--seed%201) and a script (?script=wait 2;press StartButton); the page calls
// bongaro_run_script() to queue more. Preferences live in /data, kept in the browser's IndexedDB.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/bongaro/game_app.h"
#include "app/bongaro/options.h"
#include "app/web/browser_loop.h"
#include "engine/core/log.h"
#include "engine/platform/preference_store.h"
#include "engine/web/page.h"

namespace {

constexpr const char* kDataFolder = "/data";

struct Page {
  bongaro::app::GameApp app;
  std::unique_ptr<bongaro::web::BrowserLoop> loop;
  double last_ms = 0;
};

Page* page = nullptr;

void animation_frame() {
  const double now = emscripten_get_now();
  const float dt = page->last_ms > 0 ? static_cast<float>((now - page->last_ms) / 1000.0) : 0.0f;
  page->last_ms = now;
  page->loop->turn(dt);
  if (page->loop->finished()) emscripten_cancel_main_loop();
}

std::vector<std::string> split_args(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

void start(bool) {
  auto parsed = bongaro::app::parse_options(split_args(engine::web::query_value("args").value_or("")));
  if (!parsed.error.empty()) {
    std::cerr << "bongaro: " << parsed.error << "\n";
    return;
  }
  bongaro::app::Options options = parsed.options;
  options.data_dir = kDataFolder;
  options.headless = false;
  if (!options.script.empty()) {
    std::cerr << "bongaro: a page takes its script in ?script=, not as a file\n";
    return;
  }
  page = new Page;  // lives as long as the page
  if (std::string error = page->app.start(options); !error.empty()) {
    std::cerr << "bongaro: " << error << "\n";
    return;
  }
  // What the store writes reaches IndexedDB at once, at the same moments as a desktop flush.
  engine::preferences().set_on_saved([] { engine::web::sync_persistent_folder(); });
  // A hidden tab gets no animation frames: one turn now lets the game see that it went away (it
  // records the departure and flushes) before the browser stops it.
  emscripten_set_visibilitychange_callback(nullptr, false, [](int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (page && page->loop && e->hidden) {
      page->loop->still_frame();
      page->last_ms = 0;  // the first frame back is not the whole absence
    }
    return EM_FALSE;
  });
  page->loop = std::make_unique<bongaro::web::BrowserLoop>(page->app);
  if (auto script = engine::web::query_value("script")) page->loop->queue_script(*script);
  emscripten_set_main_loop(animation_frame, 0, false);
  EM_ASM({ Module.gameStarted = true; });
}

}  // namespace

extern "C" {
// Queues script commands; 0 when they were understood, else 2 (the error is in Module.scriptError).
EMSCRIPTEN_KEEPALIVE int bongaro_run_script(const char* text) {
  if (!page || !page->loop) return 2;
  return page->loop->queue_script(text ? text : "").empty() ? 0 : 2;
}
}

int main() {
  engine::web::mount_persistent_folder(kDataFolder, start);
  return 0;
}
