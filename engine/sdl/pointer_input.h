#pragma once
// Mouse and touch events as UI pointers. The left mouse button is pointer -1; each finger on a touch
// screen gets the lowest free id from 0 up while it is down. Window points become target pixels
// (several per point on HiDPI screens), then canvas units through the letterbox; a press that lands
// on a letterbox bar goes nowhere, while moves and releases of a pointer already down are always
// delivered (a drag may leave the canvas).
#include <SDL2/SDL.h>

#include <array>

#include "engine/core/math.h"

namespace engine::ui {
class PointerDispatcher;
}

namespace engine::sdl {

class PointerInput {
 public:
  static constexpr int kMousePointer = -1;
  static constexpr int kMaxFingers = 10;

  // Target pixels per window point, for mouse positions (1 without a window).
  void set_pixel_ratio(Vec2 ratio) { ratio_ = ratio; }
  // Size of the target in pixels, for touch positions (which SDL gives as fractions of the window).
  void set_target_size(Vec2 pixels) { target_ = pixels; }

  // Delivers the event if it is a pointer event; returns whether it was one.
  bool handle(const SDL_Event& event, ui::PointerDispatcher& dispatcher);
  // Releases every pointer without clicks (going to the background).
  void cancel_all(ui::PointerDispatcher& dispatcher);

  // The canvas point under a target pixel (top-down), and whether it lies on the canvas rather than
  // on a letterbox bar.
  static Vec2 to_canvas(Vec2 target_px, bool* on_canvas = nullptr);

 private:
  void press(ui::PointerDispatcher& d, int id, Vec2 px);
  int finger(SDL_FingerID id, bool claim);
  void free_finger(int slot);

  Vec2 ratio_{1, 1};
  Vec2 target_{720, 1280};
  bool mouse_down_ = false;
  std::array<SDL_FingerID, kMaxFingers> fingers_{};
  std::array<bool, kMaxFingers> finger_used_{};
};

}  // namespace engine::sdl
