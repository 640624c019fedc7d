#pragma once
// Simple automatic layouts. A layout group places its object's active children (those with a
// RectTransform) inside its rectangle: a vertical stack, or a grid of equal cells. Placed children
// get their anchors and pivot-relative position set from the top-left corner of the parent. Groups
// re-place their children after every frame's updates; rebuild_layout() does it at once for a
// whole subtree (content sizes first, from the bottom up, then placement from the top down).
#include <functional>

#include "engine/core/component.h"
#include "engine/ui/geometry.h"

namespace engine {
class Object;
}

namespace engine::ui {

class Label;

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
 public:
  Padding padding;
  Alignment child_alignment = Alignment::upper_left;
  bool auto_rebuild = true;  // re-place the children after every frame's updates

  // Places the children now.
  virtual void rebuild() = 0;
  // The size the content needs (padding included), for a ContentSizeFitter.
  virtual Vec2 preferred_size() const = 0;

  void late_update() override {
    if (auto_rebuild) rebuild();
  }
};

class VerticalLayout : public ComponentOf<VerticalLayout, LayoutGroup> {
 public:
  float spacing = 0;
  // Stretch every child to the inner width (otherwise children keep their widths).
  bool control_child_width = false;

  void rebuild() override;
  Vec2 preferred_size() const override;
};

class GridLayout : public ComponentOf<GridLayout, LayoutGroup> {
 public:
  enum class Constraint { flexible, fixed_column_count, fixed_row_count };

  Vec2 cell_size{100, 100};
  Vec2 spacing{};
  Constraint constraint = Constraint::flexible;  // flexible: as many columns as fit the width
  int constraint_count = 1;

  void rebuild() override;
  Vec2 preferred_size() const override;
  // Columns and rows the current children take.
  int columns() const;
  int rows() const;
};

// Sizes its own rectangle to what its content needs: the layout group on the same object, else a
// label's text.
class ContentSizeFitter : public ComponentOf<ContentSizeFitter> {
 public:
  enum class Fit { unconstrained, preferred_size };
  Fit horizontal_fit = Fit::unconstrained;
  Fit vertical_fit = Fit::unconstrained;

  void fit();
  void late_update() override { fit(); }
};

// Rebuilds every layout group and fitter in the subtree of `root` now (inactive parts skipped).
void rebuild_layout(Object* root);

// The size a label's text needs at most `max_width` wide (<= 0: one line). The renderer installs a
// measurer with real font metrics; until then an estimate is used (half the font size per
// character of Latin text, the full size per wide character, one line per wrap).
using TextMeasurer = std::function<Vec2(const Label& label, float max_width)>;
void set_text_measurer(TextMeasurer measurer);
Vec2 measure_text(const Label& label, float max_width);

}  // namespace engine::ui
