#include "engine/world/triangle_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

namespace engine::world {

namespace {

// Keeps the part of a convex polygon where sign * (z - plane) >= 0. At most one vertex is added.
int clip_against(const Vec3* in, int count, float plane, float sign, Vec3* out) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const Vec3& a = in[i];
    const Vec3& b = in[i + 1 < count ? i + 1 : 0];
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

namespace {

Color shade_unit(Color base, Vec3 normal, Vec3 unit_light_travel, const Light& light) {
  float diffuse = std::max(0.0f, -dot(normal, unit_light_travel));
  float k = light.ambient + (1.0f - light.ambient) * diffuse;
  return {std::clamp(base.r * light.color.r * k, 0.0f, 1.0f), std::clamp(base.g * light.color.g * k, 0.0f, 1.0f),
          std::clamp(base.b * light.color.b * k, 0.0f, 1.0f), base.a};
}

}  // namespace

Color shade(Color base, Vec3 normal, Vec3 light_travel, const Light& light) {
  return shade_unit(base, normal, light_travel.normalized(), light);
}

void TriangleList::begin(const CameraView& camera, const Light& light) {
  camera_ = camera;
  view_ = camera.view();
  focal_y_ = camera.focal_y();
  focal_x_ = camera.focal_x();
  light_ = light;
  light_in_view_ = camera.rotation.conjugate().rotate(light.direction).normalized();
  next_order_ = 0;
  unsorted_.clear();
  // triangles_ keeps its length until finish(): resizing it to about the same length again does
  // not construct every entry anew.
  sorted_ = 0;
}

Vec3 TriangleList::project(Vec3 v) const {
  // camera_.view_to_screen with the focal lengths worked out once per list.
  float inv_z = 1.0f / v.z;
  Vec2 s = camera_.ndc_to_screen({focal_x_ * v.x * inv_z, focal_y_ * v.y * inv_z});
  return {s.x, s.y, v.z};
}

void TriangleList::add_mesh(const Mesh& mesh, const Mat4& local_to_world, Color tint) {
  const Mat4 to_view = view_ * local_to_world;
  if (outside_view(mesh, to_view)) return;
  // A mirroring transform turns clockwise corners anticlockwise; flip the normals back.
  const bool mirrored = determinant3(local_to_world) < 0;
  view_scratch_.resize(mesh.vertices.size());
  screen_scratch_.resize(mesh.vertices.size());
  // Each corner is projected once, not once for every triangle sharing it; only corners that are
  // not in front of the near plane or beyond the far one are read.
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    const Vec3 v = to_view.transform_point(mesh.vertices[i]);
    view_scratch_[i] = v;
    // The test emit_triangle makes (a depth that is not a number is projected as before).
    if (!(v.z < camera_.near_clip || v.z > camera_.far_clip)) screen_scratch_[i] = project(v);
  }

  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    const auto& tri = mesh.triangles[t];
    const Vec3& p0 = view_scratch_[tri[0]];
    const Vec3& p1 = view_scratch_[tri[1]];
    const Vec3& p2 = view_scratch_[tri[2]];
    Vec3 normal = cross(p1 - p0, p2 - p0);
    if (mirrored) normal = -normal;
    // The camera sits at the view origin: a front face has its normal pointing back at it.
    if (dot(normal, p0) >= 0) {
      if (!mesh.double_sided) continue;
      normal = -normal;
    }
    float len = normal.length();
    if (!(len > 0)) continue;  // degenerate
    normal = normal / len;
    const Color base = t < mesh.triangle_colors.size() ? mesh.triangle_colors[t] : mesh.triangle_color(t);
    Color c{base.r * tint.r, base.g * tint.g, base.b * tint.b, base.a * tint.a};
    emit_triangle(p0, p1, p2, shade_unit(c, normal, light_in_view_, light_), mesh.triangle_bias(t),
                  screen_scratch_.data(), tri);
  }
}

bool TriangleList::outside_view(const Mesh& mesh, const Mat4& to_view) const {
  if (mesh.vertices.empty()) return true;
  const Mesh::Sphere& sphere = mesh.bounding_sphere();
  const Vec3 c = to_view.transform_point(sphere.center);
  // The linear part's Frobenius norm bounds how far it can stretch any direction, shear included.
  const auto& m = to_view.m;
  float squares = 0;
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) squares += m[col][row] * m[col][row];
  const float r = sphere.radius * std::sqrt(squares) * 1.001f + 1e-5f;
  if (!std::isfinite(r) || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return false;
  if (c.z + r < camera_.near_clip || c.z - r > camera_.far_clip) return true;
  // Side planes through the eye: x = ±z / focal_x, y = ±z / focal_y; distance along each unit normal.
  const float nx = 1.0f / std::sqrt(1.0f + focal_x_ * focal_x_), ny = 1.0f / std::sqrt(1.0f + focal_y_ * focal_y_);
  if ((-focal_x_ * c.x - c.z) * nx > r || (focal_x_ * c.x - c.z) * nx > r) return true;
  if ((-focal_y_ * c.y - c.z) * ny > r || (focal_y_ * c.y - c.z) * ny > r) return true;
  return false;
}

