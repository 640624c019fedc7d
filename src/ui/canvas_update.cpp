/*
 * Switches a panel's alpha from 0 to 1 around one layout rebuild at the end of the frame; without
 * a FadeGroup the rebuild still runs, only unhidden.
 */
#include "src/ui/canvas_update.h"

#include "engine/core/object.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/layout.h"

namespace bongaro {

void CanvasUpdate::start() {
  if (auto* group = object()->get<engine::ui::FadeGroup>()) group->alpha = 0;
  start_routine(Rebuild());
}

engine::Routine CanvasUpdate::Rebuild() {
  co_await engine::end_of_frame();
  if (engine::Object* first = object()->child(0)) engine::ui::rebuild_layout(first);
  if (auto* group = object()->get<engine::ui::FadeGroup>()) group->alpha = 1;
}

}  // namespace bongaro
