/*
 * Keeps the device facts in one process-wide record that the setters write and the getters read;
 * only the version is checked before it is stored.
 */
#include "engine/platform/device.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine::device {
namespace {

struct State {
  std::string version = "0.0.0";
  bool keep_awake = false;
  bool headless = false;
  std::optional<Rect> safe_area;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

const std::string& app_version() { return state().version; }

bool set_app_version(const std::string& version) {
  // Bytes up to 0x20 (space, tab, line feed) and 0x7f are refused: "1.0 1" fails and "1.0.1"
  // passes. Taken as unsigned, bytes from 0x80 up pass too.
  bool clean = !version.empty() &&
               std::none_of(version.begin(), version.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
  if (!clean) {
    log::warn("device: refused an empty or malformed app version; keeping \"{}\"", state().version);
    return false;
  }
  state().version = version;
  return true;
}

void set_headless(bool on) { state().headless = on; }
bool headless() { return state().headless; }

void set_keep_awake(bool on) { state().keep_awake = on; }
bool keep_awake() { return state().keep_awake; }

void set_safe_area(std::optional<Rect> area) { state().safe_area = area; }
std::optional<Rect> safe_area() { return state().safe_area; }

}  // namespace engine::device
