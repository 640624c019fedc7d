#pragma once
// The smallest scene the pads and chest beats run in: a switched-off manager with its
// TitleManager, the lead gorilla, a canvas with the pad area and the score counter, and the
// performance parts built into it. The caller activates the manager when it is ready.
#include "engine/core/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "src/assets/gorilla.h"
#include "src/game/title_manager.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/performance_scene.h"
#include "src/scenes/ui_builder.h"

namespace bongaro::testing {

inline void build_pad_scene(scenes::GameScene& g) {
  using scenes::Place;
  g.manager = engine::Object::create("TitleManager");
  g.manager->set_active(false);
  g.title = &g.manager->add<TitleManager>();
  g.world = engine::Object::create("World");
  g.lead = assets::build_gorilla(0, g.world);
  g.canvas = engine::Object::create("Canvas");
  g.canvas->add<engine::ui::RectTransform>();
  g.canvas->add<engine::ui::Canvas>();
  g.title->keyboard = scenes::node(g.canvas, "keyboard", Place::at({0.5f, 0}, {0, 230}, {720, 440}));
  g.title->countObj = scenes::group(g.canvas, "countObj", Place::at({0.5f, 1}, {0, -110}, {520, 130}));
  scenes::build_performance(g);
}

}  // namespace bongaro::testing
