/*
 * Turns the object trees under the canvases into a list of drawing operations in target pixels. A
 * depth-first walk carries rectangle, matrix and group state down from parent to child, and each
 * image or label found on the way is drawn before the object's children, so children land on top.
 * Images take the first of several routes that fits: plain fill or copy, pieces with corner masks,
 * a kept picture, or triangles. Labels fetch a rasterised block from the text cache and place it.
 * The triangle routes share one vertex buffer, which must be flushed or cleared before the next
 * shape starts, and the mapping and target size must be set before anything is drawn.
 */
#include "engine/sdl/ui_painter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/sdl/sprite_textures.h"
#include "engine/sdl/text_cache.h"
#include "engine/sdl/vertex_clip.h"
#include "engine/ui/text_fit.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/selectable.h"

namespace engine::sdl {
namespace {

using ui::Affine2;
using ui::Rect;

// Rounds to the nearest step, so 0.5 becomes 128; values outside 0 to 1 are clamped first because
// the cast to eight bits would wrap them.
Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
SDL_Color to_sdl(Color c) { return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)}; }
Color times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Exact comparison on purpose: the slightest rotation or skew has to take the triangle route.
// Positive a and d also rule out mirroring, so callers may take the mapped min corner as bottom
// left and the max corner as top right.
bool axis_aligned(const Affine2& m) { return m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0; }
// Square root of the area factor, one scale for uneven matrices too: 2 across and 8 up gives 4.
float pixel_scale(const Affine2& m) { return std::sqrt(std::fabs(m.determinant())); }

constexpr float kCaretBlink = 0.53f;  // seconds on, then as long off
// Bigger shapes are drawn directly each frame rather than kept (a full screen is 3.7 MB).
constexpr long kMaxShapePixels = 1L << 19;
// A picture not drawn for this many frames goes (its image is hidden or gone).
constexpr unsigned long kShapeKeepFrames = 300;

