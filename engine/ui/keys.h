#pragma once
// Keyboard input for the game: presses and releases of physical keys, named by their position
// (USB usage ids, the numbering SDL's scancodes use), so that another layout keeps the positions.
// The platform sends one press and one release per stroke: a held key does not repeat, and a
// release comes only for a key that is down. Text typed into fields does not come this way.
#include <cstdint>
#include <functional>
#include <string>

namespace engine::ui {

namespace scancode {
// Letters run from a = 4 to z = 29 in alphabetical order of the US layout's positions.
inline constexpr int a = 4;
inline constexpr int letter(char c) { return a + (c - 'a'); }
inline constexpr int enter = 40;
inline constexpr int escape = 41;
inline constexpr int tab = 43;
inline constexpr int space = 44;
inline constexpr int right = 79;
inline constexpr int left = 80;
inline constexpr int down = 81;
inline constexpr int up = 82;
inline constexpr int keypad_enter = 88;
inline constexpr int limit = 512;  // scancodes lie in [0, limit)
}  // namespace scancode

struct KeyEvent {
  int scancode = 0;
  bool down = true;  // false: released
};

using KeyListenerId = std::uint64_t;

// Listeners hear every key event in the order they were added; adding or removing one while an
// event is delivered takes effect from the next event.
KeyListenerId add_key_listener(std::function<void(const KeyEvent&)> listener);
void remove_key_listener(KeyListenerId id);

// From the platform. A press of a key already down and a release of a key that is up are dropped.
void send_key(const KeyEvent& event);
// Releases every key that is down (the window lost the keyboard, the app went to the background).
void release_all_keys();
bool key_down(int scancode);
// Some key was pressed since the start (or since reset_keys()).
bool keyboard_used();
// Forgets held keys and that a keyboard was used, without telling anyone (a new front end).
void reset_keys();

// The name the player's layout gives the key at a position ("Q", or "A" on a French keyboard).
// The platform sets the namer; without one, letters are named as on a US layout.
std::string key_name(int scancode);
void set_key_namer(std::function<std::string(int)> namer);

}  // namespace engine::ui
