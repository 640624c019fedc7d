/*
 * Places children in stacks and grids and sizes rectangles to their content. A full rebuild walks
 * the subtree twice: from the bottom up, because a parent's fitted size depends on its children's
 * sizes, then from the top down, because a group can only place children correctly once its own
 * rectangle is settled. Groups measure the children's current sizes, while fitters ask the group,
 * or failing that the label, on the same object. Label sizes come from the installed measurer or
 * from an estimate.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {
namespace {

// Goes by each child's own active flag, not its ancestors', and keeps the child order, which
// becomes the layout order.
std::vector<RectTransform*> laid_out_children(const Object* o) {
  std::vector<RectTransform*> out;
  for (Object* c : o->children())
    if (c->active_self())
      if (auto* rt = c->get<RectTransform>()) out.push_back(rt);
  return out;
}

// Puts `child` with its rectangle's top-left corner `offset` (x right, y down) from the parent's
// top-left corner, `size` big.
void place(RectTransform& child, Vec2 offset, Vec2 size) {
  child.anchor_min = {0, 1};
  child.anchor_max = {0, 1};
  child.size_delta = size;
  // Moves from the corner to the pivot and flips y, since offsets run down and canvas units run
  // up. Size 100 x 40 with a centred pivot at offset (10, 20) gives (60, -40).
  child.anchored_position = {offset.x + size.x * child.pivot.x, -offset.y - size.y * (1 - child.pivot.y)};
}

TextMeasurer& measurer() {
  static TextMeasurer m;
  return m;
}

}  // namespace

void VerticalLayout::rebuild() {
  auto* rt = object()->get<RectTransform>();
  if (!rt) return;
  Rect r = rt->rect();
  std::vector<RectTransform*> kids = laid_out_children(object());
  float inner_w = r.width - padding.left - padding.right;
  float inner_h = r.height - padding.top - padding.bottom;
  std::vector<Vec2> sizes;
  float total = 0;
  for (RectTransform* k : kids) {
    Vec2 s = k->size();
    if (control_child_width) s.x = inner_w;
    sizes.push_back(s);
    total += s.y;
  }
  // Gaps lie only between children. The check matters because size() - 1 is unsigned and would
  // wrap for an empty list.
  if (!kids.empty()) total += spacing * static_cast<float>(kids.size() - 1);
  // Shares out the free height by alignment: inner height 300 and content 200 start 50 down when
  // centred. Content taller than the space makes this negative, so centred or lower stacks begin
  // above the padded area.
  float y = padding.top + (inner_h - total) * vertical_fraction(child_alignment);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    float x = padding.left + (inner_w - sizes[i].x) * horizontal_fraction(child_alignment);
    place(*kids[i], {x, y}, sizes[i]);
    y += sizes[i].y + spacing;
  }
}

Vec2 VerticalLayout::preferred_size() const {
  std::vector<RectTransform*> kids = laid_out_children(object());
  float w = 0, h = 0;
  for (RectTransform* k : kids) {
    Vec2 s = k->size();
    w = std::max(w, s.x);
    h += s.y;
  }
  if (!kids.empty()) h += spacing * static_cast<float>(kids.size() - 1);
  // Children then take their width from this rectangle, so it reports its present width and a
  // horizontal fit leaves it alone.
  if (control_child_width)
    if (auto* rt = object()->get<RectTransform>()) w = rt->width() - padding.left - padding.right;
  return {w + padding.left + padding.right, h + padding.top + padding.bottom};
}

int GridLayout::columns() const {
  int n = static_cast<int>(laid_out_children(object()).size());
  int count = std::max(1, constraint_count);
  switch (constraint) {
    case Constraint::fixed_column_count: return count;
    // Rounds up so that every child has a cell: 7 children in 3 rows need (7 + 2) / 3 = 3 columns.
    case Constraint::fixed_row_count: return std::max(1, (n + count - 1) / count);
    case Constraint::flexible: break;
  }
  auto* rt = object()->get<RectTransform>();
  float inner_w = rt ? rt->width() - padding.left - padding.right : cell_size.x;
  float step = cell_size.x + spacing.x;
  // Avoids dividing by zero or a negative step when spacing cancels the cell width; all children
  // then share one row.
  if (step <= 0) return std::max(1, n);
  // The last column needs no gap after it, hence the extra spacing: width 320 with cells of 100
  // and gaps of 10 gives 330 / 110 = 3. The small addition keeps float error from losing a column
  // that fits exactly.
  return std::max(1, static_cast<int>(std::floor((inner_w + spacing.x) / step + 1e-4f)));
}

int GridLayout::rows() const {
  int n = static_cast<int>(laid_out_children(object()).size());
  if (n == 0) return 0;
  if (constraint == Constraint::fixed_row_count) return std::max(1, constraint_count);
  int cols = columns();
  return (n + cols - 1) / cols;
}

void GridLayout::rebuild() {
  auto* rt = object()->get<RectTransform>();
  if (!rt) return;
  Rect r = rt->rect();
  std::vector<RectTransform*> kids = laid_out_children(object());
  if (kids.empty()) return;
  int n = static_cast<int>(kids.size());
  int cols = columns();
  // Only columns in use count towards the block, so 2 children in a 5-column grid are aligned as a
  // block of two.
  int used_cols = std::min(cols, n);
  int used_rows = (n + cols - 1) / cols;
  float block_w = used_cols * cell_size.x + (used_cols - 1) * spacing.x;
  float block_h = used_rows * cell_size.y + (used_rows - 1) * spacing.y;
  float inner_w = r.width - padding.left - padding.right;
  float inner_h = r.height - padding.top - padding.bottom;
  float x0 = padding.left + (inner_w - block_w) * horizontal_fraction(child_alignment);
  float y0 = padding.top + (inner_h - block_h) * vertical_fraction(child_alignment);
  for (int i = 0; i < n; ++i) {
    int col = i % cols, row = i / cols;
    place(*kids[static_cast<std::size_t>(i)],
          {x0 + col * (cell_size.x + spacing.x), y0 + row * (cell_size.y + spacing.y)}, cell_size);
  }
}

Vec2 GridLayout::preferred_size() const {
  int n = static_cast<int>(laid_out_children(object()).size());
  // An empty grid still reports one cell of width, but no height beyond its padding.
  int cols = std::min(columns(), std::max(n, 1));
  int r = n == 0 ? 0 : (n + columns() - 1) / columns();
  float w = cols * cell_size.x + std::max(0, cols - 1) * spacing.x;
  float h = r * cell_size.y + std::max(0, r - 1) * spacing.y;
  return {w + padding.left + padding.right, h + padding.top + padding.bottom};
}

void ContentSizeFitter::fit() {
  if (horizontal_fit == Fit::unconstrained && vertical_fit == Fit::unconstrained) return;
  auto* rt = object()->get<RectTransform>();
  if (!rt) return;
  // With neither a group nor a label, this stays the current size and the fit changes nothing.
  Vec2 want = rt->size();
  if (auto* group = object()->get<LayoutGroup>()) {
    want = group->preferred_size();
  } else if (auto* label = object()->get<Label>()) {
    // A fixed width makes the text wrap within it, so only the height follows. A fitted width
    // passes 0, which asks for no wrapping.
    float max_width = horizontal_fit == Fit::unconstrained ? rt->width() : 0;
    want = measure_text(*label, max_width);
  }
  Vec2 size = rt->size();
  if (horizontal_fit == Fit::preferred_size) size.x = want.x;
  if (vertical_fit == Fit::preferred_size) size.y = want.y;
  rt->set_size(size);
}

namespace {
void fit_bottom_up(Object* o) {
  if (!o->active_in_hierarchy()) return;
  for (Object* c : o->children()) fit_bottom_up(c);
  auto* group = o->get<LayoutGroup>();
  // Comes before the fitter, because it may change child widths that the fitter then measures.
  if (group && group->enabled()) group->rebuild();
  auto* fitter = o->get<ContentSizeFitter>();
  if (fitter && fitter->enabled()) fitter->fit();
}
void place_top_down(Object* o) {
  if (!o->active_in_hierarchy()) return;
  auto* group = o->get<LayoutGroup>();
  if (group && group->enabled()) group->rebuild();
  for (Object* c : o->children()) place_top_down(c);
}
}  // namespace

void rebuild_layout(Object* root) {
  if (!root) return;
  fit_bottom_up(root);
  place_top_down(root);
}

// An empty function brings back the estimate.
void set_text_measurer(TextMeasurer m) { measurer() = std::move(m); }

Vec2 measure_text(const Label& label, float max_width) {
  if (measurer()) return measurer()(label, max_width);
  // Estimate: Latin characters half an em wide, wider ones (Japanese) a full em.
  float line_h = label.font_size * label.line_spacing;
  float widest = 0, line = 0;
  int lines = 1;
  const std::string& s = label.text;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Length is judged from the lead byte alone, without validation.
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    i += n;
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      continue;
    }
    float w = label.font_size * (n >= 3 ? 1.0f : 0.5f);
    // The line > 0 test lets a character wider than the limit stand alone without a blank line
    // before it. At font size 20 and width 50, "abcdef" breaks before "f": five characters fill
    // 50, the sixth would reach 60.
    if (label.wrap && max_width > 0 && line + w > max_width && line > 0) {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
    }
    line += w;
  }
  // The last line has no break after it to record its width. Empty text ends up zero wide and one
  // line high.
  widest = std::max(widest, line);
  return {widest, line_h * static_cast<float>(lines)};
}

}  // namespace engine::ui