void TriangleList::add_billboard(Vec3 world_position, float size, Color color) {
  Vec3 c = camera_.world_to_view(world_position);
  if (c.z < camera_.near_clip || c.z > camera_.far_clip || !(size > 0)) return;
  float h = size * 0.5f;
  Vec3 quad[4] = {{c.x - h, c.y - h, c.z}, {c.x - h, c.y + h, c.z}, {c.x + h, c.y + h, c.z}, {c.x + h, c.y - h, c.z}};
  emit_polygon(quad, 4, color);
}

void TriangleList::add_round_billboard(Vec3 world_position, float size, Color color) {
  Vec3 c = camera_.world_to_view(world_position);
  if (c.z < camera_.near_clip || c.z > camera_.far_clip || !(size > 0)) return;
  // Six corners: clipping adds at most two more, which the clip buffers hold.
  const float r = size * 0.5f, k = r * 0.8660254f;
  Vec3 hex[6] = {{c.x + r, c.y, c.z},         {c.x + r * 0.5f, c.y + k, c.z}, {c.x - r * 0.5f, c.y + k, c.z},
                 {c.x - r, c.y, c.z},         {c.x - r * 0.5f, c.y - k, c.z}, {c.x + r * 0.5f, c.y - k, c.z}};
  emit_polygon(hex, 6, color);
}

void TriangleList::add_coin_billboard(Vec3 world_position, float size, float turn, Color color) {
  Vec3 c = camera_.world_to_view(world_position);
  if (c.z < camera_.near_clip || c.z > camera_.far_clip || !(size > 0)) return;
  // Never quite edge-on: a spinning coin keeps a sliver of its rim in view.
  const float r = size * 0.5f, wide = std::max(std::abs(std::cos(turn)), 0.18f);
  // Unit octagon and hexagon corners; every corner shares the centre's depth, so nothing is clipped.
  static constexpr std::array<std::array<float, 2>, 8> kOctagon = {{{1, 0},
                                                                   {0.70710678f, 0.70710678f},
                                                                   {0, 1},
                                                                   {-0.70710678f, 0.70710678f},
                                                                   {-1, 0},
                                                                   {-0.70710678f, -0.70710678f},
                                                                   {0, -1},
                                                                   {0.70710678f, -0.70710678f}}};
  static constexpr std::array<std::array<float, 2>, 6> kHexagon = {
      {{1, 0}, {0.5f, 0.8660254f}, {-0.5f, 0.8660254f}, {-1, 0}, {-0.5f, -0.8660254f}, {0.5f, -0.8660254f}}};
  // A coin under 8 pixels across its radius is drawn from hexagons: 8 triangles instead of 12,
  // and no rounder to the eye at that size.
  const bool small = r * focal_y_ / c.z * 0.5f * camera_.viewport.height < 8;
  const std::span<const std::array<float, 2>> table = small ? std::span<const std::array<float, 2>>(kHexagon)
                                                            : std::span<const std::array<float, 2>>(kOctagon);
  const std::size_t n = table.size(), half = n / 2;
  // `first`..`first + count - 1` of the corners (wrapping), scaled and moved.
  auto polygon = [&](std::size_t first, std::size_t count, float radius, float dx, float dy, Color fill) {
    std::array<Vec3, 8> corners;
    for (std::size_t i = 0; i < count; ++i) {
      const auto& k = table[(first + i) % n];
      corners[i] = {c.x + (k[0] * radius + dx) * wide, c.y + k[1] * radius + dy, c.z};
    }
    emit_polygon(corners.data(), static_cast<int>(count), fill);
  };
  // The rim in two halves cut along the diagonal, lit on the upper left and in shade on the lower
  // right; the face lies on them (equal depths keep submission order). No triangle is drawn over
  // another but the face's, as each costs about as much to set up as to fill at this size.
  const Color shade{color.r * 0.62f, color.g * 0.5f, color.b * 0.35f, color.a};
  const Color lit = lerp(color, Color::white().with_alpha(color.a), 0.7f);
  polygon(1, half + 1, r, 0, 0, lit);
  polygon(1 + half, half + 1, r, 0, 0, shade);
  polygon(0, n, r * 0.72f, r * 0.04f, -r * 0.04f, color);
}

