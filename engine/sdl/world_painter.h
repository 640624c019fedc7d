#pragma once
// Draws the 3D world as the main camera sees it: the camera's background over its viewport, the
// sorted flat-shaded triangles (meshes and particle billboards) in one pass, then the world labels
// farthest first.
#include <SDL2/SDL.h>

#include <span>
#include <vector>

#include "engine/sdl/span_fill.h"
#include "engine/world/world_draw.h"

namespace engine::world {
class Camera;
}

namespace engine::sdl {

class UiPainter;

// Rasterises screen triangles (y up from the bottom of a target `target_height` pixels tall) in order,
// opaque runs without blending. `scratch` is reused between calls.
void draw_screen_triangles(SDL_Renderer* renderer, std::span<const world::ScreenTriangle> triangles, int target_width,
                           int target_height, std::vector<SDL_Vertex>& scratch);

class WorldPainter {
 public:
  world::Light light{};

  // The main camera's list for this frame (empty without a camera).
  void build(const world::Camera* camera);
  // The camera's background over `clip` (the viewport in top-down target pixels), then the list's
  // triangles; the camera's screen space (y up) maps onto a target `target_height` pixels tall. With
  // `pixels` (the renderer's own target surface, passing can_fill_spans) the triangles are filled
  // into it directly, in order with what the renderer drew before and draws after, and with `only`
  // just inside its marked tiles.
  void fill(SDL_Renderer* renderer, const world::Camera* camera, const SDL_Rect& clip, int target_width,
            int target_height, SDL_Surface* pixels = nullptr, const DamageTiles* only = nullptr);
  // The world labels, farthest first, into the painter's drawing list; sizes are multiplied by
  // `label_scale`.
  void record_labels(UiPainter& labels, float label_scale, int target_height);

  const world::WorldDrawList& draw_list() const { return list_; }

 private:
  world::WorldDrawList list_;
  std::vector<SDL_Vertex> vertices_;
  SpanFiller spans_;
};

}  // namespace engine::sdl
