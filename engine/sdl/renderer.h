#pragma once
// Draws frames with SDL_Renderer: the world through the main camera, then the UI canvas letterboxed
// into the target, then the letterbox bars. The target is a window or an offscreen surface drawn by
// SDL's software renderer (no display needed), which tests, scripts and benchmarks read back. The
// offscreen target, like a window drawn by the software renderer, keeps its last frame: only the
// tiles where the world's triangles or the UI's drawing changed are drawn again.
#include <SDL2/SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/sdl/damage_tiles.h"
#include "engine/platform/rgb_image.h"
#include "engine/sdl/sprite_textures.h"
#include "engine/sdl/text_cache.h"
#include "engine/sdl/triangle_changes.h"
#include "engine/sdl/ui_painter.h"
#include "engine/sdl/world_painter.h"

namespace engine::sdl {

struct RendererOptions {
  // Labels need a font; without one (icon renderers) text is simply not drawn.
  bool draw_text = true;
  // A font file to use instead of asking fontconfig for a Japanese one.
  std::filesystem::path font_file;
  Color letterbox = Color::black();
};

class Renderer {
 public:
  // An offscreen RGBA target of `width` x `height` pixels. Null with `error` on failure, including when
  // no Japanese font can be found (the message names the package to install).
  static std::unique_ptr<Renderer> offscreen(int width, int height, const RendererOptions& options, std::string& error);
  // Draws into `window` (not owned): an accelerated renderer when there is one, else the software one.
  static std::unique_ptr<Renderer> for_window(SDL_Window* window, const RendererOptions& options, std::string& error);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Pixels drawn (a window's drawable size, which is larger than its size on HiDPI screens).
  int width() const;
  int height() const;
  bool is_offscreen() const { return surface_ != nullptr; }

  // Sets ui::screen() to the target's size and safe area and every enabled camera's viewport to the
  // canvas area in screen pixels, so what cameras compute is what is drawn. draw() does this first.
  void sync_screen();
  // One whole frame. On a window it shows after present().
  void draw();
  void present();

  // The pixels of the last draw (before present() on a window).
  bool read_pixels(RgbImage& out) const;
  RgbImage read_pixels() const;
  // draw(), read back, save as a 24-bit RGB PNG.
  bool screenshot(const std::filesystem::path& file, std::string* error = nullptr);

  // The canvas area in top-down target pixels (the rest is letterbox).
  SDL_Rect canvas_rect() const;
  // The next draw() draws the whole target.
  void forget_kept_frame() { kept_valid_ = false; }
  // The tiles the last draw() drew (all of them on an accelerated window, or when everything was drawn).
  const DamageTiles& last_drawn() const { return drawn_; }

  SDL_Renderer* sdl() const { return renderer_; }
  TextCache* text() const { return text_.get(); }
  WorldPainter& world() { return world_; }
  UiPainter& ui() { return ui_; }
  SpriteTextures& sprites() { return sprites_; }
  void set_letterbox(Color c) { letterbox_ = c; }

 private:
  Renderer(SDL_Renderer* renderer, SDL_Surface* surface);
  bool init(const RendererOptions& options, std::string& error);

  SDL_Renderer* renderer_;
  SDL_Surface* surface_;  // owned, offscreen only
  SDL_Window* software_window_ = nullptr;  // the window, when SDL's software renderer draws into it
  std::unique_ptr<TextCache> text_;
  SpriteTextures sprites_;
  WorldPainter world_;
  UiPainter ui_;
  Color letterbox_ = Color::black();
  bool safe_area_from_device_ = false;

  // What the kept frame was drawn with; any change draws everything again.
  struct Kept {
    int width = 0, height = 0;
    SDL_Rect canvas{};
    SDL_Color background{}, bar{};
    const SDL_Surface* pixels = nullptr;  // a window's surface is made again when the window changes
    bool operator==(const Kept& o) const;
  };
  bool kept_valid_ = false;
  Kept kept_;
  TriangleChanges triangle_changes_;
  // Frames still to be drawn whole, without comparing, after most of one changed.
  static constexpr int kRestFrames = 8;
  int rest_ = 0;
  DamageTiles drawn_;
  std::vector<SDL_Rect> rects_;
};

}  // namespace engine::sdl
