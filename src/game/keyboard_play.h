#pragma once
// Playing with a desktop keyboard. Three rows of five keys play the three rows of pads as they lie
// on screen (Q-T, A-G, Z-B by position, so another layout keeps the places), each key pressing and
// releasing its pad as a pointer would, but only while nothing covers the pad; Space or Enter
// presses the title while it takes touches; Esc closes the topmost thing: a panel over the game
// (an ad once it may close, the share panel, the review prompt) or else the dialog on top. Once a
// keyboard has been used, each pad shows its key.
#include <array>
#include <functional>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/keys.h"

namespace engine {
class Object;
namespace ui {
class Button;
}
}  // namespace engine

namespace bongaro {

class BongaroManager;

class KeyboardPlay : public engine::ComponentOf<KeyboardPlay> {
 public:
  static constexpr int kRows = 3;
  static constexpr int kColumns = 5;
  // The keys by position, top row first, each left to right.
  static constexpr std::array<std::array<char, kColumns>, kRows> kKeys = {
      {{'q', 'w', 'e', 'r', 't'}, {'a', 's', 'd', 'f', 'g'}, {'z', 'x', 'c', 'v', 'b'}}};
  // Name of the label on each pad that shows its key.
  static constexpr const char* kHintName = "keyHint";

  // --- Scene references ---
  BongaroManager* bongaro = nullptr;       // its pads
  engine::ui::Button* titleButton = nullptr;
  engine::Object* dialogs = nullptr;       // the dialogs' parent: the last one shown is on top
  // Esc when no dialog is open.
  std::function<void()> onEscapeWithoutDialog;

  void on_enable() override;
  void on_disable() override;

  // The pad a key plays, from where the pads lie now; -1 for other keys.
  int PadFor(int scancode) const;
  // The dialog Esc would close, or null when none is open.
  engine::Object* TopDialog() const;

 private:
  void OnKey(const engine::ui::KeyEvent& e);
  void PressPad(int slot, bool down);
  void PressTitle();
  void CloseTopDialog();
  void ShowHints();

  engine::ui::KeyListenerId listener_ = 0;
  bool listening_ = false;
  bool hints_shown_ = false;
  std::array<engine::Vec2, kRows * kColumns> pressed_at_{};  // where each key's press went down
};

}  // namespace bongaro
