/*
 * Fills a dialog with one player's profile, fetched by record id. OpenDialog puts the dialog into
 * its loading state and starts Load, whose callback swaps the indicator for the content when the
 * profile arrives.
 */
#include "src/online/profile_dialog.h"

#include <utility>

#include "engine/core/clone_map.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "src/online/online_bongaro.h"
#include "src/online/ranking_dialog_support.h"
#include "src/performance/skin_manager.h"

namespace bongaro {

// Redirects the references through the clone map, so that a cloned dialog drives its own widgets.
void ProfileDialog::remap(const engine::CloneMap& map) {
  skinManager = map.map(skinManager);
  nameText = map.map(nameText);
  kingNumTex = map.map(kingNumTex);
  straightwinsTex = map.map(straightwinsTex);
  skin = map.map(skin);
  for (auto& o : hides) o = map.map(o);
  loading = map.map(loading);
  online = map.map(online);
}

void ProfileDialog::OpenDialog(std::string id) {
  // The badge is hidden up front because the callback only ever shows it; otherwise the previous
  // player's streak would stay visible.
  show(badge_of(straightwinsTex), false);
  show(object(), true);
  show(loading, true);
  for (engine::Object* o : hides) show(o, false);
  engine::log::info("{}", id);
  // Only the latest opening fills the dialog.
  stop_routine(load_);
  // The handle is kept so that the next opening can stop this read.
  load_ = start_routine(Load(std::move(id)));
}

engine::Routine ProfileDialog::Load(std::string id) {
  if (!online) co_return;
  engine::Routine read = online->GetUser(std::move(id), [this](int skinNum, std::string name, int /*totalScore*/,
                                                                int straightwins, int kingCnt) {
    show(loading, false);
    for (engine::Object* o : hides) show(o, true);
    if (skin) {
      std::string sprite = skin_sprite(skinManager, skinNum);
      // With no sprite name found, the image keeps its current picture.
      if (!sprite.empty()) skin->sprite = std::move(sprite);
    }
    set_label(nameText, std::move(name));
    set_label(kingNumTex, std::to_string(kingCnt));
    if (straightwins >= 2) {
      show(badge_of(straightwinsTex), true);
      set_label(straightwinsTex, std::to_string(straightwins) + "連勝!");
    }
  });
  co_await read;
}

}  // namespace bongaro
