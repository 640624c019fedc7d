#pragma once
// Small device facts the game reads and sets: the app's version, keeping the screen awake and
// the safe area. The desktop backend reads and honours them.
#include <optional>
#include <string>

namespace engine::device {

// The running application's version string ("1.0.1"). Never empty: a version file may hold
// empty lines, and an empty version would match them.
const std::string& app_version();
// Refuses (with a log line) an empty version or one with spaces or control characters.
bool set_app_version(const std::string& version);

// A headless run: no window, no sound card, simulated time. Such runs keep their timing
// reproducible by waiting for background work that a windowed run would overlap with frames.
void set_headless(bool on);
bool headless();

// Keep the screen from dimming or sleeping while on.
void set_keep_awake(bool on);
bool keep_awake();

// In screen pixels, origin at the bottom left.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
// The part of the screen not covered by notches or rounded corners; nullopt = the whole screen.
void set_safe_area(std::optional<Rect> area);
std::optional<Rect> safe_area();

}  // namespace engine::device
