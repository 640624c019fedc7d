/*
 * Asks the browser about the page's address and keeps a folder in its storage, through JavaScript
 * blocks run from C++. Strings come back as heap buffers that the C++ side frees. Mounting and
 * writing finish later, when JavaScript calls one of the two exported functions; two flags shared
 * by the write functions keep writes from overlapping.
 */
#include "engine/web/page.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

#include "engine/core/log.h"

namespace engine::web {
namespace {

std::string take_js_string(char* text) {
  if (!text) return {};
  std::string out(text);
  std::free(text);
  return out;
}

std::function<void(bool)>& mount_ready() {
  static std::function<void(bool)> ready;
  return ready;
}

bool sync_running = false;
bool sync_again = false;

void start_sync();

}  // namespace

extern "C" {
// The callback is moved out and its slot cleared before it runs, so it is called once and may
// itself start another mount.
EMSCRIPTEN_KEEPALIVE void engine_web_mounted(int ok) {
  auto ready = std::move(mount_ready());
  mount_ready() = nullptr;
  if (!ok) log::warn("web: the browser keeps no files for this page; preferences last for this visit only");
  if (ready) ready(ok != 0);
}

EMSCRIPTEN_KEEPALIVE void engine_web_synced(int ok) {
  sync_running = false;
  if (!ok) log::warn("web: the preferences could not be written to the browser's storage");
  // Calls made during a write collapse into one more: three requests while one runs cause a single
  // further write, which picks up all their changes.
  if (sync_again) {
    sync_again = false;
    start_sync();
  }
}
}

namespace {

void start_sync() {
  sync_running = true;
  // clang-format off
  EM_ASM({
    FS.syncfs(false, function(error) {
      if (error) console.warn("syncfs: " + error);
      _engine_web_synced(error ? 0 : 1);
    });
  });
  // clang-format on
}

}  // namespace

std::string page_origin() {
  // clang-format off
  char* text = reinterpret_cast<char*>(EM_ASM_INT({
    var origin = (typeof location !== "undefined" && location.origin && location.origin !== "null") ? location.origin : "";
    var size = lengthBytesUTF8(origin) + 1;
    var out = _malloc(size);
    stringToUTF8(origin, out, size);
    return out;
  }));
  // clang-format on
  return take_js_string(text);
}

// A null pointer means absent, while "?name=" yields a one-byte buffer and so an empty string, not
// nullopt.
std::optional<std::string> query_value(const std::string& name) {
  // clang-format off
  char* text = reinterpret_cast<char*>(EM_ASM_INT({
    if (typeof location === "undefined") return 0;
    var value = new URLSearchParams(location.search).get(UTF8ToString($0));
    if (value === null) return 0;
    var size = lengthBytesUTF8(value) + 1;
    var out = _malloc(size);
    stringToUTF8(value, out, size);
    return out;
  }, name.c_str()));
  // clang-format on
  if (!text) return std::nullopt;
  return take_js_string(text);
}

// Without IndexedDB, or when mounting throws, `ready` runs before this function returns; otherwise
// it runs after the load.
void mount_persistent_folder(const std::string& folder, std::function<void(bool)> ready) {
  mount_ready() = std::move(ready);
  // clang-format off
  EM_ASM({
    var folder = UTF8ToString($0);
    try { FS.mkdir(folder); } catch (e) {}
    if (typeof indexedDB === "undefined") { _engine_web_mounted(0); return; }
    try {
      FS.mount(IDBFS, {}, folder);
    } catch (e) {
      console.warn("IDBFS: " + e);
      _engine_web_mounted(0);
      return;
    }
    FS.syncfs(true, function(error) {
      if (error) console.warn("syncfs: " + error);
      _engine_web_mounted(error ? 0 : 1);
    });
  }, folder.c_str());
  // clang-format on
}

void sync_persistent_folder() {
  if (sync_running) {
    sync_again = true;
    return;
  }
  start_sync();
}

bool persistent_sync_pending() { return sync_running || sync_again; }

}  // namespace engine::web
