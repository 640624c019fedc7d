/*
 * Records a frame's drawing as ops with pixel boxes, compares the list with the one before, and
 * replays all of it or just the parts inside given rectangles. begin() comes first in a frame,
 * since recording cuts the boxes to the target size it sets. Geometry ops hold an offset into a
 * shared vertex array instead of an address, as that array may move while it grows; each op list
 * is therefore read with its own array.
 */
#include "engine/sdl/draw_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::sdl {
namespace {

bool same_color(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
bool same_rect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
// Compared by bytes: 0.0 and -0.0 count as different, which costs no more than a needless redraw,
// and a NaN equals its own copy.
bool same_frect(const SDL_FRect& a, const SDL_FRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whole pixels around [x0, x1) x [y0, y1), a pixel more each way than the renderer could round
// to, cut to the target; empty when nothing of it is on the target or it is not a number.
SDL_Rect box_of(float x0, float y0, float x1, float y1, int width, int height) {
  // Negated comparisons, because every comparison with NaN is false: a NaN ends here instead of
  // reaching the casts below.
  if (!(x0 <= x1) || !(y0 <= y1)) return {0, 0, 0, 0};
  auto cut = [](float v, int hi) { return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(hi))); };
  // For x from 10.2 to 20.5 on a target 100 wide, floor less 1 gives 9 and ceil plus 1 gives 22:
  // the box starts at 9 and is 13 wide. The clamp comes before the cast, as a float beyond int's
  // range must not be cast.
  const int bx0 = cut(std::floor(x0) - 1, width), bx1 = cut(std::ceil(x1) + 1, width);
  const int by0 = cut(std::floor(y0) - 1, height), by1 = cut(std::ceil(y1) + 1, height);
  if (bx0 >= bx1 || by0 >= by1) return {0, 0, 0, 0};
  return {bx0, by0, bx1 - bx0, by1 - by0};
}

bool meet(const SDL_Rect& a, const SDL_Rect& b) {
  return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
         b.y < a.y + a.h;
}

bool inside(const SDL_Rect& a, const SDL_Rect& area) {
  return a.x >= area.x && a.y >= area.y && a.x + a.w <= area.x + area.w && a.y + a.h <= area.y + area.h;
}

std::uint64_t g_texture_serial = 0;

}  // namespace

// The first serial is 1, so 0, the default in DrawOp, is not handed out.
std::uint64_t next_texture_serial() { return ++g_texture_serial; }

void DrawOps::begin(int width, int height) {
  // Swapped, not copied: the last list becomes the previous one, and the one before it is emptied
  // below with its memory kept for reuse. previous_valid_ must take drawn_valid_ before that is
  // set again, or a forget() of the last frame would be lost.
  ops_.swap(previous_);
  vertices_.swap(previous_vertices_);
  previous_valid_ = drawn_valid_;
  drawn_valid_ = true;
  previous_width_ = width_;
  previous_height_ = height_;
  ops_.clear();
  vertices_.clear();
  width_ = width;
  height_ = height;
  in_canvas_ = false;
}

void DrawOps::add(DrawOp op) {
  op.in_canvas = in_canvas_;
  ops_.push_back(op);
}

void DrawOps::fill(SDL_BlendMode blend, SDL_Color color, const SDL_FRect& dst) {
  DrawOp op;
  op.kind = DrawOp::Kind::fill;
  op.blend = blend;
  op.color = color;
  op.dst = dst;
  op.box = box_of(dst.x, dst.y, dst.x + dst.w, dst.y + dst.h, width_, height_);
  add(op);
}

void DrawOps::copy(SDL_Texture* texture, std::uint64_t serial, SDL_Color mod, const SDL_Rect& src, const SDL_FRect& dst) {
  DrawOp op;
  op.kind = DrawOp::Kind::copy;
  op.texture = texture;
  op.serial = serial;
  op.color = mod;
  op.src = src;
  op.dst = dst;
  op.box = box_of(dst.x, dst.y, dst.x + dst.w, dst.y + dst.h, width_, height_);
  op.stretched = dst.w != static_cast<float>(src.w) || dst.h != static_cast<float>(src.h);
  add(op);
}

void DrawOps::geometry(SDL_Texture* texture, std::uint64_t serial, SDL_BlendMode blend,
                       std::span<const SDL_Vertex> vertices) {
  if (vertices.empty()) return;
  DrawOp op;
  op.kind = DrawOp::Kind::geometry;
  op.texture = texture;
  op.serial = serial;
  op.blend = blend;
  op.first = static_cast<std::uint32_t>(vertices_.size());
  op.count = static_cast<std::uint32_t>(vertices.size());
  float x0 = vertices[0].position.x, x1 = x0, y0 = vertices[0].position.y, y1 = y0;
  for (const SDL_Vertex& v : vertices) {
    x0 = std::fmin(x0, v.position.x), x1 = std::fmax(x1, v.position.x);
    y0 = std::fmin(y0, v.position.y), y1 = std::fmax(y1, v.position.y);
  }
  op.box = box_of(x0, y0, x1, y1, width_, height_);
  vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
  add(op);
}

