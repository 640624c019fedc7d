#pragma once
// A pooled row object of the ranking bar board. The board assigns it to a row, writes the row's
// label and position into it and takes it back; it has no behaviour of its own.
#include <memory>

#include "engine/core/clone_map.h"
#include "engine/core/component.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "src/online/rankbar_icon.h"

namespace bongaro {

class RankBarUnit : public engine::ComponentOf<RankBarUnit> {
 public:
  engine::ui::RectTransform* rectTransform = nullptr;
  engine::ui::Label* text = nullptr;
  // In use by `view`.
  bool isView = false;
  std::weak_ptr<RankIcon> view;

  void remap(const engine::CloneMap& map) override {
    rectTransform = map.map(rectTransform);
    text = map.map(text);
  }
};

}  // namespace bongaro
