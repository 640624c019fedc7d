#include "src/scenes/update_dialog.h"

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "src/scenes/ui_builder.h"

namespace bongaro::scenes {

engine::Object* build_update_dialog(engine::Object* parent, std::function<void()> jump_store) {
  // No close button: a version that must update never reaches the game.
  engine::Object* d = dialog(parent, "dialogVersion", {600, 480}, false);
  // One line: at 44 the last kana would wrap alone.
  label(d, "text", Place::center({0, 90}, {560, 120}), "新しいバージョンがあります", 40, palette::kInk);
  label(d, "text_eng", Place::center({0, 10}, {540, 60}), "Please update to the latest version.", 28,
        palette::kInk);
  english_under(button(d, "storeButton", Place::center({0, -130}, {320, 90}), "ストアへ", palette::kAccent,
                       std::move(jump_store))
                    ->object(),
                "To the store");
  return d;
}

}  // namespace bongaro::scenes
