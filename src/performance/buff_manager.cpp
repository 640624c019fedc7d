/*
 * Holds the items a barrel can still give, draws one, shows it and grants it. BuildPool lists the
 * collectables and removes those the saved Key lists already contain. The random draws return an
 * index, which UpdateBarrelDialog uses to fill the dialog and GetBarrel uses to save the reward.
 * An index is only a position in the current list, so the dialog must be filled before a grant
 * that removes the item.
 */
#include "src/performance/buff_manager.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/ui/graphic.h"
#include "src/game/title_manager.h"
#include "src/performance/bongaro_manager.h"
#include "src/performance/skin_manager.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

// Value and rate stay 0 because collectables are drawn with equal chance; only the other list is
// weighted.
BuffManager::Barrel item(int type, int id, std::string name = {}, std::string name_eng = {}) {
  return {id, type, std::move(name), std::move(name_eng), 0, 0};
}

void show(engine::Object* o, bool on) {
  if (o) o->set_active(on);
}

// Switches the icon's parent, so the frame around the picture appears and disappears with it.
void show_frame(engine::ui::Image* icon, bool on) {
  if (icon && icon->object()->parent()) icon->object()->parent()->set_active(on);
}

std::string ids_text(const IntList& list) {
  std::string out;
  for (int id : list) out += std::to_string(id) + ",";
  return out;
}

const std::string& sprite_at(const std::vector<std::string>& table, int id) {
  // Static, so that the reference returned for an unknown id stays valid after the call.
  static const std::string none;
  if (id < 0 || id >= static_cast<int>(table.size())) {
    engine::log::warn("BuffManager: no icon for id {}", id);
    return none;
  }
  return table[static_cast<std::size_t>(id)];
}

}  // namespace

std::vector<BuffManager::Barrel> BuffManager::CollectableItems() {
  std::vector<Barrel> pool = {item(kSound, 1, "ゴリラB", "zodezer B"), item(kSound, 2, "ゴリラC", "zodezer C"),
                              item(kSound, 3, "ピアノ", "piano"), item(kSound, 4, "ドラム", "drum")};
  // Seven sound ids share one name, so only the id tells them apart. The whole pool has 22
  // entries: 11 sounds, 9 skins and 2 props.
  for (int id = 5; id <= 11; ++id) pool.push_back(item(kSound, id, "木琴", "xylophone"));
  for (int id = 1; id <= 9; ++id) pool.push_back(item(kSkin, id));
  pool.push_back(item(kProp, 1, "コイン", "coin"));
  pool.push_back(item(kProp, 2, "バナナ", "banana"));
  return pool;
}

// The last number of each entry is a weight, not a percentage. The weights add up to 278.16, so
// the 500-point entry at 150 comes up in about 54% of draws.
std::vector<BuffManager::Barrel> BuffManager::OtherItems() {
  auto points = [](int value, float rate) { return Barrel{0, kPoints, {}, {}, value, rate}; };
  return {Barrel{0, kTicket, {}, {}, 0, 30},
          points(100, 60),
          points(500, 150),
          points(1000, 30),
          points(5000, 5),
          points(10000, 2),
          points(50000, 1),
          points(100000, 0.1f),
          points(500000, 0.05f),
          points(1000000, 0.01f)};
}

void BuffManager::start() { StartUp(); }

void BuffManager::StartUp() {
  // Without this guard a second call would add the saved troop to the scene again.
  if (startedUp_) return;
  startedUp_ = true;
  BuildPool();
  // The saved troop comes back in its skins, without a performance.
  if (auto* title = object()->get<TitleManager>())
    for (int skin : Key::addSkins().elements()) title->ZodezerCopyAdd(skin, false);
}

void BuffManager::BuildPool() {
  barrels = CollectableItems();
  // The ticket stands outside the pool: Chosen returns it for index -1 or when the pool is empty,
  // so it never runs out.
  barrel = Barrel{0, kTicket, {}, {}, 0, 30};
  barrel_others = OtherItems();
  // Taken before owned items are removed, so it is the number of all collectables, not of those
  // left.
  barrelItemTotal = static_cast<int>(barrels.size());

  auto remove_owned = [this](const IntList& owned, int type) {
    for (int id : owned) std::erase_if(barrels, [&](const Barrel& b) { return b.type == type && b.id == id; });
  };
  remove_owned(Key::sounds(), kSound);
  remove_owned(Key::skins(), kSkin);
  remove_owned(Key::props(), kProp);
  remove_owned(Key::tickets(), kTicket);

  engine::log::info("sounds {}", Key::sounds().size());
  engine::log::info("skins {}", Key::skins().size());
  engine::log::info("props {}", Key::props().size());
  engine::log::info("tickets {}", Key::tickets().size());
  engine::log::info("barrels {}", barrels.size());
  engine::log::info("{}\n{}\n{}\n{}", ids_text(Key::sounds()), ids_text(Key::skins()), ids_text(Key::props()),
                    ids_text(Key::tickets()));
}

void BuffManager::KeySetup(BongaroManager& bongaro) {
  // KeyCopy reads the pads' voices, so KeybordCreate must have run first; otherwise the list comes
  // back empty.
  bongaro.KeyCopy(keybords);
  engine::log::info("KeySetup {}", keybords.size());
}

// Returns -2 for an empty pool, -1 for the ticket, else a pool index. The upper bound of the
// integer range is exclusive, so 0 comes up one time in five and gives the ticket; the other four
// draw evenly from the pool.
int BuffManager::GetRandomBarrel() const {
  if (barrels.empty()) return -2;
  if (engine::random().range(0, 5) != 0) return engine::random().range(0, static_cast<int>(barrels.size()));
  return -1;
}

