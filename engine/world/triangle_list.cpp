#include "engine/world/triangle_list.h"

#include <algorithm>
#include <cmath>

namespace engine::world {

namespace {

// Keeps the part of a convex polygon where sign * (z - plane) >= 0. At most one vertex is added.
int clip_against(const Vec3* in, int count, float plane, float sign, Vec3* out) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const Vec3& a = in[i];
    const Vec3& b = in[(i + 1) % count];
    float da = sign * (a.z - plane);
    float db = sign * (b.z - plane);
    if (da >= 0) out[n++] = a;
    if ((da >= 0) != (db >= 0)) {
      float t = da / (da - db);
      Vec3 p = lerp(a, b, t);
      p.z = plane;  // exactly on the plane, whatever the rounding
      out[n++] = p;
    }
  }
  return n;
}

float determinant3(const Mat4& m) {
  const auto& a = m.m;
  return a[0][0] * (a[1][1] * a[2][2] - a[2][1] * a[1][2]) - a[1][0] * (a[0][1] * a[2][2] - a[2][1] * a[0][2]) +
         a[2][0] * (a[0][1] * a[1][2] - a[1][1] * a[0][2]);
}

}  // namespace

Color shade(Color base, Vec3 normal, Vec3 light_travel, const Light& light) {
  float diffuse = std::max(0.0f, -dot(normal, light_travel.normalized()));
  float k = light.ambient + (1.0f - light.ambient) * diffuse;
  return {std::clamp(base.r * light.color.r * k, 0.0f, 1.0f), std::clamp(base.g * light.color.g * k, 0.0f, 1.0f),
          std::clamp(base.b * light.color.b * k, 0.0f, 1.0f), base.a};
}

void TriangleList::begin(const CameraView& camera, const Light& light) {
  camera_ = camera;
  light_ = light;
  light_in_view_ = camera.rotation.conjugate().rotate(light.direction).normalized();
  next_order_ = 0;
  triangles_.clear();
}

void TriangleList::add_mesh(const Mesh& mesh, const Mat4& local_to_world, Color tint) {
  const Mat4 to_view = camera_.view() * local_to_world;
  // A mirroring transform turns clockwise corners anticlockwise; flip the normals back.
  const bool mirrored = determinant3(local_to_world) < 0;
  view_scratch_.resize(mesh.vertices.size());
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) view_scratch_[i] = to_view.transform_point(mesh.vertices[i]);

  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    const auto& tri = mesh.triangles[t];
    Vec3 corners[3] = {view_scratch_[tri[0]], view_scratch_[tri[1]], view_scratch_[tri[2]]};
    Vec3 normal = cross(corners[1] - corners[0], corners[2] - corners[0]);
    if (mirrored) normal = -normal;
    float len = normal.length();
    if (!(len > 0)) continue;  // degenerate
    normal = normal / len;
    // The camera sits at the view origin: a front face has its normal pointing back at it.
    if (dot(normal, corners[0]) >= 0) {
      if (!mesh.double_sided) continue;
      normal = -normal;
    }
    Color base = mesh.triangle_color(t);
    Color c{base.r * tint.r, base.g * tint.g, base.b * tint.b, base.a * tint.a};
    emit_polygon(corners, 3, shade(c, normal, light_in_view_, light_), mesh.triangle_bias(t));
  }
}

void TriangleList::add_billboard(Vec3 world_position, float size, Color color) {
  Vec3 c = camera_.world_to_view(world_position);
  if (c.z < camera_.near_clip || c.z > camera_.far_clip || !(size > 0)) return;
  float h = size * 0.5f;
  Vec3 quad[4] = {{c.x - h, c.y - h, c.z}, {c.x - h, c.y + h, c.z}, {c.x + h, c.y + h, c.z}, {c.x + h, c.y - h, c.z}};
  emit_polygon(quad, 4, color);
}

void TriangleList::emit_polygon(const Vec3* view_points, int count, Color color, float bias) {
  Vec3 a[8], b[8];
  int n = clip_against(view_points, count, camera_.near_clip, 1.0f, a);
  if (n < 3) return;
  n = clip_against(a, n, camera_.far_clip, -1.0f, b);
  if (n < 3) return;

  // Entirely outside one side plane of the frustum: nothing to rasterise.
  const float fx = camera_.focal_x(), fy = camera_.focal_y();
  bool all_left = true, all_right = true, all_below = true, all_above = true;
  for (int i = 0; i < n; ++i) {
    float x = fx * b[i].x, y = fy * b[i].y, w = b[i].z;
    all_left = all_left && x < -w;
    all_right = all_right && x > w;
    all_below = all_below && y < -w;
    all_above = all_above && y > w;
  }
  if (all_left || all_right || all_below || all_above) return;

  Vec3 screen[8];
  for (int i = 0; i < n; ++i) screen[i] = camera_.view_to_screen(b[i]);
  for (int i = 1; i + 1 < n; ++i) {
    ScreenTriangle& out = triangles_.emplace_back();
    out.points = {screen[0], screen[i], screen[i + 1]};
    out.color = color;
    out.depth = (b[0].z + b[i].z + b[i + 1].z) / 3.0f - bias;
    out.order = next_order_++;
  }
}

void TriangleList::finish() {
  std::sort(triangles_.begin(), triangles_.end(), [](const ScreenTriangle& l, const ScreenTriangle& r) {
    if (l.depth != r.depth) return l.depth > r.depth;
    return l.order < r.order;
  });
}

std::span<const ScreenTriangle> TriangleList::build(const CameraView& camera, std::span<const MeshDraw> draws,
                                                    const Light& light) {
  begin(camera, light);
  for (const MeshDraw& d : draws)
    if (d.mesh) add_mesh(*d.mesh, d.local_to_world, d.tint);
  finish();
  return triangles();
}

}  // namespace engine::world
