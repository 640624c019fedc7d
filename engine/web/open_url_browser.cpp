// Addresses in a browser page: a new tab (the game's own page stays). A page has no folders to show.
#include <emscripten.h>

#include "engine/core/log.h"
#include "engine/platform/open_url.h"

namespace engine {

bool open_with_desktop(const std::string& url) {
  // noopener: the opened page gets no handle on the game's page.
  // clang-format off
  const int opened = EM_ASM_INT({
    try {
      return window.open(UTF8ToString($0), "_blank", "noopener") !== undefined ? 1 : 0;
    } catch (e) {
      return 0;
    }
  }, url.c_str());
  // clang-format on
  if (!opened) log::warn("open_url: the browser did not open a tab");
  return opened != 0;
}

void start_folder_viewer(const std::string& path, std::function<void(bool)> finish, std::chrono::milliseconds) {
  log::info("open_folder: a browser page cannot show the folder {}", path);
  finish(false);
}

}  // namespace engine