int BuffManager::GetRandomBarrelOthers() const {
  if (barrel_others.empty()) return -1;
  float sum = 0;
  for (const Barrel& b : barrel_others) sum += b.rate;
  return weighted_index(barrel_others, engine::random().range(0.0f, sum));
}

// Walks the running sum of rates until it passes r. In the other list, r = 100 passes 30 and 90
// and stops at 240, index 2, the 500 points. If r equals the full sum, no entry passes it and the
// last index is returned; an empty list gives -1.
int weighted_index(const std::vector<BuffManager::Barrel>& items, float r) {
  float running = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    running += items[i].rate;
    if (r < running) return static_cast<int>(i);
  }
  return static_cast<int>(items.size()) - 1;
}

// Does no range check, so callers run valid_choice first. The result refers into the lists and
// must not be kept across an erase.
const BuffManager::Barrel& BuffManager::Chosen(int id, bool isOthers) const {
  if (isOthers) return barrel_others[static_cast<std::size_t>(id)];
  if (barrels.empty() || id == -1) return barrel;
  return barrels[static_cast<std::size_t>(id)];
}

namespace {

// The draws only hand out indices they made; anything else (a caller's mistake) is refused
// rather than read past the lists.
bool valid_choice(const std::vector<BuffManager::Barrel>& pool, const std::vector<BuffManager::Barrel>& others,
                  int id, bool isOthers) {
  if (isOthers) return id >= 0 && id < static_cast<int>(others.size());
  // With an empty pool every id is accepted, including the -2 from GetRandomBarrel, since Chosen
  // then returns the ticket.
  return pool.empty() || id == -1 || (id >= 0 && id < static_cast<int>(pool.size()));
}

}  // namespace

void BuffManager::UpdateBarrelDialog(int id, bool isOthers) {
  engine::log::info("barrels.Count {}", barrels.size());
  if (!valid_choice(barrels, barrel_others, id, isOthers)) {
    engine::log::error("BuffManager: no barrel item {} (others {})", id, isOthers);
    return;
  }
  const Barrel& b = Chosen(id, isOthers);
  engine::log::info("id {} {} {}", id, b.type, b.id);

  // Both frames are hidden first because skins use the second icon and the other types the first;
  // otherwise the previous item's picture could stay beside the new one.
  show_frame(dialog_icon, false);
  show_frame(dialog_icon2, false);
  auto titles = [this](const std::string& ja, const std::string& en) {
    if (dialog_title) dialog_title->text = ja;
    if (dialog_title_eng) dialog_title_eng->text = en;
  };
  auto icon = [this](const std::string& sprite) {
    if (dialog_icon) dialog_icon->sprite = sprite;
    show_frame(dialog_icon, true);
  };
  switch (b.type) {
    case kSound:
      titles("楽器音", "instrument sounds");
      icon(sprite_at(icon_sounds, b.id));
      show(lookIcon, true);
      break;
    case kSkin:
      titles("スキン", "skins");
      if (dialog_icon2) {
        SkinManager* skins = SkinManager::main();
        dialog_icon2->sprite = skins ? skins->Sprite(b.id) : std::string();
      }
      show_frame(dialog_icon2, true);
      show(lookIcon, true);
      break;
    case kProp:
      titles("視覚効果", "props");
      icon(sprite_at(icon_props, b.id));
      show(lookIcon, true);
      break;
    case kTicket:
      titles("チケット", "tickets");
      icon(sprite_at(icon_tickets, b.id));
      break;
    case kPoints:
      titles(std::to_string(b.value) + "ポイント", std::to_string(b.value) + " Points");
      icon(icon_points);
      break;
    default:
      break;
  }
  // Skins, tickets and points have empty names, so this also clears the name left by an earlier
  // item.
  if (dialog_name) dialog_name->text = b.name;
  if (dialog_name_eng) dialog_name_eng->text = b.name_eng;
}

void BuffManager::GetBarrel(int id, bool isUse, bool isOthers) {
  if (!valid_choice(barrels, barrel_others, id, isOthers)) {
    engine::log::error("BuffManager: no barrel item {} to grant (others {})", id, isOthers);
    return;
  }
  // A copy, because the erase at the end would shift the entry a reference points to.
  const Barrel b = Chosen(id, isOthers);
  switch (b.type) {
    case kSound:
      // Sounds, skins and props are saved as owned and also selected, so a new item is in use at
      // once. The owned entry is what keeps it out of the next BuildPool.
      Key::SaveAddSounds(b.id);
      Key::SaveSoundID(b.id);
      break;
    case kSkin:
      Key::SaveAddSkins(b.id);
      Key::SaveSkinID(b.id);
      // Dresses the lead right away; the regular check in the fixed step may be paused at this
      // moment.
      if (bongaroManager) bongaroManager->SkinUpdate();
      break;
    case kProp:
      Key::SaveAddProps(b.id);
      Key::SavePropID(b.id);
      break;
    case kTicket:
      Key::SaveAddTickets(b.id);
      Key::SaveTicketNum(Key::ticketNum() + 1);
      break;
    case kPoints:
      // The points are given by a routine of the TitleManager on the same object, started on this
      // component.
      if (auto* title = object()->get<TitleManager>()) start_routine(title->GetBarrelPoints(b.value));
      break;
    default:
      break;
  }
  // Only a real pool item is removed, never the ticket or an entry of the other list. Later items
  // move down by one: after erasing index 3, the old index 4 is 3, so an index drawn earlier may
  // no longer fit.
  if (id >= 0 && isUse && !isOthers && !barrels.empty()) barrels.erase(barrels.begin() + id);
}

void BuffManager::SleepGift(float time) { engine::log::info("SleepGift {}", time); }

}  // namespace bongaro
