#pragma once
// What the three collection screens (skins, instrument sounds, visual effects) share: one button
// per item in a grid, lock badges on the items not yet unlocked, a highlight on the selected item,
// and a press that selects an unlocked item at once or makes a locked item's badge hop. The
// screens differ only in their items, their unlock list and selection, and one preview; each
// supplies those (src/ui/collection_screens.h).
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace engine {
class Object;
namespace ui {
class Button;
}
}  // namespace engine

namespace bongaro {

class IntList;

class CollectionSelect : public engine::Component {
 public:
  // Where a locked item's badge rests, and hops back to.
  static constexpr float kLockX = -14, kLockY = -14;

  // --- Scene data ---
  engine::Object* dialog = nullptr;  // the screen's panel
  // The template item button, left untouched: its own Image is the highlight, its child "Box/Icon"
  // takes the item's icon, its child "Lock" is the badge.
  engine::ui::Button* buttonObj = nullptr;

  // The copies, by item id; built once when the component wakes.
  std::vector<engine::ui::Button*> buttons;

  void awake() override;
  void on_enable() override;

  // Bound to the control that opens the screen.
  void OpenDialog();
  // Bound to item button `id`.
  void SelectButton(int id);

 protected:
  // --- What each screen supplies ---
  virtual int ItemCount() const = 0;
  virtual std::string ItemIcon(int id) const = 0;
  virtual const IntList& Unlocked() const = 0;
  virtual int SelectedId() const = 0;
  virtual void SaveSelectedId(int id) const = 0;
  // Runs on every press, locked or not, before anything else.
  virtual void Preview(int /*id*/) {}

 private:
  bool IsUnlocked(int id) const;
  void Highlight(int id);
  void BuildButtons();
  void RefreshLocks();
  engine::Object* Lock(int id) const;
};

}  // namespace bongaro
