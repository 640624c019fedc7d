/*
 * Builds two object trees: a canvas with the backdrop, title and update dialog, and a separate
 * StartManager. VersionDialog joins them: it holds the dialog, answers its store button and is
 * handed to the manager.
 */
#include "src/scenes/start_scene.h"

#include "engine/core/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "src/game/start_manager.h"
#include "src/game/version_dialog.h"
#include "src/scenes/ui_builder.h"
#include "src/scenes/update_dialog.h"

namespace bongaro::scenes {

void build_start_scene() {
  engine::Object* canvas = engine::Object::create("Canvas");
  canvas->add<engine::ui::RectTransform>();
  canvas->add<engine::ui::Canvas>();
  engine::ui::Image* back = panel(canvas, "background", Place::fill(), engine::Color::rgb8(32, 24, 48));
  back->gradient = true;
  back->gradient_top = engine::Color::rgb8(250, 140, 60);
  back->gradient_bottom = engine::Color::rgb8(60, 30, 80);
  label(canvas, "title", Place::center({0, 120}, {680, 200}), "ボンガロ祭", 120, palette::kGold)->outline = true;

  engine::Object* gate = node(canvas, "versionDialog", Place::fill());
  auto& version = gate->add<VersionDialog>();
  // The component is added before its dialog because the store button's listener keeps this
  // pointer, which must stay valid while the button can be pressed.
  VersionDialog* v = &version;
  version.dialogVersion = build_update_dialog(gate, [v] { v->JumpStore(); });

  engine::Object* manager = engine::Object::create("StartManager");
  manager->add<StartManager>().versionDialog = v;
}

}  // namespace bongaro::scenes