bool same(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

CanvasMapping CanvasMapping::of(const ui::Screen& screen) {
  return {screen.canvas_scale(), screen.canvas_origin(), screen.height()};
}

// The guard is what triangles are cut to, the target is what fills are cut to and copies are
// tested against. Both must match the surface being drawn, so this runs before the walk.
void UiPainter::set_target(int width, int height) {
  guard_ = guard_rect(width, height);
  target_ = {0, 0, static_cast<float>(width), static_cast<float>(height)};
}

void UiPainter::fill(SDL_FRect dst, SDL_Color color) {
  // Cut to the target: the renderer turns the corners into integers.
  SDL_FRect shown;
  // One NaN or infinity among the four makes the sum non-finite, so a single test covers them all.
  // A rectangle that misses the target has no intersection and records nothing.
  if (!std::isfinite(dst.x + dst.y + dst.w + dst.h) || !SDL_IntersectFRect(&dst, &target_, &shown)) return;
  ops_.fill(color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND, color, shown);
}

// Records a plain copy where that is cheap, otherwise the same picture as two textured triangles.
// `src` is in texture pixels and `tex_w`, `tex_h` are the whole texture's size, needed to turn it
// into 0 to 1 coordinates.
void UiPainter::copy(SDL_Texture* texture, std::uint64_t serial, const SDL_Rect& src, int tex_w, int tex_h, SDL_FRect dst,
                     SDL_Color color) {
  if (!std::isfinite(dst.x + dst.y + dst.w + dst.h) || !(dst.w > 0) || !(dst.h > 0)) return;
  const bool unscaled = dst.w == static_cast<float>(src.w) && dst.h == static_cast<float>(src.h) &&
                        dst.x == std::round(dst.x) && dst.y == std::round(dst.y);
  const bool inside = dst.x >= 0 && dst.y >= 0 && dst.x + dst.w <= target_.w && dst.y + dst.h <= target_.h;
  // An unscaled copy may hang over the edges, within a range that still converts to integers; a
  // stretched one has to lie wholly inside the target.
  if (unscaled ? std::fabs(dst.x) < 1e7f && std::fabs(dst.y) < 1e7f : inside) {
    ops_.copy(texture, serial, color, src, dst);
    return;
  }
  // Stretched past the edges, the software renderer would first stretch it into a scratch surface
  // the whole size of `dst`; two triangles cut to the guard draw only what shows.
  const float u0 = static_cast<float>(src.x) / static_cast<float>(tex_w);
  const float u1 = static_cast<float>(src.x + src.w) / static_cast<float>(tex_w);
  const float v0 = static_cast<float>(src.y) / static_cast<float>(tex_h);
  const float v1 = static_cast<float>(src.y + src.h) / static_cast<float>(tex_h);
  const SDL_Vertex tl{{dst.x, dst.y}, color, {u0, v0}}, tr{{dst.x + dst.w, dst.y}, color, {u1, v0}},
      br{{dst.x + dst.w, dst.y + dst.h}, color, {u1, v1}}, bl{{dst.x, dst.y + dst.h}, color, {u0, v1}};
  // Both triangles run along the same diagonal, top left to bottom right, so together they cover
  // the rectangle once.
  push_triangle(vertices_, tl, tr, br, guard_);
  push_triangle(vertices_, tl, br, bl, guard_);
  flush(texture, serial, false);
}

// Holds everything the picture's pixels are worked out from, the canvas mapping included, so a
// changed scale or origin counts as a change. Floats are compared exactly: a tiny movement shifts
// the smoothed edges. A new input to the shape's look must be added here, or an outdated picture
// would be reused.
bool UiPainter::ShapeKey::operator==(const ShapeKey& o) const {
  return style.shape == o.style.shape && style.corner_radius == o.style.corner_radius &&
         style.fill_method == o.style.fill_method && style.fill_amount == o.style.fill_amount && rect == o.rect &&
         matrix.a == o.matrix.a && matrix.b == o.matrix.b && matrix.c == o.matrix.c && matrix.d == o.matrix.d &&
         matrix.tx == o.matrix.tx && matrix.ty == o.matrix.ty && scale == o.scale && origin == o.origin &&
         height == o.height && same(top, o.top) && same(bottom, o.bottom);
}

// Slots can exist without a texture, when their shape was drawn directly so far, hence the null
// test. Afterwards each shape starts over as a new one.
void UiPainter::release_shapes() {
  for (auto& [image, slot] : shapes_)
    if (slot.texture) SDL_DestroyTexture(slot.texture);
  shapes_.clear();
}

// Counts finished pictures; a slot still waiting for its shape to hold still is left out.
std::size_t UiPainter::cached_shapes() const {
  std::size_t n = 0;
  for (const auto& [image, slot] : shapes_) n += slot.ready ? 1 : 0;
  return n;
}

void UiPainter::paint(const CanvasMapping& mapping, int target_width, int target_height) {
  map_ = mapping;
  set_target(target_width, target_height);
  // Advanced before the walk, because slots used during it are stamped with this number and the
  // clean-up below measures age from it.
  ++frame_;
  for (ui::Canvas* canvas : roots_.current()) {
    Object* root = canvas->object();
    if (!root) continue;
    // Groups above the canvas object count too, as they do for presses.
    Frame top{root->parent() ? ui::group_state(root->parent()) : ui::GroupState{}, canvas->rect(), Affine2{}};
    walk(root, top);
  }
  // A slot last used in frame 10 survives frame 310 and goes in frame 311. The key is an image's
  // address whose image may be gone by now, so it must not be dereferenced here.
  for (auto it = shapes_.begin(); it != shapes_.end();) {
    if (frame_ - it->second.last_frame > kShapeKeepFrames) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = shapes_.erase(it);
    } else {
      ++it;
    }
  }
}

