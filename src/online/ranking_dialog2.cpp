/*
 * Shows the ranking list of one festival. DialogUpdate switches to the loading view, drops the old
 * rows, uploads the player record, downloads the ranking into local lists and moves them into the
 * static ones. Fill then makes one row per score, and OnMask writes the names, both at that point
 * and when the toggle changes. Rows and lists are matched by index, so their order must stay the
 * same.
 */
#include "src/online/ranking_dialog2.h"

#include <utility>

#include "engine/core/clone_map.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "src/online/online_bongaro.h"
#include "src/online/online_bongaro_record.h"
#include "src/online/rankbar.h"
#include "src/online/ranking_dialog_support.h"
#include "src/performance/skin_manager.h"
#include "src/game/festival_calendar.h"
#include "src/online/ranking_dialog_texts.h"
#include "src/online/ranking_user_button.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

engine::ui::Label* child_label(engine::Object* row, const char* path) {
  engine::Object* o = row->find(path);
  return o ? o->get<engine::ui::Label>() : nullptr;
}

}  // namespace

std::string RankingDialog2::GetOrdinalNumber(int n) { return ordinal_number(n); }

void RankingDialog2::remap(const engine::CloneMap& map) {
  rankbar = map.map(rankbar);
  loading = map.map(loading);
  mainPlane = map.map(mainPlane);
  titleText = map.map(titleText);
  titleText_eng = map.map(titleText_eng);
  buttonUnit = map.map(buttonUnit);
  skinManager = map.map(skinManager);
  onlineBongaro = map.map(onlineBongaro);
  mask = map.map(mask);
  skinButtons.clear();
}

engine::Routine RankingDialog2::DialogUpdate(int _num) {
  // If a second festival is opened while the first is still downloading, the fills are 1 and 2;
  // when the first answer arrives, 1 no longer equals fill_ and that routine ends without touching
  // the lists.
  const int fill = ++fill_;
  show(loading, true);
  show(mainPlane, false);
  num = _num;
  set_label(titleText_eng, festival_title_eng(num));
  set_label(titleText, festival_title(num));

  for (const auto& row : skinButtons)
    if (engine::Object* o = row.get()) engine::destroy(o);
  skinButtons.clear();
  ranking_orders.clear();
  ranking_scores.clear();
  ranking_ids.clear();

  if (!onlineBongaro) co_return;
  engine::Routine upload = onlineBongaro->SetUser();
  co_await upload;
  if (rankbar) rankbar->BarUpdate();

  // The answer lands in lists of this fill; a later opening's fill replaces it.
  std::vector<int> orders, scores, skins;
  std::vector<std::string> ids, names;
  // The lists are filled through these pointers while this routine is suspended; they live in the
  // coroutine's frame, so they stay valid until it resumes.
  engine::Routine download = onlineBongaro->GetRanking(num, &orders, &scores, &ids, &names, &skins, nullptr);
  const bool ok = co_await download;
  if (!ok || fill != fill_) co_return;
  ranking_orders = std::move(orders);
  ranking_scores = std::move(scores);
  ranking_ids = std::move(ids);
  ranking_names = std::move(names);
  ranking_skins = std::move(skins);
  Fill();
}

void RankingDialog2::Fill() {
  if (buttonUnit) {
    engine::Object* parent = buttonUnit->parent();
    for (std::size_t i = 0; i < ranking_scores.size(); ++i) {
      engine::Object* row = engine::instantiate(*buttonUnit, parent);
      row->set_active(true);
      if (engine::Object* face = row->find("Icon/face"))
        if (auto* image = face->get<engine::ui::Image>()) {
          // The scores decide how many rows there are; a shorter skin or id list gives skin 0 or
          // an empty id instead of a read past its end.
          const int skin = i < ranking_skins.size() ? ranking_skins[i] : 0;
          image->sprite = skin_sprite(skinManager, skin);
        }
      set_label(child_label(row, "Order"), "#" + std::to_string(i + 1));
      set_label(child_label(row, "Count"), std::to_string(ranking_scores[i]));
      skinButtons.emplace_back(row);
      if (auto* user = row->get<RankingUserButton>()) user->id = i < ranking_ids.size() ? ranking_ids[i] : "";
    }
  }
  OnMask();
  show(loading, false);
  show(mainPlane, true);
}

void RankingDialog2::OnMask() {
  const bool masked = mask && mask->is_on();
  const std::string& me = Key::userid();
  for (std::size_t i = 0; i < skinButtons.size(); ++i) {
    engine::Object* row = skinButtons[i].get();
    // A destroyed row is skipped but keeps its slot, so the rows after it still get their own
    // names.
    if (!row) continue;
    const std::string name = i < ranking_names.size() ? ranking_names[i] : "";
    // Without the test for an empty user id, a player who has none would match entries with an
    // empty id and leave them unmasked.
    const bool own = !me.empty() && i < ranking_ids.size() && ranking_ids[i] == me;
    set_label(child_label(row, "Name"), masked && !own ? online::masked_name(name) : name);
  }
}

}  // namespace bongaro
