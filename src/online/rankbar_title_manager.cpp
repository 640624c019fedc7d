// The game scene manager's call into the ranking bar board after each automatic upload; the
// board sits on the manager's own object.
#include "engine/core/object.h"
#include "src/game/title_manager.h"
#include "src/online/rankbar.h"

namespace bongaro {

void TitleManager::RankbarUpdate() {
  if (Rankbar* bar = object()->get<Rankbar>()) bar->BarUpdate();
}

}  // namespace bongaro