// `above` stays untouched and changes go into the copy `here`, so what one child sets does not
// leak to its siblings.
void UiPainter::walk(Object* o, const Frame& above) {
  if (!o->active_in_hierarchy()) return;
  Frame here = above;
  const ui::FadeGroup* group = nullptr;
  ui::RectTransform* rt = nullptr;
  const ui::Selectable* selectable = nullptr;
  // The first component of each kind counts. They are gathered before drawing because an image may
  // come earlier in the list than the transform or group that governs it.
  for (const auto& c : o->components()) {
    Component* p = c.get();
    if (!group) group = dynamic_cast<const ui::FadeGroup*>(p);
    if (!rt) rt = dynamic_cast<ui::RectTransform*>(p);
    if (!selectable) selectable = dynamic_cast<const ui::Selectable*>(p);
  }
  here.groups = ui::apply_group(above.groups, group);
  // An object without a rect transform draws nothing itself, yet its children are still walked
  // with the rectangle and matrix inherited from above.
  if (rt) {
    here.rect = rt->rect_in(above.rect);
    // The rectangle comes first since the local matrix is worked out from it; the parent's matrix
    // stands on the left, so the local one applies to a point first.
    here.matrix = above.matrix * rt->local_matrix_for(here.rect);
    if (here.groups.alpha > 0) {
      // Selectable::is_interactable() with the groups already carried down (it would walk up again).
      const bool usable = !selectable || (selectable->interactable && selectable->is_active_and_enabled() &&
                                          here.groups.interactable);
      // The tint reaches images; labels are drawn in their own colour, whether or not the control
      // is usable.
      Color tint = usable ? Color::white() : selectable->disabled_tint;
      for (const auto& c : o->components()) {
        if (!c->enabled()) continue;
        if (auto* image = dynamic_cast<const ui::Image*>(c.get())) {
          draw_image(*image, here, tint);
        } else if (auto* label = dynamic_cast<const ui::Label*>(c.get())) {
          draw_label(*label, here);
        }
      }
    }
  }
  for (Object* child : o->children()) walk(child, here);
}

// Records the gathered triangles as one operation and empties the buffer for the next shape. It
// may find nothing, when all triangles were cut away.
void UiPainter::flush(SDL_Texture* texture, std::uint64_t serial, bool opaque) {
  if (vertices_.empty()) return;
  // A texture brings its own blending.
  ops_.geometry(texture, serial, texture || !opaque ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE, vertices_);
  vertices_.clear();
}

// Tries the routes from simplest to most general, and each returns once it has dealt with the
// image. `tint` comes from the control's state, the group alpha from the frame.
void UiPainter::draw_image(const ui::Image& image, const Frame& f, Color tint) {
  const Color base = times(image.color, tint);
  const float alpha = base.a * f.groups.alpha;
  // Written as a negated comparison so that a NaN is turned away along with zero and negative
  // values; the size test below works the same way.
  if (!(alpha > 0)) return;
  const Rect r = f.rect;
  if (!(r.width > 0) || !(r.height > 0)) return;
  const Affine2& m = f.matrix;
  std::uint64_t serial = 0;
  SDL_Texture* texture = image.sprite.empty() ? nullptr : sprites_.find(image.sprite, &serial);
  // A sprite that is not found otherwise falls through and the shape is drawn in plain colour.
  if (!texture && image.sprite_only) return;
  Color top{base.r, base.g, base.b, alpha}, bottom = top;
  // With a gradient the image's own colour contributes just its alpha; red, green and blue come
  // from the two gradient colours.
  if (image.gradient) {
    top = times(image.gradient_top, tint);
    bottom = times(image.gradient_bottom, tint);
    top.a *= alpha;
    bottom.a *= alpha;
  }
  const ShapeStyle style{image.shape, image.corner_radius, image.fill_method, image.fill_amount};

  Rect filled;
  if (axis_aligned(m) && !image.gradient && filled_rect(style, r, filled)) {
    if (!(filled.width > 0) || !(filled.height > 0)) return;
    SDL_FPoint lo = map_.to_target(m.apply(filled.min()));
    SDL_FPoint hi = map_.to_target(m.apply(filled.max()));
    // Canvas y grows upwards and target y downwards, so the upper edge is hi.y and the height is
    // lo.y minus hi.y.
    SDL_FRect dst{lo.x, hi.y, hi.x - lo.x, lo.y - hi.y};
    SDL_Color col = to_sdl(top);
    if (!texture) {
      fill(dst, col);
      return;
    }
    int tw = 0, th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    // A straight fill shows the matching part of the picture (the left part, the bottom part).
    const int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(tw) * filled.width / r.width)));
    const int sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(th) * filled.height / r.height)));
    // Texture rows count from the top, so the bottom part starts at th - sh: half of 64 rows
    // begins at row 32.
    copy(texture, serial, {0, th - sh, sw, sh}, tw, th, dst, col);
    return;
  }

  const bool whole = style.fill_method == ui::FillMethod::none || style.fill_amount >= 1;
  if (!texture && !image.gradient && whole && style.shape == ui::ImageShape::rounded_rect && axis_aligned(m) &&
      draw_straight_rounded_rect(r, m, style.corner_radius, top))
    return;

  // Textured shapes stay out because the key does not record which texture was used.
  if (!texture && whole && axis_aligned(m)) {
    const ShapeKey key{style, r, m, map_.scale, map_.origin, map_.height, to_sdl(top), to_sdl(bottom)};
    if (draw_cached_shape(image, key, top, bottom)) return;
  }
  shape_vertices(style, r, m, top, bottom, {0, 0});
  // Blending can be left off just when both ends of the gradient are solid; one faded end needs it
  // for the whole shape.
  flush(texture, serial, top.a >= 1 && bottom.a >= 1);
}

