#include "src/game/keyboard_play.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/selectable.h"
#include "src/performance/bongaro_manager.h"

namespace bongaro {
namespace {

namespace sc = engine::ui::scancode;

// Pointer ids of the keys, apart from the mouse (-1), fingers (0-9) and script pointers (100-114).
constexpr int kFirstKeyPointer = 1000;

// The middle is the average of two opposite corners; a null object or one without a RectTransform
// gives the zero point.
engine::Vec2 center_of(engine::Object* o) {
  auto* rt = o ? o->get<engine::ui::RectTransform>() : nullptr;
  if (!rt) return {};
  auto q = rt->corners();
  return {(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2};
}

// Slot (row * 5 + column) of a key, or -1.
int slot_of(int scancode) {
  for (int r = 0; r < KeyboardPlay::kRows; ++r)
    for (int c = 0; c < KeyboardPlay::kColumns; ++c)
      if (sc::letter(KeyboardPlay::kKeys[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) == scancode)
        return r * KeyboardPlay::kColumns + c;
  return -1;
}

// The inverse of slot_of: slot 7 is row 7 / 5 = 1, column 7 % 5 = 2, the key 'd'. The slot must be
// in 0 to 14, as nothing is checked here.
int scancode_of(int slot) {
  return sc::letter(KeyboardPlay::kKeys[static_cast<std::size_t>(slot / KeyboardPlay::kColumns)]
                                       [static_cast<std::size_t>(slot % KeyboardPlay::kColumns)]);
}

// The index in the result is the pad id, so a missing voice leaves a null entry instead of
// shifting the ids after it.
std::vector<engine::Object*> pads_of(const BongaroManager* b) {
  std::vector<engine::Object*> pads;
  if (!b) return pads;
  for (engine::AudioSource* voice : b->audios) pads.push_back(voice ? voice->object() : nullptr);
  return pads;
}

// The pad ids in key order: rows from the top of the screen down, each from left to right.
std::vector<int> pads_in_key_order(const BongaroManager* b) {
  const std::vector<engine::Object*> pads = pads_of(b);
  std::vector<int> order;
  // Without exactly 15 pads the order is empty, which callers take as "no pads". The row sorts
  // below would otherwise step past the end.
  if (pads.size() != static_cast<std::size_t>(KeyboardPlay::kRows * KeyboardPlay::kColumns)) return order;
  std::vector<engine::Vec2> at;
  for (engine::Object* p : pads) at.push_back(center_of(p));
  for (int i = 0; i < static_cast<int>(pads.size()); ++i) order.push_back(i);
  auto pos = [&](int i) { return at[static_cast<std::size_t>(i)]; };
  // Larger y is higher on screen. The first sort puts the top five pads in front, and each group
  // of five is then sorted by x. This holds as long as every pad of a row lies above those of the
  // next; ties keep id order.
  std::stable_sort(order.begin(), order.end(), [&](int i, int j) { return pos(i).y > pos(j).y; });
  for (int r = 0; r < KeyboardPlay::kRows; ++r) {
    auto first = order.begin() + r * KeyboardPlay::kColumns;
    std::stable_sort(first, first + KeyboardPlay::kColumns, [&](int i, int j) { return pos(i).x < pos(j).x; });
  }
  return order;
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The size test must come first, since the unsigned subtraction would wrap for a shorter name.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The root of the tree an object hangs in.
engine::Object* root_of(engine::Object* o) {
  while (o && o->parent()) o = o->parent();
  return o;
}

// What a finger at the middle of the screen would touch: the topmost thing on screen.
engine::Object* topmost_at_middle() {
  const engine::Vec2 size = engine::ui::screen().reference_size();
  return engine::ui::hit_test({size.x / 2, size.y / 2});
}

// A button that dismisses a panel drawn over the game: its close button, "cancel" or "no" (not now).
bool dismisses(const engine::Object* o) {
  return o->name() == "close" || o->name() == "cancel" || o->name() == "no";
}

// The button that closes a dialog: "close", or one whose name ends in "Close" (the festival
// dialogs' OK buttons); the nearest to the dialog first.
engine::ui::Button* close_button(engine::Object* dialog) {
  // Searches level by level, so a button near the dialog wins over a deeper one. Inactive children
  // are skipped together with all below them.
  std::vector<engine::Object*> level = {dialog};
  while (!level.empty()) {
    std::vector<engine::Object*> next;
    for (engine::Object* o : level)
      for (engine::Object* child : o->children()) {
        if (!child->active_in_hierarchy()) continue;
        auto* b = child->get<engine::ui::Button>();
        if (b && (child->name() == "close" || ends_with(child->name(), "Close"))) return b;
        next.push_back(child);
      }
    level = std::move(next);
  }
  return nullptr;
}

}  // namespace

void KeyboardPlay::on_enable() {
  if (!listening_) {
    // The callback holds this, so it must be removed before the component goes away; listening_
    // keeps a second enable from adding another.
    listener_ = engine::ui::add_key_listener([this](const engine::ui::KeyEvent& e) { OnKey(e); });
    listening_ = true;
  }
  if (engine::ui::keyboard_used()) ShowHints();
}

void KeyboardPlay::on_disable() {
  if (!listening_) return;
  engine::ui::remove_key_listener(listener_);
  listening_ = false;
}

int KeyboardPlay::PadFor(int scancode) const {
  const int slot = slot_of(scancode);
  if (slot < 0) return -1;
  const std::vector<int> order = pads_in_key_order(bongaro);
  return order.empty() ? -1 : order[static_cast<std::size_t>(slot)];
}

engine::Object* KeyboardPlay::TopDialog() const {
  if (!dialogs) return nullptr;
  const auto& list = dialogs->children();
  // Walks from the last child, the one on top, to the first. Testing before decrementing lets the
  // unsigned index stop at 0 and handles an empty list.
  for (std::size_t i = list.size(); i-- > 0;)
    if (list[i]->active_in_hierarchy()) return list[i];
  return nullptr;
}

void KeyboardPlay::OnKey(const engine::ui::KeyEvent& e) {
  if (e.down) ShowHints();
  // Pad keys are handled before releases are dropped, because a pad needs both halves of the
  // press.
  if (const int slot = slot_of(e.scancode); slot >= 0) {
    PressPad(slot, e.down);
    return;
  }
  if (!e.down) return;
  if (e.scancode == sc::space || e.scancode == sc::enter || e.scancode == sc::keypad_enter) PressTitle();
  if (e.scancode == sc::escape) CloseTopDialog();
}

void KeyboardPlay::PressPad(int slot, bool down) {
  // A real press at the pad: whatever would stop a finger there (a dialog over it, the pads
  // hidden) stops the key too, and the release goes where the press went.
  auto& pointers = engine::ui::pointer_dispatcher();
  const int pointer = kFirstKeyPointer + slot;
  const auto index = static_cast<std::size_t>(slot);
  if (!down) {
    if (pointers.is_pressed(pointer)) pointers.pointer_up(pressed_at_[index], pointer);
    return;
  }
  const std::vector<int> order = pads_in_key_order(bongaro);
  if (order.empty()) return;
  engine::Object* pad = pads_of(bongaro)[static_cast<std::size_t>(order[index])];
  if (!pad || !pad->active_in_hierarchy()) return;
  // Only a pad a finger would reach: a key never presses what covers its pad (a dialog's button,
  // an ad), which is not where the player looks for that key.
  const engine::Vec2 at = center_of(pad);
  if (engine::ui::pointer_target_at(at) != pad) return;
  pressed_at_[index] = at;
  pointers.pointer_down(pressed_at_[index], pointer);
}

void KeyboardPlay::PressTitle() {
  if (!titleButton || !titleButton->object()->active_in_hierarchy() || !titleButton->is_interactable()) return;
  // A fading title no longer takes presses, nor one under a form or panel.
  if (!engine::ui::group_state(titleButton->object()).blocks_raycasts) return;
  if (engine::ui::pointer_target_at(center_of(titleButton->object())) != titleButton->object()) return;
  titleButton->click();
}

void KeyboardPlay::CloseTopDialog() {
  // A panel over the game's own canvas (an ad, the share panel, the review prompt, the consent
  // form) is on top: Esc closes it when it can be closed now, and never what lies beneath.
  engine::Object* game_root = root_of(dialogs);
  if (engine::Object* hit = topmost_at_middle(); hit && game_root && root_of(hit) != game_root) {
    engine::Object* root = root_of(hit);
    engine::Object* panel = hit;
    while (panel->parent() && panel->parent() != root) panel = panel->parent();
    engine::ui::Button* b = nullptr;
    if (panel != root)
      for (auto* c : panel->get_all_in_children<engine::ui::Button>())
        if (c->object()->active_in_hierarchy() && dismisses(c->object())) b = c;
    if (!b)  // the desktop panels keep their buttons beside the dimmer
      for (engine::Object* child : root->children())
        if (auto* c = child->get<engine::ui::Button>(); c && child->active_in_hierarchy() && dismisses(child)) b = c;
    if (b && b->is_interactable()) b->click();
    return;
  }
  engine::Object* top = TopDialog();
  if (!top) {
    if (onEscapeWithoutDialog) onEscapeWithoutDialog();
    return;
  }
  if (engine::ui::Button* b = close_button(top); b && b->is_interactable()) b->click();
}

void KeyboardPlay::ShowHints() {
  if (hints_shown_) return;
  const std::vector<int> order = pads_in_key_order(bongaro);
  const std::vector<engine::Object*> pads = pads_of(bongaro);
  if (order.empty()) return;
  // Set only once the pads are found, so an attempt made too early is repeated on the next key
  // press.
  hints_shown_ = true;
  for (int slot = 0; slot < kRows * kColumns; ++slot) {
    engine::Object* pad = pads[static_cast<std::size_t>(order[static_cast<std::size_t>(slot)])];
    engine::Object* hint = pad ? pad->find(kHintName) : nullptr;
    if (!hint) continue;
    if (auto* l = hint->get<engine::ui::Label>()) l->text = engine::ui::key_name(scancode_of(slot));
    hint->set_active(true);
  }
}

}  // namespace bongaro
