// The barrel and its broken pieces.
#include "src/assets/barrel.h"

#include <cmath>
#include <string>

#include "engine/world/mesh_renderer.h"
#include "src/assets/barrel_shards.h"
#include "src/assets/mesh_builder.h"

namespace bongaro::assets {

namespace {

using engine::Object;
using engine::world::MeshPtr;
using engine::world::MeshRenderer;

constexpr int kSides = 10;
constexpr float kHalf = kBarrelHeight / 2;
constexpr float kEndRadius = 0.3f;

const Color kStraw = Color::rgb8(222, 196, 132);
const Color kStrawDark = Color::rgb8(196, 166, 104);
const Color kLabelRed = Color::rgb8(204, 30, 40);
const Color kLabelWhite = Color::rgb8(248, 244, 232);
const Color kRope = Color::rgb8(110, 70, 40);
const Color kLid = Color::rgb8(176, 128, 78);

// Barrel outline: radius at height y (bulging in the middle).
float radius_at(float y) {
  // The radius falls with the square of the height, from 0.36 at the middle to 0.3 at either end;
  // at y = 0.26 it is about 0.34.
  float u = y / kHalf;
  return kEndRadius + (kBarrelRadius - kEndRadius) * (1 - u * u);
}

// Straw stripes around; a red label with a white panel on the front (the -z side faces the camera).
Color wrap_paint(Vec3 d, float y) {
  float angle = std::atan2(d.z, d.x);
  // Only heights within 0.26 of the middle take the label. In the whole barrel the two middle
  // bands are tested at y = -0.13 and 0.13, so white can fill their full height and red shows only
  // beside it.
  if (d.z < -0.55f && std::fabs(y) < 0.26f) return std::fabs(d.x) < 0.22f && std::fabs(y) < 0.18f ? kLabelWhite : kLabelRed;
  // The angle runs from -pi to pi, so stave is 0 to 9, or 10 at exactly pi. kSides must stay even,
  // or the two stripes meeting at that seam would share a colour.
  int stave = static_cast<int>(std::floor((angle + engine::kPi) / (2 * engine::kPi) * kSides));
  return stave % 2 == 0 ? kStraw : kStrawDark;
}

void barrel_body(MeshBuilder& b, float y0, float y1) {
  b.cylinder({0, y0, 0}, radius_at(y0), radius_at(y1), y1 - y0, kSides,
             [&](Vec3 d) { return wrap_paint(d, (y0 + y1) / 2); }, false, false);
}

MeshPtr barrel_mesh() {
  MeshBuilder b("barrel");
  // The cuts at 0.26 above and below the middle are the label's limits in wrap_paint(), so change
  // both together.
  const float cuts[] = {-kHalf, -0.26f, 0.0f, 0.26f, kHalf};
  for (int i = 0; i + 1 < 5; ++i) barrel_body(b, cuts[i], cuts[i + 1]);
  b.disc({0, -kHalf, 0}, kEndRadius, kSides, kLid, false);
  b.disc({0, kHalf, 0}, kEndRadius, kSides, kLid, true);
  b.set_layer(1);
  b.disc({0, kHalf + 0.004f, 0}, 0.12f, kSides, kLabelRed, true);  // mark on the lid
  // The hoops are straight while the wall tapers, so the extra 0.012 must clear the wall at their
  // wider edge: at y = 0.3 the outline is about 0.333 and the hoop 0.34.
  for (float y : {-0.33f, 0.33f}) b.cylinder({0, y - 0.03f, 0}, radius_at(y) + 0.012f, radius_at(y) + 0.012f, 0.06f, kSides, kRope, false, false);
  return b.build();
}

// One stave shard: the part of the wrap between two angles, as a double-sided curved strip centred on
// its own origin (returned in `centre`).
MeshPtr stave_mesh(float a0, float a1, float y0, float y1, Vec3& centre) {
  // The origin is the point on the wall at the strip's middle angle and height. Vertices are
  // relative to it, so the piece fits the barrel only when placed at `centre`.
  float am = (a0 + a1) / 2, ym = (y0 + y1) / 2;
  centre = Vec3{std::cos(am) * radius_at(ym), ym, std::sin(am) * radius_at(ym)};
  MeshBuilder b("barrel_piece");
  b.set_double_sided(true);
  auto at = [&](float a, float y) { return Vec3{std::cos(a) * radius_at(y), y, std::sin(a) * radius_at(y)} - centre; };
  const float ys[] = {y0, ym, y1};
  for (int r = 0; r < 2; ++r) {
    // Two steps across the strip; the 1e-4 margin stops rounding from adding a third quad past a1.
    for (float a = a0; a < a1 - 1e-4f; a += (a1 - a0) / 2) {
      float b1 = a + (a1 - a0) / 2;
      Vec3 d{std::cos((a + b1) / 2), 0, std::sin((a + b1) / 2)};
      Color c = wrap_paint(d, (ys[r] + ys[r + 1]) / 2);
      b.quad(at(a, ys[r]), at(a, ys[r + 1]), at(b1, ys[r + 1]), at(b1, ys[r]), c);
    }
  }
  return b.build();
}

MeshPtr lid_half_mesh(float side, Vec3& centre) {
  centre = {0, kHalf, side * 0.12f};
  MeshBuilder b("barrel_lid_piece");
  b.set_double_sided(true);
  const int n = 5;
  // Five triangles of 36 degrees cover a half circle; a negative side adds pi, which gives the
  // half towards -z.
  for (int i = 0; i < n; ++i) {
    float a0 = engine::kPi * static_cast<float>(i) / n, a1 = engine::kPi * static_cast<float>(i + 1) / n;
    if (side < 0) {
      a0 += engine::kPi;
      a1 += engine::kPi;
    }
    Vec3 p0{std::cos(a0) * kEndRadius, kHalf, std::sin(a0) * kEndRadius};
    Vec3 p1{std::cos(a1) * kEndRadius, kHalf, std::sin(a1) * kEndRadius};
    b.triangle(Vec3{0, kHalf, 0} - centre, p0 - centre, p1 - centre, kLid);
  }
  return b.build();
}

MeshPtr rope_piece_mesh() {
  MeshBuilder b("barrel_rope_piece");
  b.box({0, 0, 0}, {0.34f, 0.05f, 0.05f}, kRope);
  return b.build();
}

struct Piece {
  MeshPtr mesh;
  Vec3 position;  // where its centre sat in the barrel
  Quat rotation{};
};

struct PieceMeshes {
  std::vector<Piece> pieces;
};

// Built on the first call and kept: 16 stave shards, two lid halves and two ropes, in the order
// that numbers the piece objects.
const PieceMeshes& piece_meshes() {
  static const PieceMeshes meshes = [] {
    PieceMeshes m;
    constexpr int kStaves = 8;
    for (int i = 0; i < kStaves; ++i) {
      float a0 = 2 * engine::kPi * static_cast<float>(i) / kStaves, a1 = 2 * engine::kPi * static_cast<float>(i + 1) / kStaves;
      // Alternate staves break at different heights.
      float split = i % 2 == 0 ? 0.1f : -0.12f;
      Vec3 c;
      MeshPtr lower = stave_mesh(a0, a1, -kHalf, split, c);
      m.pieces.push_back({lower, c});
      MeshPtr upper = stave_mesh(a0, a1, split, kHalf, c);
      m.pieces.push_back({upper, c});
    }
    for (float side : {-1.0f, 1.0f}) {
      Vec3 c;
      MeshPtr lid = lid_half_mesh(side, c);
      m.pieces.push_back({lid, c});
    }
    // Two lengths of rope lying along the barrel's side at the hoops.
    MeshPtr rope = rope_piece_mesh();
    for (auto [angle, y] : {std::pair{-0.7f, -0.33f}, std::pair{2.4f, 0.33f}}) {
      Vec3 at{std::cos(angle) * (radius_at(y) + 0.02f), y, std::sin(angle) * (radius_at(y) + 0.02f)};
      // Turns the box's long x axis along the wall's tangent: -0.7 radians is about -40 degrees,
      // so the turn is about 130.
      m.pieces.push_back({rope, at, Quat::angle_axis(-angle * engine::kRad2Deg + 90, {0, 1, 0})});
    }
    return m;
  }();
  return meshes;
}

}  // namespace

Object* build_barrel(Object* parent) {
  static const MeshPtr mesh = barrel_mesh();
  Object* root = Object::create("taru", parent);
  root->add<MeshRenderer>(mesh);
  return root;
}

Object* build_barrel_pieces(Object* parent) {
  Object* root = Object::create("taruBreak", parent);
  const PieceMeshes& m = piece_meshes();
  for (std::size_t i = 0; i < m.pieces.size(); ++i) {
    Object* piece = Object::create("piece" + std::to_string(i), root);
    piece->transform().local_position = m.pieces[i].position;
    piece->transform().local_rotation = m.pieces[i].rotation;
    piece->add<MeshRenderer>(m.pieces[i].mesh);
  }
  // BarrelShards collects the children when it starts, so the pieces must be attached by then.
  root->add<BarrelShards>();
  return root;
}

}  // namespace bongaro::assets