// Appends to the vertex buffer without flushing. `offset` moves the result, letting the same code
// draw at the target position or into a picture whose corner is at zero.
void UiPainter::shape_vertices(const ShapeStyle& style, const Rect& r, const Affine2& m, Color top, Color bottom,
                               Vec2 offset) {
  triangles_.clear();
  shape_triangles(style, r, map_.scale * pixel_scale(m), scratch_, triangles_);
  auto vertex = [&](Vec2 p) {
    // 0 at the bottom edge, 1 at the top: a point 50 up in a height of 200 gets 0.25, a quarter of
    // the top colour, and texture v 0.75 because v counts downwards.
    float t = std::clamp((p.y - r.y) / r.height, 0.0f, 1.0f);
    SDL_Vertex v;
    v.position = map_.to_target(m.apply(p));
    v.position.x -= offset.x;
    v.position.y -= offset.y;
    v.color = to_sdl(lerp(bottom, top, t));
    v.tex_coord = {(p.x - r.x) / r.width, 1.0f - t};
    return v;
  };
  for (std::size_t i = 0; i + 2 < triangles_.size(); i += 3)
    push_triangle(vertices_, vertex(triangles_[i]), vertex(triangles_[i + 1]), vertex(triangles_[i + 2]), guard_);
}

// True when the picture was recorded; false leaves the drawing to the caller. With an unchanged
// key the first frame notes the key, the second makes the picture, and later ones just copy it.
bool UiPainter::draw_cached_shape(const ui::Image& image, const ShapeKey& key, Color top, Color bottom) {
  const Rect& r = key.rect;
  const SDL_FPoint lo = map_.to_target(key.matrix.apply(r.min())), hi = map_.to_target(key.matrix.apply(r.max()));
  // Wholly inside the target, so nothing is cut and the picture's pixels are the ones drawn directly.
  if (!(lo.x >= 0 && hi.y >= 0 && hi.x <= target_.w && lo.y <= target_.h)) return false;
  // Rounded outwards so partly covered edge pixels fit: 10.4 to 50.2 gives a start of 10 and a
  // width of 41.
  const int x0 = static_cast<int>(std::floor(lo.x)), y0 = static_cast<int>(std::floor(hi.y));
  const int w = static_cast<int>(std::ceil(hi.x)) - x0, h = static_cast<int>(std::ceil(lo.y)) - y0;
  if (w < 1 || h < 1 || static_cast<long>(w) * h > kMaxShapePixels) return false;
  // A new image at a reused address is harmless: its key either differs and resets the slot, or
  // matches and means the same pixels.
  ShapeSlot& slot = shapes_[&image];
  // Stamped even when the shape is then drawn directly, so one that keeps changing holds on to its
  // texture.
  slot.last_frame = frame_;
  if (!(slot.key == key)) {
    // New or changed (a tween, a press): drawn directly until it holds still for a frame.
    slot.key = key;
    slot.ready = false;
    return false;
  }
  if (!slot.ready) {
    if (slot.capacity_w < w || slot.capacity_h < h) {
      if (slot.texture) SDL_DestroyTexture(slot.texture);
      // Neither side shrinks: a 100 by 40 texture that must now hold 60 by 80 becomes 100 by 80.
      const int cw = std::max(w, slot.capacity_w), ch = std::max(h, slot.capacity_h);
      slot.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, cw, ch);
      // Zero capacity after a failure makes the next attempt try to create the texture again.
      slot.capacity_w = slot.texture ? cw : 0;
      slot.capacity_h = slot.texture ? ch : 0;
      if (!slot.texture) return false;
      SDL_SetTextureBlendMode(slot.texture, SDL_BLENDMODE_BLEND);
    }
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, slot.texture) != 0) return false;
    // This mode also governs the untextured SDL_RenderGeometry call below, not just fills.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    // Clears what an earlier picture left, since the texture is reused and the new shape need not
    // cover it.
    SDL_RenderClear(renderer_);
    // The offset is whole pixels, so edges keep their fraction of a pixel and look as they would
    // drawn directly.
    shape_vertices(key.style, r, key.matrix, top, bottom, {static_cast<float>(x0), static_cast<float>(y0)});
    // Unblended, so the picture keeps each pixel's alpha for the copy to blend with. Drawn now,
    // into the picture, not into the frame's list.
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()), nullptr, 0);
    vertices_.clear();
    SDL_SetRenderTarget(renderer_, previous);
    slot.place = {x0, y0, w, h};
    // The texture's address can stay the same while its pixels change; the new serial tells the
    // two contents apart.
    slot.serial = next_texture_serial();
    slot.ready = true;
  }
  // Only the used corner is copied, as the texture may be larger than this picture.
  const SDL_Rect src{0, 0, slot.place.w, slot.place.h};
  const SDL_FRect dst{static_cast<float>(slot.place.x), static_cast<float>(slot.place.y), static_cast<float>(slot.place.w),
                      static_cast<float>(slot.place.h)};
  // White at full alpha, because colour, gradient and group alpha are already in the picture.
  ops_.copy(slot.texture, slot.serial, {255, 255, 255, 255}, src, dst);
  return true;
}