void TriangleList::emit_triangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, Color color, float bias,
                                 const Vec3* screen, const std::array<std::uint32_t, 3>& indices) {
  const float near_z = camera_.near_clip, far_z = camera_.far_clip;
  if (p0.z < near_z || p1.z < near_z || p2.z < near_z || p0.z > far_z || p1.z > far_z || p2.z > far_z) {
    Vec3 corners[3] = {p0, p1, p2};
    emit_polygon(corners, 3, color, bias);
    return;
  }
  // Wholly between the clip planes (the usual case): test the sides, project, keep.
  const float fx = focal_x_, fy = focal_y_;
  auto outside = [](float a, float b, float c) { return a > 0 && b > 0 && c > 0; };
  if (outside(-fx * p0.x - p0.z, -fx * p1.x - p1.z, -fx * p2.x - p2.z) ||
      outside(fx * p0.x - p0.z, fx * p1.x - p1.z, fx * p2.x - p2.z) ||
      outside(-fy * p0.y - p0.z, -fy * p1.y - p1.z, -fy * p2.y - p2.z) ||
      outside(fy * p0.y - p0.z, fy * p1.y - p1.z, fy * p2.y - p2.z))
    return;
  unsorted_.push_back({{screen[indices[0]], screen[indices[1]], screen[indices[2]]},
                       color,
                       (p0.z + p1.z + p2.z) / 3.0f - bias,
                       next_order_++});
}

void TriangleList::emit_polygon(const Vec3* view_points, int count, Color color, float bias) {
  Vec3* a = clip_a_.data();
  Vec3* clipped = clip_b_.data();
  const Vec3* b = view_points;
  int n = count;
  bool inside = true;
  for (int i = 0; i < count; ++i)
    inside = inside && view_points[i].z >= camera_.near_clip && view_points[i].z <= camera_.far_clip;
  if (!inside) {  // most triangles lie wholly between the planes and skip this
    n = clip_against(view_points, count, camera_.near_clip, 1.0f, a);
    if (n < 3) return;
    n = clip_against(a, n, camera_.far_clip, -1.0f, clipped);
    if (n < 3) return;
    b = clipped;
  }

  // Entirely outside one side plane of the frustum: nothing to rasterise.
  const float fx = focal_x_, fy = focal_y_;
  bool all_left = true, all_right = true, all_below = true, all_above = true;
  for (int i = 0; i < n; ++i) {
    float x = fx * b[i].x, y = fy * b[i].y, w = b[i].z;
    all_left = all_left && x < -w;
    all_right = all_right && x > w;
    all_below = all_below && y < -w;
    all_above = all_above && y > w;
  }
  if (all_left || all_right || all_below || all_above) return;

  Vec3* screen = screen_.data();
  for (int i = 0; i < n; ++i) screen[i] = project(b[i]);  // clipped: every depth is at least near > 0
  for (int i = 1; i + 1 < n; ++i)
    unsorted_.push_back({{screen[0], screen[i], screen[i + 1]}, color, (b[0].z + b[i].z + b[i + 1].z) / 3.0f - bias,
                         next_order_++});
}

namespace {

// Orders floats as unsigned integers (negative ones included).
std::uint32_t sortable_bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

}  // namespace

// Farthest first, then submission order: a stable radix sort on the inverted depth, with the
// submission index riding in the low half of each 64-bit entry. A part's place sits above the
// index within it, so that half orders the parts as if they had been added one after another, and
// sorted parts merge into the list one sort of everything gives.
namespace {
constexpr int kPartShift = 27;
constexpr std::uint32_t kIndexMask = (1u << kPartShift) - 1;
}  // namespace

void TriangleList::sort_keys(std::size_t place) {
  const std::size_t n = unsorted_.size();
  sort_keys_.resize(n);
  sort_scratch_.resize(n);
  const std::uint64_t part = static_cast<std::uint64_t>(std::min(place, kMaxParts)) << kPartShift;
  for (std::size_t i = 0; i < n; ++i)
    sort_keys_[i] = (static_cast<std::uint64_t>(~sortable_bits(unsorted_[i].depth)) << 32) | part | i;
  constexpr int kDigitBits = 11;
  constexpr std::uint32_t kBuckets = 1u << kDigitBits;
  std::uint64_t* from = sort_keys_.data();
  std::uint64_t* to = sort_scratch_.data();
  for (int shift = 32; shift < 64; shift += kDigitBits) {
    std::array<std::uint32_t, kBuckets> count{};
    for (std::size_t i = 0; i < n; ++i) ++count[(from[i] >> shift) & (kBuckets - 1)];
    std::uint32_t sum = 0;
    for (std::uint32_t& c : count) sum += std::exchange(c, sum);
    for (std::size_t i = 0; i < n; ++i) to[count[(from[i] >> shift) & (kBuckets - 1)]++] = from[i];
    std::swap(from, to);
  }
  sorted_keys_ = from;
}

