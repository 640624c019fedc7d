/*
 * Turns raw platform key events into clean presses and releases by checking them against a shared
 * table of held keys, then passes them to the listeners. Everything that reports a key goes
 * through send_key(), including the mass release, so the table and the listeners agree.
 */
#include "engine/ui/keys.h"

#include <bitset>
#include <utility>
#include <vector>

namespace engine::ui {
namespace {

struct Keys {
  std::vector<std::pair<KeyListenerId, std::function<void(const KeyEvent&)>>> listeners;
  KeyListenerId next_id = 1;
  std::bitset<scancode::limit> held;
  bool used = false;
  std::function<std::string(int)> namer;
};

Keys& keys() {
  static Keys k;
  return k;
}

void deliver(const KeyEvent& e) {
  // A copy: a listener may add or remove listeners.
  const auto listeners = keys().listeners;
  for (const auto& [id, listener] : listeners) listener(e);
}

}  // namespace

KeyListenerId add_key_listener(std::function<void(const KeyEvent&)> listener) {
  const KeyListenerId id = keys().next_id++;
  // An empty function still uses up an id but is not stored, so deliver() can call every entry
  // unchecked.
  if (listener) keys().listeners.emplace_back(id, std::move(listener));
  return id;
}

void remove_key_listener(KeyListenerId id) {
  auto& l = keys().listeners;
  for (auto it = l.begin(); it != l.end(); ++it)
    if (it->first == id) {
      l.erase(it);
      return;
    }
}

void send_key(const KeyEvent& event) {
  if (event.scancode < 0 || event.scancode >= scancode::limit) return;
  const auto index = static_cast<std::size_t>(event.scancode);
  Keys& k = keys();
  if (k.held[index] == event.down) return;
  // Updated before delivery, so a listener that asks key_down() sees the new state.
  k.held[index] = event.down;
  if (event.down) k.used = true;
  deliver(event);
}

void release_all_keys() {
  // Reads the table afresh for each key, so one that a listener has released meanwhile is skipped.
  for (int sc = 0; sc < scancode::limit; ++sc)
    if (keys().held[static_cast<std::size_t>(sc)]) send_key({sc, false});
}

bool key_down(int scancode) {
  return scancode >= 0 && scancode < scancode::limit && keys().held[static_cast<std::size_t>(scancode)];
}

bool keyboard_used() { return keys().used; }

// Listeners, the namer and the id counter are kept.
void reset_keys() {
  Keys& k = keys();
  k.held.reset();
  k.used = false;
}

std::string key_name(int sc) {
  if (keys().namer) {
    std::string name = keys().namer(sc);
    if (!name.empty()) return name;
  }
  // Scancode 20 gives 'A' + 16, "Q"; a position that is not a letter gets an empty name.
  if (sc >= scancode::a && sc <= scancode::letter('z')) return std::string(1, static_cast<char>('A' + (sc - scancode::a)));
  return {};
}

void set_key_namer(std::function<std::string(int)> namer) { keys().namer = std::move(namer); }

}  // namespace engine::ui