// True means nothing is left to do, which includes a shape too small to show; false sends the
// caller on to the other routes.
bool UiPainter::draw_straight_rounded_rect(const Rect& r, const Affine2& m, float radius, Color color) {
  SDL_FPoint lo = map_.to_target(m.apply(r.min()));
  SDL_FPoint hi = map_.to_target(m.apply(r.max()));
  constexpr float kFar = 1 << 20;  // beyond this the triangle path cuts it down instead
  if (!(std::fabs(lo.x) < kFar && std::fabs(lo.y) < kFar && std::fabs(hi.x) < kFar && std::fabs(hi.y) < kFar))
    return false;
  // Whole pixels, so the seven pieces meet without gaps or overlaps.
  const int x0 = static_cast<int>(std::lround(lo.x)), x1 = static_cast<int>(std::lround(hi.x));
  const int y0 = static_cast<int>(std::lround(hi.y)), y1 = static_cast<int>(std::lround(lo.y));
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return true;
  // The smaller of the two scales keeps corners circular when the matrix stretches unevenly.
  const float radius_px = radius * map_.scale * std::min(m.a, m.d);
  // Limited to half the shorter side so opposite corners do not overlap: 30 by 10 with radius 8
  // gets 5.
  const int rad = std::min(static_cast<int>(std::lround(radius_px)), std::min(w, h) / 2);
  if (rad > CornerMasks::kMaxRadius) return false;
  const SDL_Color col = to_sdl(color);
  const SDL_BlendMode blend = col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
  auto to_f = [](int x, int y, int rw, int rh) {
    return SDL_FRect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(rw), static_cast<float>(rh)};
  };
  if (rad < 1) {
    ops_.fill(blend, col, to_f(x0, y0, w, h));
    return true;
  }
  // A full-height middle and two side strips between the corners. For 100 by 40 with radius 10
  // these are 80 by 40 and twice 10 by 20, leaving four 10 by 10 corners. No pixel is covered
  // twice, which would show in a translucent colour.
  const SDL_Rect rects[3] = {{x0 + rad, y0, w - 2 * rad, h}, {x0, y0 + rad, rad, h - 2 * rad},
                             {x1 - rad, y0 + rad, rad, h - 2 * rad}};
  for (const SDL_Rect& piece : rects)
    if (piece.w > 0 && piece.h > 0) ops_.fill(blend, col, to_f(piece.x, piece.y, piece.w, piece.h));
  const struct {
    Corner corner;
    int x, y;
  } corners[4] = {{Corner::top_left, x0, y0},
                  {Corner::top_right, x1 - rad, y0},
                  {Corner::bottom_right, x1 - rad, y1 - rad},
                  {Corner::bottom_left, x0, y1 - rad}};
  for (const auto& c : corners) {
    SDL_Texture* mask = corners_.get(rad, c.corner);
    if (!mask) continue;
    // Masks stay until the painter goes, so their address alone tells them apart.
    ops_.copy(mask, 0, col, {0, 0, rad, rad}, to_f(c.x, c.y, rad, rad));
  }
  return true;
}

