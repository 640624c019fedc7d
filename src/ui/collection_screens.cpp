/*
 * Answers the questions CollectionSelect asks about its items, for skins, sounds and effects.
 * Counts and icons come from a manager or icon list set from outside, while unlock lists and
 * selections go through Key. The base class decides when each override runs, and a source that is
 * not set counts as having no items.
 */
#include "src/ui/collection_screens.h"

#include "src/performance/bongaro_manager.h"
#include "src/performance/skin_manager.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

int count_of(const std::vector<std::string>* icons) { return icons ? static_cast<int>(icons->size()) : 0; }

// The item id is the index into the icon list. No list, a negative id or one past the end gives an
// empty name.
std::string icon_of(const std::vector<std::string>* icons, int id) {
  if (!icons || id < 0 || id >= static_cast<int>(icons->size())) return {};
  return (*icons)[static_cast<std::size_t>(id)];
}

}  // namespace

// The base builds its buttons from this count when it wakes, so skinManager has to be set before
// then.
int SkinSelect::ItemCount() const { return skinManager ? static_cast<int>(skinManager->skinObjs.size()) : 0; }
std::string SkinSelect::ItemIcon(int id) const { return skinManager ? skinManager->Sprite(id) : std::string(); }
const IntList& SkinSelect::Unlocked() const { return Key::skins(); }
int SkinSelect::SelectedId() const { return Key::skinid(); }
void SkinSelect::SaveSelectedId(int id) const { Key::SaveSkinID(id); }

int SoundSelect::ItemCount() const { return count_of(icon_sounds); }
std::string SoundSelect::ItemIcon(int id) const { return icon_of(icon_sounds, id); }
const IntList& SoundSelect::Unlocked() const { return Key::sounds(); }
int SoundSelect::SelectedId() const { return Key::soundid(); }
void SoundSelect::SaveSelectedId(int id) const { Key::SaveSoundID(id); }
void SoundSelect::Preview(int id) {
  if (bongaroManager) bongaroManager->BongaroSoundPlaySample(id);
}

int VfxSelect::ItemCount() const { return count_of(icon_props); }
std::string VfxSelect::ItemIcon(int id) const { return icon_of(icon_props, id); }
const IntList& VfxSelect::Unlocked() const { return Key::props(); }
int VfxSelect::SelectedId() const { return Key::propid(); }
void VfxSelect::SaveSelectedId(int id) const { Key::SavePropID(id); }

}  // namespace bongaro