void TriangleList::sort_part(std::size_t place) {
  sort_keys(place);
  // Laid out in key order here, on the thread that built the part and still holds it in its
  // cache: the merge then reads every part front to back.
  const std::size_t n = unsorted_.size();
  if (sorted_part_.size() < n) sorted_part_.resize(n);
  for (std::size_t i = 0; i < n; ++i) sorted_part_[i] = unsorted_[sorted_keys_[i] & kIndexMask];
}

void TriangleList::begin_merge(std::span<const TriangleList* const> parts, std::size_t slices) {
  merge_.parts = std::min(parts.size(), kMaxParts) + 1;
  merge_.slices = std::clamp<std::size_t>(slices, 1, kMaxParts + 1);
  std::size_t n = 0;
  for (std::size_t p = 0; p < merge_.parts; ++p) {
    const TriangleList& part = p == 0 ? *this : *parts[p - 1];
    merge_.keys[p] = part.sorted_keys_;
    merge_.sources[p] = part.sorted_part_.data();
    merge_.sizes[p] = part.unsorted_.size();
    merge_.first_order[p] = static_cast<std::uint32_t>(n);
    n += part.unsorted_.size();
  }
  if (triangles_.size() < n) triangles_.resize(n);
  sorted_ = n;

  // Slice bounds: keys that cut the whole into about equal slices, picked from evenly spaced keys
  // of every part. Slice s takes, of every part, the keys from cut s up to cut s + 1.
  std::array<std::uint64_t, (kMaxParts + 1) * (kMaxParts + 1)> samples{};
  std::size_t count = 0;
  for (std::size_t p = 0; p < merge_.parts; ++p)
    for (std::size_t j = 1; j < merge_.slices && merge_.sizes[p] > 0; ++j)
      samples[count++] = merge_.keys[p][merge_.sizes[p] * j / merge_.slices];
  std::sort(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count));
  for (std::size_t p = 0; p < merge_.parts; ++p) {
    merge_.starts[0][p] = 0;
    merge_.starts[merge_.slices][p] = merge_.sizes[p];
  }
  merge_.first_out[0] = 0;
  for (std::size_t s = 1; s < merge_.slices; ++s) {
    const std::uint64_t cut = count > 0 ? samples[count * s / merge_.slices] : 0;
    std::size_t out = 0;
    for (std::size_t p = 0; p < merge_.parts; ++p) {
      const std::uint64_t* keys = merge_.keys[p];
      const std::size_t at = static_cast<std::size_t>(std::lower_bound(keys, keys + merge_.sizes[p], cut) - keys);
      // Cuts ascend, but two may be equal: a slice never starts before the one ahead of it.
      merge_.starts[s][p] = std::max(at, merge_.starts[s - 1][p]);
      out += merge_.starts[s][p];
    }
    merge_.first_out[s] = out;
  }
}

void TriangleList::merge_slice(std::size_t slice) {
  if (slice >= merge_.slices) return;
  std::array<std::size_t, kMaxParts + 1> at{}, end{};
  std::array<std::size_t, kMaxParts + 1> which{};  // parts with keys left in this slice
  std::size_t live = 0;
  for (std::size_t p = 0; p < merge_.parts; ++p) {
    at[p] = merge_.starts[slice][p];
    end[p] = merge_.starts[slice + 1][p];
    if (at[p] < end[p]) which[live++] = p;
  }
  ScreenTriangle* out = triangles_.data() + merge_.first_out[slice];
  auto take = [&](std::size_t p) {
    const auto index = static_cast<std::uint32_t>(merge_.keys[p][at[p]]) & kIndexMask;
    *out = merge_.sources[p][at[p]++];
    out->order = merge_.first_order[p] + index;
    ++out;
  };
  while (live > 1) {
    std::size_t best = 0;
    std::uint64_t best_key = merge_.keys[which[0]][at[which[0]]];
    for (std::size_t k = 1; k < live; ++k) {
      const std::uint64_t key = merge_.keys[which[k]][at[which[k]]];
      if (key < best_key) best_key = key, best = k;
    }
    const std::size_t p = which[best];
    take(p);
    if (at[p] == end[p]) which[best] = which[--live];
  }
  if (live == 1)
    while (at[which[0]] < end[which[0]]) take(which[0]);
}

void TriangleList::finish() {
  sort_keys(0);
  const std::size_t n = unsorted_.size();
  if (triangles_.size() < n) triangles_.resize(n);
  for (std::size_t i = 0; i < n; ++i) triangles_[i] = unsorted_[sorted_keys_[i] & kIndexMask];
  sorted_ = n;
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