void UiPainter::draw_block(SDL_Texture* texture, std::uint64_t serial, const Affine2& m, Rect quad, int tex_w, int tex_h,
                           Color color) {
  if (!texture) return;
  const SDL_Color col = to_sdl(color);
  // Tested after rounding to eight bits, so an alpha of 0.001 is skipped too.
  if (col.a == 0) return;
  if (axis_aligned(m)) {
    SDL_FPoint lo = map_.to_target(m.apply(quad.min()));
    SDL_FPoint hi = map_.to_target(m.apply(quad.max()));
    SDL_FRect dst{lo.x, hi.y, hi.x - lo.x, lo.y - hi.y};
    // Drawn at its own size, text lands on whole pixels so it stays sharp.
    if (std::fabs(dst.w - static_cast<float>(tex_w)) < 0.75f && std::fabs(dst.h - static_cast<float>(tex_h)) < 0.75f) {
      dst = {std::round(dst.x), std::round(dst.y), static_cast<float>(tex_w), static_cast<float>(tex_h)};
    }
    copy(texture, serial, {0, 0, tex_w, tex_h}, tex_w, tex_h, dst, col);
    return;
  }
  auto vertex = [&](Vec2 p, float u, float v) {
    SDL_Vertex out;
    out.position = map_.to_target(m.apply(p));
    out.color = col;
    out.tex_coord = {u, v};
    return out;
  };
  // Canvas y points up but texture v points down, so the bottom corners take v 1.
  SDL_Vertex bl = vertex(quad.min(), 0, 1), tl = vertex({quad.x, quad.y_max()}, 0, 0),
             tr = vertex(quad.max(), 1, 0), br = vertex({quad.x_max(), quad.y}, 1, 1);
  push_triangle(vertices_, bl, tl, tr, guard_);
  push_triangle(vertices_, bl, tr, br, guard_);
  flush(texture, serial, false);
}

