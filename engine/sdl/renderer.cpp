#include "engine/sdl/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/platform/device.h"
#include "engine/sdl/font_lookup.h"
#include "engine/platform/png_file.h"
#include "engine/sdl/span_fill.h"
#include "engine/ui/screen.h"
#include "engine/world/camera.h"

namespace engine::sdl {
namespace {

Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

Renderer::Renderer(SDL_Renderer* renderer, SDL_Surface* surface)
    : renderer_(renderer), surface_(surface), sprites_(renderer), ui_(renderer, nullptr, sprites_) {}

Renderer::~Renderer() {
  // Textures belong to the SDL renderer: release them before it goes.
  text_.reset();
  sprites_.clear();
  ui_.release_shapes();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

bool Renderer::init(const RendererOptions& options, std::string& error) {
  letterbox_ = options.letterbox;
  if (options.draw_text) {
    FontChoice font;
    if (!options.font_file.empty()) {
      font.file = options.font_file;
      font.family = options.font_file.stem().string();
    } else {
      font = find_japanese_font();
    }
    text_ = TextCache::create(renderer_, font, error);
    if (!text_) return false;
  }
  ui_.set_text(text_.get());
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  return true;
}

std::unique_ptr<Renderer> Renderer::offscreen(int width, int height, const RendererOptions& options,
                                              std::string& error) {
  if (width < 1 || height < 1 || width > 16384 || height > 16384) {
    error = "offscreen size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
    return nullptr;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    error = std::string("cannot make an offscreen surface: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
  if (!r) {
    error = std::string("cannot make the software renderer: ") + SDL_GetError();
    SDL_FreeSurface(surface);
    return nullptr;
  }
  std::unique_ptr<Renderer> out(new Renderer(r, surface));
  if (!out->init(options, error)) return nullptr;
  return out;
}

std::unique_ptr<Renderer> Renderer::for_window(SDL_Window* window, const RendererOptions& options, std::string& error) {
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) {
    log::info("renderer: no accelerated renderer ({}); using the software one", SDL_GetError());
    r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!r) {
    error = std::string("cannot make a renderer for the window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info{};
  const bool got_info = SDL_GetRendererInfo(r, &info) == 0;
  if (got_info) log::info("renderer: {}", info.name);
  std::unique_ptr<Renderer> out(new Renderer(r, nullptr));
  // SDL's software renderer draws into the window's surface, which keeps its pixels between
  // frames: the world's spans and the kept frame work there as on the offscreen target.
  if (got_info && (info.flags & SDL_RENDERER_SOFTWARE)) out->software_window_ = window;
  if (!out->init(options, error)) return nullptr;
  return out;
}

int Renderer::width() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return w;
}

int Renderer::height() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return h;
}

void Renderer::sync_screen() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  if (w < 1 || h < 1) return;  // a minimised window can report nothing
  ui::Screen& screen = ui::screen();
  const Vec2 size{static_cast<float>(w), static_cast<float>(h)};
  bool resized = screen.size() != size;
  if (resized) screen.set_size(size);  // also resets the safe area to the whole screen
  if (auto area = device::safe_area()) {
    screen.set_safe_area({area->x, area->y, area->width, area->height});
    safe_area_from_device_ = true;
  } else if (safe_area_from_device_ && !resized) {
    screen.set_safe_area({0, 0, size.x, size.y});
    safe_area_from_device_ = false;
  }
  const float s = screen.canvas_scale();
  const Vec2 o = screen.canvas_origin();
  const Vec2 ref = screen.reference_size();
  const world::Viewport viewport{o.x, o.y, ref.x * s, ref.y * s};
  for (world::Camera* camera : world::Camera::all()) camera->viewport = viewport;
}

SDL_Rect Renderer::canvas_rect() const {
  const ui::Screen& screen = ui::screen();
  ui::Rect r = screen.canvas_rect_to_window({0, 0, screen.reference_size().x, screen.reference_size().y});
  int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
  int x1 = static_cast<int>(std::lround(r.x + r.width)), y1 = static_cast<int>(std::lround(r.y + r.height));
  return {x0, y0, x1 - x0, y1 - y0};
}

bool Renderer::Kept::operator==(const Kept& o) const {
  auto same = [](SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
  return width == o.width && height == o.height && SDL_RectEquals(&canvas, &o.canvas) &&
         same(background, o.background) && same(bar, o.bar) && pixels == o.pixels;
}

void Renderer::draw() {
  sync_screen();
  const int w = width(), h = height();
  if (w < 1 || h < 1) return;
  const SDL_Color bar{channel(letterbox_.r), channel(letterbox_.g), channel(letterbox_.b), 255};
  ui_.set_target(w, h);
  const SDL_Rect canvas = canvas_rect();
  const CanvasMapping mapping = CanvasMapping::of(ui::screen());
  // The offscreen target (or a software window's surface) takes the world's triangles straight
  // into its pixels.
  SDL_Surface* target = surface_ ? surface_ : software_window_ ? SDL_GetWindowSurface(software_window_) : nullptr;
  SDL_Surface* pixels = can_fill_spans(target) ? target : nullptr;
  const world::Camera* camera = world::Camera::main();

  // Everything that is drawn, into lists first: the world's triangles, then its labels and the UI.
  world_.build(camera);
  if (text_) text_->hold_textures();  // the list names text textures until it is drawn
  DrawOps& ops = ui_.ops();
  ops.begin(w, h);
  ops.set_in_canvas(true);
  world_.record_labels(ui_, mapping.scale, h);
  ops.set_in_canvas(false);
  ui_.paint(mapping, w, h);

  // On the offscreen target, which keeps its pixels, only where the lists changed.
  Kept now{w, h, canvas, {}, bar, pixels};
  if (camera) {
    const Color bg = camera->background;
    now.background = {channel(bg.r), channel(bg.g), channel(bg.b), 255};
  }
  drawn_.reset(w, h);
  bool partial = false;
  if (pixels && camera) {
    const auto triangles = world_.draw_list().triangles();
    if (rest_ > 1) {
      --rest_;
    } else if (rest_ == 1) {
      --rest_;
      triangle_changes_.keep(triangles);  // for the next frame to compare with
    } else {
      partial = triangle_changes_.compare(triangles, h, drawn_) && kept_valid_ && now == kept_;
      if (partial) {
        ops.mark_changes(drawn_);
        partial = ops.widen_for_stretched(drawn_, canvas) && !drawn_.all();
      }
      // Most of the frame changing (a whole crowd moving), comparing costs more than it saves for
      // a while.
      if (drawn_.count() * 2 > drawn_.tiles()) rest_ = kRestFrames;
    }
  } else {
    triangle_changes_.forget();
  }
  if (!partial) drawn_.mark_all();

  if (!partial) {
    // With spans the world's background and triangles cover the whole canvas and the bars the
    // rest: a clear first would only write every pixel once more.
    if (!(pixels && camera)) {
      SDL_RenderSetClipRect(renderer_, nullptr);
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, bar.r, bar.g, bar.b, 255);
      SDL_RenderClear(renderer_);
    }
    world_.fill(renderer_, camera, canvas, w, h, pixels);
    ops.draw(renderer_, canvas, nullptr);
    // The bars cover whatever the UI drew beyond the canvas.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, bar.r, bar.g, bar.b, 255);
    const SDL_Rect bars[4] = {{0, 0, canvas.x, h},
                              {canvas.x + canvas.w, 0, w - canvas.x - canvas.w, h},
                              {canvas.x, 0, canvas.w, canvas.y},
                              {canvas.x, canvas.y + canvas.h, canvas.w, h - canvas.y - canvas.h}};
    for (const SDL_Rect& b : bars)
      if (b.w > 0 && b.h > 0) SDL_RenderFillRect(renderer_, &b);
  } else if (drawn_.any()) {
    // Inside the canvas only: the bars and what they cover stay as they are.
    rects_.reserve(drawn_.tiles());  // the most rects() gives: no allocation between frames
    drawn_.rects(rects_);
    std::size_t n = 0;
    for (const SDL_Rect& r : rects_) {
      SDL_Rect cut;
      if (SDL_IntersectRect(&r, &canvas, &cut)) rects_[n++] = cut;
    }
    rects_.resize(n);
    world_.fill(renderer_, camera, canvas, w, h, pixels, &drawn_);
    ops.draw(renderer_, canvas, &rects_);
  }
  SDL_RenderFlush(renderer_);
  if (text_) text_->release_held();
  // An accelerated window's back buffer is not kept between frames.
  kept_valid_ = pixels && camera;
  if (!kept_valid_) ops.forget();
  kept_ = now;
}

void Renderer::present() {
  if (!surface_) SDL_RenderPresent(renderer_);
}

bool Renderer::read_pixels(RgbImage& out) const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  if (w < 1 || h < 1) return false;
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, out.pixels.data(), w * 3) != 0) {
    log::warn("renderer: cannot read the pixels back: {}", SDL_GetError());
    out = {};
    return false;
  }
  return true;
}

RgbImage Renderer::read_pixels() const {
  RgbImage image;
  read_pixels(image);
  return image;
}

bool Renderer::screenshot(const std::filesystem::path& file, std::string* error) {
  draw();
  RgbImage image;
  if (!read_pixels(image)) {
    if (error) *error = "cannot read the frame back";
    return false;
  }
  return write_png(file, image, error);
}

}  // namespace engine::sdl
