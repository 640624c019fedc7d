/*
 * Turns the world's draw list into pixels and queued label text. build comes first in a frame,
 * because fill and record_labels both read the list it leaves. fill either writes spans straight
 * into a surface or batches vertices through SDL, while record_labels only adds text to the UI
 * painter's list, to be drawn later.
 */
#include "engine/sdl/world_painter.h"

#include <algorithm>
#include <cmath>

#include "engine/sdl/ui_painter.h"
#include "engine/sdl/vertex_clip.h"
#include "engine/world/camera.h"

namespace engine::sdl {
namespace {

// Out-of-range values saturate instead of wrapping: 1.5 gives 255, and 0.5 gives 128.
Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void flush(SDL_Renderer* renderer, std::vector<SDL_Vertex>& vertices, bool opaque) {
  if (vertices.empty()) return;
  // Opaque runs skip blending, which the software renderer does through a scratch surface per triangle.
  SDL_SetRenderDrawBlendMode(renderer, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
  vertices.clear();
}

}  // namespace

void draw_screen_triangles(SDL_Renderer* renderer, std::span<const world::ScreenTriangle> triangles, int target_width,
                           int target_height, std::vector<SDL_Vertex>& scratch) {
  const SDL_FRect guard = guard_rect(target_width, target_height);
  const float h = static_cast<float>(target_height);
  scratch.clear();
  bool run_opaque = true;
  for (const world::ScreenTriangle& t : triangles) {
    SDL_Color c{channel(t.color.r), channel(t.color.g), channel(t.color.b), channel(t.color.a)};
    // Skipped before the run test, so an invisible triangle doesn't split a batch.
    if (c.a == 0) continue;
    const bool opaque = c.a == 255;
    // The batch ends wherever opacity changes, which keeps the list's order: opaque, translucent,
    // opaque takes three draws. If the first triangle is translucent, this flushes an empty batch,
    // which does nothing.
    if (opaque != run_opaque) {
      flush(renderer, scratch, run_opaque);
      run_opaque = opaque;
    }
    SDL_Vertex v[3];
    // Flips y: in a 1280 tall target, a point at y = 0 lands on 1280, the bottom edge.
    for (int i = 0; i < 3; ++i) v[i] = {{t.points[i].x, h - t.points[i].y}, c, {0, 0}};
    push_triangle(scratch, v[0], v[1], v[2], guard);
  }
  flush(renderer, scratch, run_opaque);
}

void WorldPainter::build(const world::Camera* camera) { list_.build(camera, light); }

void WorldPainter::fill(SDL_Renderer* renderer, const world::Camera* camera, const SDL_Rect& clip, int target_width,
                        int target_height, SDL_Surface* pixels, const DamageTiles* only) {
  // Without a camera the target keeps its pixels; not even a background is drawn.
  if (!camera) return;
  const Color bg = camera->background;
  const SDL_Color background{channel(bg.r), channel(bg.g), channel(bg.b), 255};
  if (pixels) {
    SDL_RenderFlush(renderer);  // what was queued before lies under the world; what is queued later, on top
    // The background goes only where no opaque triangle lands.
    spans_.fill(pixels, clip, list_.triangles(), &background, only);
    return;
  }
  // The guard rectangle spans the whole target plus a margin, so this clip is what holds triangles
  // to the viewport.
  SDL_RenderSetClipRect(renderer, &clip);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer, background.r, background.g, background.b, 255);
  SDL_RenderFillRect(renderer, &clip);
  draw_screen_triangles(renderer, list_.triangles(), target_width, target_height, vertices_);
  // Lifts the clip for later drawing; one set by the caller before fill is not restored.
  SDL_RenderSetClipRect(renderer, nullptr);
}

void WorldPainter::record_labels(UiPainter& labels, float label_scale, int target_height) {
  const float h = static_cast<float>(target_height);
  for (const world::LabelDraw& d : list_.labels()) {
    if (!d.label) continue;
    labels.draw_text_at(d.label->text, {d.screen.x, h - d.screen.y}, d.font_size * label_scale, d.label->color);
  }
}

}  // namespace engine::sdl