void UiPainter::draw_label(const ui::Label& label, const Frame& f) {
  if (!text_) return;
  const float alpha = label.color.a * f.groups.alpha;
  ui::InputField* field = ui::focused_input_field();
  const bool editing = field && field->text_label.get() == &label;
  std::string_view text = label.text;
  // Text still being composed is shown after the label's own text. The joined string lives in a
  // member because `text` is a view that must outlast this block.
  if (editing && !composition_.empty()) {
    edit_text_.assign(label.text);
    edit_text_ += composition_;
    text = edit_text_;
  }
  // An empty label goes on while it is being edited, so that its caret can be drawn.
  if (!(alpha > 0) || (text.empty() && !editing) || !(label.font_size > 0)) return;
  const Affine2& m = f.matrix;
  const float k = map_.scale * pixel_scale(m);
  const Rect r = f.rect;
  float font_size = label.font_size;
  if (label.min_font_size > 0 && !label.wrap && !editing) {
    const bool bold = label.bold;
    const float spacing = label.line_spacing;
    // Measures at the whole pixel size that would be rasterised, then scales back to canvas units:
    // size 20 at k 1.3 is measured at 26, and 130 pixels become 100 units.
    fitted_ = ui::fit_line(text, label.font_size, label.min_font_size, r.width, [&](std::string_view t, float size) {
      const int p = std::clamp(static_cast<int>(std::lround(size * k)), 1, 400);
      return text_->measure(t, p, bold, 0, spacing).x * size / static_cast<float>(p);
    });
    font_size = fitted_.font_size;
    text = fitted_.text;
  }
  const float wanted = font_size * k;
  if (!(wanted >= 1)) return;
  // Very large text is rasterised at a bounded size and stretched.
  const int px = std::clamp(static_cast<int>(std::lround(wanted)), 1, 400);
  // Uses the rounded size, not k: a font size of 20 at k 1.33 wants 26.6, gets 27, and has 1.35
  // block pixels per unit.
  const float ppu = static_cast<float>(px) / font_size;  // block pixels per canvas unit
  TextStyle style;
  style.pixel_size = px;
  style.bold = label.bold;
  style.outline_px = label.outline ? std::max(1, static_cast<int>(std::lround(label.outline_width * ppu))) : 0;
  // Lines break where the layout measured them: at the label's own size, one pixel per unit.
  const int measured_px = std::max(1, static_cast<int>(std::lround(font_size)));
  style.break_size = measured_px;
  // The wrap width is converted to the measuring size: 300 units at font size 20.4 is measured at
  // 20 pixels, giving 294.
  style.wrap_px = label.wrap ? std::max(1, static_cast<int>(std::floor(r.width * static_cast<float>(measured_px) / font_size)))
                             : 0;
  style.line_spacing = label.line_spacing;
  style.h_align = ui::horizontal_fraction(label.alignment);
  const TextBlock* b = text_->get(text, style);
  if (!b) return;

  const float bw = static_cast<float>(b->width) / ppu, bh = static_cast<float>(b->height) / ppu;
  // The spare width is shared out by the fraction: a block of 80 in 200 units, centred, starts 60
  // in. A block wider than its rectangle makes the spare negative and sticks out by the same rule.
  const float left = r.x + (r.width - bw) * ui::horizontal_fraction(label.alignment);
  const float top = r.y_max() - (r.height - bh) * ui::vertical_fraction(label.alignment);
  // The layout box places the text; the drawn quad also takes the rows hanging below it.
  const float below = static_cast<float>(b->ink_below) / ppu;
  const Rect quad{left, top - bh - below, bw, bh + below};
  const int tex_h = b->height + b->ink_below;
  Color fill = label.color;
  fill.a = alpha;
  Color oc = label.outline_color;
  oc.a *= f.groups.alpha;
  const int ow = b->outline_px;
  // The block was rasterised at the whole pixel size nearest the drawn size. Stretched by the
  // difference, nearest sampling would drop rows and columns of thin strokes; drawn at its own
  // size on whole pixels, it stays sharp and whole, held where its alignment holds it.
  if (axis_aligned(m) && px == static_cast<int>(std::lround(wanted))) {
    const SDL_FPoint lo = map_.to_target(m.apply({left, top - bh}));
    const SDL_FPoint hi = map_.to_target(m.apply({left + bw, top}));
    const float fx = ui::horizontal_fraction(label.alignment), fy = ui::vertical_fraction(label.alignment);
    // Places the leftover by alignment before rounding: an 80 pixel block in a span from 100 to
    // 180.6 lands on 100 when centred and on 101 when right-aligned.
    const float x = std::round(lo.x + (hi.x - lo.x - static_cast<float>(b->width)) * fx);
    const float y = std::round(hi.y + (lo.y - hi.y - static_cast<float>(b->height)) * fy);
    if (std::isfinite(x) && std::isfinite(y)) {
      const int tw = b->width;
      if (b->outline && oc.a > 0)
        copy(b->outline, b->serial, {0, 0, tw + 2 * ow, tex_h + 2 * ow}, tw + 2 * ow, tex_h + 2 * ow,
             {x - static_cast<float>(ow), y - static_cast<float>(ow), static_cast<float>(tw + 2 * ow),
              static_cast<float>(tex_h + 2 * ow)},
             to_sdl(oc));
      if (b->fill && to_sdl(fill).a > 0)
        copy(b->fill, b->serial, {0, 0, tw, tex_h}, tw, tex_h,
             {x, y, static_cast<float>(tw), static_cast<float>(tex_h)}, to_sdl(fill));
    }
  } else {
    // The outline goes first so the letters lie over it, its quad grown by the outline width on
    // each side to match its larger texture.
    if (b->outline) {
      const float o = static_cast<float>(ow) / ppu;
      draw_block(b->outline, b->serial, m, {quad.x - o, quad.y - o, quad.width + 2 * o, quad.height + 2 * o},
                 b->width + 2 * ow, tex_h + 2 * ow, oc);
    }
    draw_block(b->fill, b->serial, m, quad, b->width, tex_h, fill);
  }

  // Visible for the first 0.53 seconds of each 1.06 second cycle.
  if (editing && std::fmod(time().time(), 2 * kCaretBlink) < kCaretBlink) {
    const float x = left + b->last_line_end_x / ppu;
    const float line_top = top - b->last_line_top / ppu;
    const float h = static_cast<float>(b->line_height) / ppu;
    // At least two target pixels wide, otherwise 6% of the font size: 3 units at size 50.
    const float w = std::max(2.0f / k, font_size * 0.06f);
    triangles_.clear();
    const Rect caret{x, line_top - h, w, h};
    const Vec2 c[4] = {caret.min(), {caret.x, caret.y_max()}, caret.max(), {caret.x_max(), caret.y}};
    auto vertex = [&](Vec2 p) {
      SDL_Vertex v;
      v.position = map_.to_target(m.apply(p));
      v.color = to_sdl(fill);
      v.tex_coord = {0, 0};
      return v;
    };
    // Drawn as triangles so the caret turns with a rotated label.
    push_triangle(vertices_, vertex(c[0]), vertex(c[1]), vertex(c[2]), guard_);
    push_triangle(vertices_, vertex(c[0]), vertex(c[2]), vertex(c[3]), guard_);
    flush(nullptr, 0, fill.a >= 1);
  }
}

