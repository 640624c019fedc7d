#pragma once
// The three collection screens: each names its items, its unlock list and selection in the player
// state, and its preview; the rest is CollectionSelect's.
#include <string>
#include <vector>

#include "src/ui/collection_select.h"

namespace bongaro {

class BongaroManager;
class SkinManager;

// The gorillas' skins: one item per skin model, with the skin's icon.
class SkinSelect : public engine::ComponentOf<SkinSelect, CollectionSelect> {
 public:
  SkinManager* skinManager = nullptr;

 protected:
  int ItemCount() const override;
  std::string ItemIcon(int id) const override;
  const IntList& Unlocked() const override;
  int SelectedId() const override;
  void SaveSelectedId(int id) const override;
};

// The instrument sounds of the chest beats; a press plays the sound, locked or not.
class SoundSelect : public engine::ComponentOf<SoundSelect, CollectionSelect> {
 public:
  // The buff manager's icons by instrument sound id, which are also the items.
  const std::vector<std::string>* icon_sounds = nullptr;
  BongaroManager* bongaroManager = nullptr;

 protected:
  int ItemCount() const override;
  std::string ItemIcon(int id) const override;
  const IntList& Unlocked() const override;
  int SelectedId() const override;
  void SaveSelectedId(int id) const override;
  void Preview(int id) override;
};

// The visual effects of the chest beats.
class VfxSelect : public engine::ComponentOf<VfxSelect, CollectionSelect> {
 public:
  // The buff manager's icons by visual-effect id, which are also the items.
  const std::vector<std::string>* icon_props = nullptr;

 protected:
  int ItemCount() const override;
  std::string ItemIcon(int id) const override;
  const IntList& Unlocked() const override;
  int SelectedId() const override;
  void SaveSelectedId(int id) const override;
};

}  // namespace bongaro
