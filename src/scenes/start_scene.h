#pragma once
// The start scene: the splash's backdrop, the version gate and its update dialog.

namespace bongaro::scenes {

inline constexpr const char* kStartScene = "Start";

void build_start_scene();

}  // namespace bongaro::scenes