// Works directly in target pixels and ignores the canvas mapping, but still relies on the target
// size being set.
void UiPainter::draw_text_at(std::string_view text, SDL_FPoint centre, float pixel_size, Color color) {
  if (!text_ || text.empty() || !(pixel_size >= 1) || !(color.a > 0)) return;
  TextStyle style;
  style.pixel_size = std::clamp(static_cast<int>(std::lround(pixel_size)), 1, 400);
  const TextBlock* b = text_->get(text, style);
  if (!b || !b->fill) return;
  // Differs from 1 through rounding or the 400 pixel bound: a request for 600 is rasterised at 400
  // and stretched by 1.5.
  const float stretch = pixel_size / static_cast<float>(style.pixel_size);
  // Centred on the layout box; the rows hanging below it come along.
  const int tex_h = b->height + b->ink_below;
  const float w = static_cast<float>(b->width) * stretch, h = static_cast<float>(b->height) * stretch;
  SDL_FRect dst{centre.x - w / 2, centre.y - h / 2, w, static_cast<float>(tex_h) * stretch};
  // Within one percent the block is drawn at its own size on whole pixels: 24.2 rasterised at 24
  // is a stretch of 1.008, so it is not resampled.
  if (std::fabs(stretch - 1) < 0.01f)
    dst = {std::round(dst.x), std::round(dst.y), static_cast<float>(b->width), static_cast<float>(tex_h)};
  copy(b->fill, b->serial, {0, 0, b->width, tex_h}, b->width, tex_h, dst, to_sdl(color));
}

}  // namespace engine::sdl
