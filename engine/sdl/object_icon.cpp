/*
 * Turns the meshes under an object into a small RGBA picture with a transparent background. The
 * renderers worth drawing are collected once, and that list feeds both the framing and the
 * drawing, so the camera fits exactly what appears. A sphere round their bounds places the camera,
 * the resulting triangles are drawn into an oversized square by SDL's software renderer, and
 * blocks of that square are averaged into the final pixels. Each stage reports failure by an empty
 * or unusable result, which stops the chain before the caller's image is written.
 */
#include "engine/sdl/object_icon.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/sdl/world_painter.h"
#include "engine/world/mesh_renderer.h"

namespace engine::sdl {
namespace {

// Climbs from `o` towards `root` and stops before it, so the root's own switch is never read.
bool shown_below(const Object* o, const Object* root) {
  for (; o && o != root; o = o->parent())
    if (!o->active_self()) return false;
  return true;
}

// Looks along `d` with y up (yaw about y, then pitch about x).
Quat look_rotation(Vec3 d) {
  d = d.normalized();
  // Positive pitch looks down: (0, -1, 0) gives pitch 90, and the default (0, 0, -1) gives yaw 180
  // with pitch 0. The clamp below keeps asin from returning NaN when rounding leaves a component
  // just past 1.
  float yaw = std::atan2(d.x, d.z) * kRad2Deg;
  float pitch = std::asin(std::clamp(-d.y, -1.0f, 1.0f)) * kRad2Deg;
  return Quat::euler({pitch, yaw, 0});
}

// The enabled, visible renderers with a mesh under root whose objects below root are on.
std::vector<const world::MeshRenderer*> drawn_renderers(const Object& root) {
  std::vector<const world::MeshRenderer*> renderers;
  for (const world::MeshRenderer* r : root.get_all_in_children<world::MeshRenderer>(true))
    if (r->enabled() && r->visible && r->mesh && !r->mesh->vertices.empty() && shown_below(r->object(), &root))
      renderers.push_back(r);
  return renderers;
}

struct Sphere {
  Vec3 centre;
  float radius = 0;
};

// A sphere round every corner of every mesh's bounds, in world space.
Sphere bounding_sphere(const std::vector<const world::MeshRenderer*>& renderers) {
  std::vector<Vec3> corners;
  // Starts inside out, so the first corner sets both ends.
  Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (const world::MeshRenderer* r : renderers) {
    const world::Mesh::Bounds b = r->mesh->bounds();
    const Mat4 m = r->object()->transform().local_to_world();
    for (int i = 0; i < 8; ++i) {
      // The bits of i pick the corner: i = 5 (binary 101) takes max x, min y and max z.
      Vec3 p{i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z};
      p = m.transform_point(p);
      corners.push_back(p);
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  // The centre is the middle of the world-space box; the radius then reaches the farthest corner,
  // so every corner lies inside.
  Sphere sphere{(lo + hi) * 0.5f};
  for (const Vec3& p : corners) sphere.radius = std::max(sphere.radius, distance(p, sphere.centre));
  return sphere;
}

// A camera that frames the sphere in a square of `side` pixels, looking as the view says.
world::CameraView framing_camera(const Sphere& sphere, int side, const IconView& view) {
  const float half_fov = std::clamp(view.field_of_view, 1.0f, 120.0f) * 0.5f * kDeg2Rad;
  const float fit = sphere.radius / std::max(0.05f, 1.0f - 2.0f * std::clamp(view.margin, 0.0f, 0.45f));
  // Sine rather than tangent, because the view's edge must touch the enlarged sphere's side, not
  // cut through its middle. Radius 1, margin 0.04 and 30 degrees give fit 1 / 0.92 = 1.087 and a
  // distance of about 4.2.
  const float dist = fit / std::sin(half_fov);
  const Vec3 dir = view.look_direction.length() > 0 ? view.look_direction.normalized() : Vec3{0, 0, -1};
  world::CameraView camera;
  camera.position = sphere.centre - dir * dist;
  camera.rotation = look_rotation(dir);
  camera.field_of_view = view.field_of_view;
  // A wide view puts the camera close: at 120 degrees, radius 1 and margin 0.04 the distance is
  // about 1.26, less than 1.5 radii, and the floor keeps the near plane in front of the camera.
  camera.near_clip = std::max(1e-3f, dist - sphere.radius * 1.5f);
  camera.far_clip = dist + sphere.radius * 1.5f;
  camera.viewport = {0, 0, static_cast<float>(side), static_cast<float>(side)};
  return camera;
}

// The triangles drawn on a transparent square of `side` pixels, as ARGB; empty when SDL could not.
std::vector<Uint32> draw_square(const world::TriangleList& list, int side) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    log::warn("icon: no surface: {}", SDL_GetError());
    return {};
  }
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    log::warn("icon: no renderer: {}", SDL_GetError());
    SDL_FreeSurface(surface);
    return {};
  }
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  // Alpha 0 marks the pixels no triangle touches, which average_down() leaves out of the colour.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
  SDL_RenderClear(renderer);
  std::vector<SDL_Vertex> scratch;
  draw_screen_triangles(renderer, list.triangles(), side, side, scratch);
  std::vector<Uint32> argb(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  const bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(), side * 4) == 0;
  // The renderer draws into the surface, so it goes first, and only after the pixels have been
  // copied out.
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  if (!read) argb.clear();
  return argb;
}

// Each ss x ss block of the drawn square into one RGBA pixel, averaged with alpha as weight, so
// edges keep the model's colour instead of darkening.
void average_down(const std::vector<Uint32>& argb, int size, int ss, ui::SpriteImage& out) {
  const int side = size * ss;
  out.width = out.height = size;
  out.rgba.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
  // Colour is divided by the summed alpha, but alpha by the number of samples. With ss = 3, three
  // opaque red samples and six clear ones give red 255 and alpha 765 / 9 = 85. A block with no
  // alpha keeps the zeros assigned above, which also avoids dividing by zero.
  const float n = static_cast<float>(ss * ss);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < ss; ++sy) {
        for (int sx = 0; sx < ss; ++sx) {
          Uint32 p = argb[static_cast<std::size_t>(y * ss + sy) * static_cast<std::size_t>(side) +
                          static_cast<std::size_t>(x * ss + sx)];
          float pa = static_cast<float>(p >> 24);
          a += pa;
          r += static_cast<float>((p >> 16) & 0xFF) * pa;
          g += static_cast<float>((p >> 8) & 0xFF) * pa;
          b += static_cast<float>(p & 0xFF) * pa;
        }
      }
      std::uint8_t* o = &out.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4];
      if (a > 0) {
        o[0] = static_cast<std::uint8_t>(std::lround(r / a));
        o[1] = static_cast<std::uint8_t>(std::lround(g / a));
        o[2] = static_cast<std::uint8_t>(std::lround(b / a));
        o[3] = static_cast<std::uint8_t>(std::lround(a / n));
      }
    }
  }
}

}  // namespace

