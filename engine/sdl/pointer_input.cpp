/*
 * Turns SDL mouse and finger events into pointer calls on the UI dispatcher. Positions are scaled
 * to target pixels first, mouse points by the pixel ratio and touch fractions by the target size,
 * so both must be current before events arrive. The pressed flag and the finger slots carry a
 * pointer from its press to its release or cancel.
 */
#include "engine/sdl/pointer_input.h"

#include "engine/ui/pointer.h"
#include "engine/ui/screen.h"

namespace engine::sdl {

Vec2 PointerInput::to_canvas(Vec2 px, bool* on_canvas) {
  const ui::Screen& screen = ui::screen();
  Vec2 c = screen.window_to_canvas(px);
  if (on_canvas) {
    Vec2 ref = screen.reference_size();
    *on_canvas = c.x >= 0 && c.y >= 0 && c.x <= ref.x && c.y <= ref.y;
  }
  return c;
}

void PointerInput::press(ui::PointerDispatcher& d, int id, Vec2 px) {
  bool on_canvas = false;
  Vec2 c = to_canvas(px, &on_canvas);
  if (on_canvas) d.pointer_down(c, id);
}

// Looks for the finger in all slots before claiming one, so a finger already tracked keeps its id.
// If fingers hold 0 and 1 and the first lifts, the next new finger gets 0 while the other stays 1.
int PointerInput::finger(SDL_FingerID id, bool claim) {
  for (int i = 0; i < kMaxFingers; ++i)
    if (finger_used_[static_cast<std::size_t>(i)] && fingers_[static_cast<std::size_t>(i)] == id) return i;
  if (!claim) return -1;
  for (int i = 0; i < kMaxFingers; ++i) {
    if (!finger_used_[static_cast<std::size_t>(i)]) {
      finger_used_[static_cast<std::size_t>(i)] = true;
      fingers_[static_cast<std::size_t>(i)] = id;
      return i;
    }
  }
  return -1;  // more fingers than we track: ignored
}

void PointerInput::free_finger(int slot) {
  if (slot >= 0) finger_used_[static_cast<std::size_t>(slot)] = false;
}

// True means the event was of a pointer type, even if it was dropped as a copy, another button or
// an untracked finger.
bool PointerInput::handle(const SDL_Event& e, ui::PointerDispatcher& d) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Touches come separately as finger events; SDL's copies of them as mouse events are dropped.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
      Vec2 px{static_cast<float>(e.button.x) * ratio_.x, static_cast<float>(e.button.y) * ratio_.y};
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        mouse_down_ = true;
        press(d, kMousePointer, px);
      } else if (mouse_down_) {
        mouse_down_ = false;
        d.pointer_up(to_canvas(px), kMousePointer);
      }
      return true;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_down_) return true;
      Vec2 px{static_cast<float>(e.motion.x) * ratio_.x, static_cast<float>(e.motion.y) * ratio_.y};
      d.pointer_move(to_canvas(px), kMousePointer);
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;  // SDL's copy of a mouse event
      // On a 720x1280 target, a touch at (0.5, 0.25) becomes pixel (360, 320).
      Vec2 px{e.tfinger.x * target_.x, e.tfinger.y * target_.y};
      if (e.type == SDL_FINGERDOWN) {
        int slot = finger(e.tfinger.fingerId, true);
        if (slot >= 0) press(d, slot, px);
      } else {
        int slot = finger(e.tfinger.fingerId, false);
        if (slot < 0) return true;
        if (e.type == SDL_FINGERMOTION) {
          d.pointer_move(to_canvas(px), slot);
        } else {
          d.pointer_up(to_canvas(px), slot);
          // Freed only after the release is delivered, since the slot number is the pointer id.
          free_finger(slot);
        }
      }
      return true;
    }
    default:
      return false;
  }
}

// Clearing the state here also means that a release arriving later for a cancelled pointer finds
// nothing down and is ignored.
void PointerInput::cancel_all(ui::PointerDispatcher& d) {
  if (mouse_down_) d.cancel(kMousePointer);
  mouse_down_ = false;
  for (int i = 0; i < kMaxFingers; ++i) {
    if (finger_used_[static_cast<std::size_t>(i)]) d.cancel(i);
    finger_used_[static_cast<std::size_t>(i)] = false;
  }
}

}  // namespace engine::sdl
