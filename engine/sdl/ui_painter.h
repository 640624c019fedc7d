#pragma once
// Draws the UI canvases: every enabled root canvas bottom first, each tree depth first (children over
// their parent, later siblings over earlier ones, as hit-testing sees it), with fade-group opacity,
// images (shapes, gradients, fills, pictures, tint) and labels. The drawing goes into a list (ops()),
// which the renderer draws after the world.
#include <SDL2/SDL.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/sdl/corner_masks.h"
#include "engine/sdl/draw_ops.h"
#include "engine/sdl/root_canvases.h"
#include "engine/sdl/shape_geometry.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/text_fit.h"
#include "engine/ui/geometry.h"

namespace engine {
class Object;
namespace ui {
class Image;
class Label;
class Screen;
}  // namespace ui
}  // namespace engine

namespace engine::sdl {

class SpriteTextures;
class TextCache;

// Where canvas units land in the target: pixels per unit and the canvas's lower-left corner, in
// top-down target pixels of a target `height` tall.
struct CanvasMapping {
  float scale = 1;
  Vec2 origin{};  // screen pixels (y up) of the canvas's bottom-left corner
  float height = 1280;

  SDL_FPoint to_target(Vec2 canvas) const {
    return {origin.x + canvas.x * scale, height - (origin.y + canvas.y * scale)};
  }
  static CanvasMapping of(const ui::Screen& screen);
};

class UiPainter {
 public:
  UiPainter(SDL_Renderer* renderer, TextCache* text, SpriteTextures& sprites)
      : renderer_(renderer), text_(text), sprites_(sprites), corners_(renderer) {}
  ~UiPainter() { release_shapes(); }
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;

  // Destroys the cached shape pictures; they belong to the SDL renderer, so before it goes.
  void release_shapes();
  // Shape pictures kept now (tests).
  std::size_t cached_shapes() const;

  void set_text(TextCache* text) { text_ = text; }
  // This frame's drawing; begin() it before anything is painted.
  DrawOps& ops() { return ops_; }
  // The target's size in pixels, before anything is drawn in a frame.
  void set_target(int width, int height);
  void paint(const CanvasMapping& mapping, int target_width, int target_height);
  // Text being composed in an input method, shown after the focused field's text.
  void set_composition(std::string_view text) { composition_.assign(text); }

  // Draws `text` centred on a target point (world labels).
  void draw_text_at(std::string_view text, SDL_FPoint centre, float pixel_size, Color color);

 private:
  struct Frame {
    ui::GroupState groups;
    ui::Rect rect;
    ui::Affine2 matrix;
  };
  // Everything a shape's pixels depend on. The colours carry the groups' opacity: applied on the
  // copy instead, it would round differently from the shape drawn directly.
  struct ShapeKey {
    ShapeStyle style;
    ui::Rect rect;
    ui::Affine2 matrix;
    float scale = 0;
    Vec2 origin{};
    float height = 0;
    SDL_Color top{}, bottom{};
    bool operator==(const ShapeKey& o) const;
  };
  // One per image drawn through triangles. A shape that is the same two frames running is drawn
  // once into its own picture, which later frames copy: the software renderer fills a gradient
  // triangle by triangle, and a blended one through a scratch surface for each.
  struct ShapeSlot {
    ShapeKey key;
    SDL_Texture* texture = nullptr;
    int capacity_w = 0, capacity_h = 0;
    SDL_Rect place{};  // where the picture goes in the target
    std::uint64_t serial = 0;  // of what the picture holds
    bool ready = false;
    unsigned long last_frame = 0;
  };

  void walk(Object* o, const Frame& above);
  void shape_vertices(const ShapeStyle& style, const ui::Rect& r, const ui::Affine2& m, Color top, Color bottom,
                      Vec2 offset);
  bool draw_cached_shape(const ui::Image& image, const ShapeKey& key, Color top, Color bottom);
  void draw_image(const ui::Image& image, const Frame& f, Color tint);
  bool draw_straight_rounded_rect(const ui::Rect& r, const ui::Affine2& m, float radius, Color color);
  void draw_label(const ui::Label& label, const Frame& f);
  void draw_block(SDL_Texture* texture, std::uint64_t serial, const ui::Affine2& m, ui::Rect quad, int tex_w, int tex_h,
                  Color color);
  void copy(SDL_Texture* texture, std::uint64_t serial, const SDL_Rect& src, int tex_w, int tex_h, SDL_FRect dst,
            SDL_Color color);
  void fill(SDL_FRect dst, SDL_Color color);
  void flush(SDL_Texture* texture, std::uint64_t serial, bool opaque);

  SDL_Renderer* renderer_;
  TextCache* text_;
  SpriteTextures& sprites_;
  CornerMasks corners_;
  RootCanvases roots_;
  CanvasMapping map_;
  SDL_FRect guard_{};
  SDL_FRect target_{0, 0, 720, 1280};
  ShapeScratch scratch_;
  std::vector<Vec2> triangles_;
  std::vector<SDL_Vertex> vertices_;
  std::unordered_map<const ui::Image*, ShapeSlot> shapes_;
  DrawOps ops_;
  unsigned long frame_ = 0;
  std::string composition_;
  std::string edit_text_;
  ui::FittedLine fitted_;  // a fitted label's size and text, while it is drawn
};

}  // namespace engine::sdl