bool draw_object_icon(const Object& root, int size, ui::SpriteImage& out, const IconView& view) {
  if (size < 1 || size > 2048) return false;
  const std::vector<const world::MeshRenderer*> renderers = drawn_renderers(root);
  if (renderers.empty()) return false;
  const Sphere sphere = bounding_sphere(renderers);
  // Written as a negation so that NaN is refused too; a zero radius would leave the camera no
  // distance to stand at.
  if (!(sphere.radius > 0) || !std::isfinite(sphere.radius)) return false;

  const int ss = std::clamp(view.supersample, 1, 4);
  const int side = size * ss;
  world::TriangleList list;
  // The camera is framed for the enlarged side, not `size`, because the triangles come out in the
  // pixels of the square that draw_square() makes.
  list.begin(framing_camera(sphere, side, view), view.light);
  for (const world::MeshRenderer* r : renderers) list.add_mesh(*r->mesh, r->object()->transform().local_to_world(), r->tint);
  list.finish();

  const std::vector<Uint32> argb = draw_square(list, side);
  if (argb.empty()) return false;
  average_down(argb, size, ss, out);
  return true;
}

std::string render_object_icon(const Object* root, int size, std::string_view name, const IconView& view) {
  // A null root gives an empty text without a log line, unlike a model that cannot be drawn.
  if (!root) return {};
  ui::SpriteImage image;
  if (!draw_object_icon(*root, size, image, view)) {
    log::warn("icon: nothing to draw for \"{}\"", name);
    return {};
  }
  if (!ui::set_sprite(name, std::move(image))) return {};
  return std::string(name);
}

}  // namespace engine::sdl