// The offsets are not compared, since equal vertices may start elsewhere in the other array. The
// boxes and the stretched flag need no test: they follow from the compared fields and the target
// size, which mark_changes() checks first.
bool DrawOps::same(const DrawOp& a, const std::vector<SDL_Vertex>& av, const DrawOp& b,
                   const std::vector<SDL_Vertex>& bv) const {
  if (a.kind != b.kind || a.blend != b.blend || a.in_canvas != b.in_canvas || !same_color(a.color, b.color) ||
      a.texture != b.texture || a.serial != b.serial || !same_rect(a.src, b.src) || !same_frect(a.dst, b.dst) ||
      a.count != b.count)
    return false;
  return a.count == 0 || std::memcmp(av.data() + a.first, bv.data() + b.first, sizeof(SDL_Vertex) * a.count) == 0;
}

void DrawOps::mark_changes(DamageTiles& tiles) const {
  if (!previous_valid_ || previous_width_ != width_ || previous_height_ != height_) {
    tiles.mark_all();
    return;
  }
  const std::size_t common = std::min(ops_.size(), previous_.size());
  if (ops_.size() == previous_.size()) {
    // Pairs drawn at the same place in the list: a pixel no differing pair touches sees the same
    // drawing in the same order.
    for (std::size_t i = 0; i < common; ++i)
      if (!same(ops_[i], vertices_, previous_[i], previous_vertices_)) {
        // Both boxes: the old one to clear away what stood there, the new one to show what stands
        // there now.
        tiles.mark(ops_[i].box);
        tiles.mark(previous_[i].box);
      }
    return;
  }
  // With unequal lengths the pairs shift after the first difference, so all from there on is
  // marked in both lists. Old A B C against new A X B C leaves A alone and marks X, B, C and the
  // old B, C.
  std::size_t first = 0;
  while (first < common && same(ops_[first], vertices_, previous_[first], previous_vertices_)) ++first;
  for (std::size_t i = first; i < ops_.size(); ++i) tiles.mark(ops_[i].box);
  for (std::size_t i = first; i < previous_.size(); ++i) tiles.mark(previous_[i].box);
}

bool DrawOps::widen_for_stretched(DamageTiles& tiles, const SDL_Rect& area) const {
  // Tiles marked for a later copy may touch one already passed over in the list, so the passes
  // repeat until one adds nothing.
  for (bool grown = true; grown;) {
    grown = false;
    for (const DrawOp& op : ops_) {
      if (!op.stretched || !tiles.touches(op.box)) continue;
      // Drawn uncut, it must not reach past what is drawn again.
      if (!inside(op.box, area)) return false;
      if (tiles.covers(op.box)) continue;
      tiles.mark(op.box);
      grown = true;
    }
  }
  return true;
}

void DrawOps::draw_op(SDL_Renderer* renderer, const DrawOp& op) const {
  switch (op.kind) {
    case DrawOp::Kind::fill:
      SDL_SetRenderDrawBlendMode(renderer, op.blend);
      SDL_SetRenderDrawColor(renderer, op.color.r, op.color.g, op.color.b, op.color.a);
      SDL_RenderFillRectF(renderer, &op.dst);
      break;
    case DrawOp::Kind::copy:
      SDL_SetTextureColorMod(op.texture, op.color.r, op.color.g, op.color.b);
      SDL_SetTextureAlphaMod(op.texture, op.color.a);
      SDL_RenderCopyF(renderer, op.texture, &op.src, &op.dst);
      break;
    case DrawOp::Kind::geometry:
      if (op.texture) {
        SDL_SetTextureColorMod(op.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(op.texture, 255);
      } else {
        // Only for geometry without a texture; with one, SDL blends by the texture's own mode.
        SDL_SetRenderDrawBlendMode(renderer, op.blend);
      }
      SDL_RenderGeometry(renderer, op.texture, vertices_.data() + op.first, static_cast<int>(op.count), nullptr, 0);
      break;
  }
}

void DrawOps::draw(SDL_Renderer* renderer, const SDL_Rect& canvas, const std::vector<SDL_Rect>* rects) const {
  // Clip changes are queued commands too: set only when they change.
  const SDL_Rect* clip = nullptr;
  bool clip_set = false;
  auto set_clip = [&](const SDL_Rect* want) {
    if (clip_set && (want == clip || (want && clip && same_rect(*want, *clip)))) return;
    SDL_RenderSetClipRect(renderer, want);
    clip = want;
    clip_set = true;
  };
  for (const DrawOp& op : ops_) {
    // A stretched copy is drawn once and whole if some rectangle meets it. Other ops are drawn
    // once for each rectangle they meet, clipped to it; as the rectangles do not overlap, a
    // translucent op is not blended twice on a pixel.
    if (!rects || op.stretched) {
      if (rects && !std::any_of(rects->begin(), rects->end(), [&](const SDL_Rect& r) { return meet(r, op.box); }))
        continue;
      set_clip(op.in_canvas ? &canvas : nullptr);
      draw_op(renderer, op);
      continue;
    }
    for (const SDL_Rect& r : *rects) {
      if (!meet(r, op.box)) continue;
      set_clip(&r);
      draw_op(renderer, op);
    }
  }
  SDL_RenderSetClipRect(renderer, nullptr);
}

}  // namespace engine::sdl
