// The festival stage.
#include "src/assets/stage.h"

#include <cmath>
#include <string>

#include "engine/world/mesh_renderer.h"
#include "src/assets/mesh_builder.h"

namespace bongaro::assets {

namespace {

using engine::Object;
using engine::world::MeshPtr;
using engine::world::MeshRenderer;

constexpr Color rgb(int r, int g, int b) { return Color::rgb8(r, g, b); }

// Boxes are given by centre and full size, so 0.2 of height around y = -0.1 puts the top at y = 0.
// A depth of 16 around z = 3 runs from z = -5 to z = 11, where the backdrop stands.
MeshPtr floor_mesh() {
  MeshBuilder b("stage_floor");
  const int planks = 8;
  const float width = 14, depth = 16, z_centre = 3;
  for (int i = 0; i < planks; ++i) {
    float x = -width / 2 + width * (static_cast<float>(i) + 0.5f) / planks;
    Color c = i % 2 == 0 ? rgb(150, 102, 60) : rgb(136, 92, 54);
    // Each plank has 14 / 8 = 1.75 of width and is made 0.02 narrower, which leaves a thin gap;
    // the centres run from x = -6.125 to 6.125.
    b.box({x, -0.1f, z_centre}, {width / planks - 0.02f, 0.2f, depth}, c);
  }
  // A red-and-white festival edge along the front.
  for (int i = 0; i < 7; ++i) {
    float x = -width / 2 + width * (static_cast<float>(i) + 0.5f) / 7;
    b.box({x, -0.25f, z_centre - depth / 2 - 0.02f}, {width / 7, 0.3f, 0.04f}, i % 2 == 0 ? rgb(210, 40, 48) : rgb(244, 240, 232));
  }
  return b.build();
}

MeshPtr backdrop_mesh() {
  MeshBuilder b("stage_backdrop");
  const float z = 11, half = 12;
  // Night sky in bands, lighter towards the horizon; the quads face the camera (-z).
  const Color bands[] = {rgb(70, 48, 96), rgb(48, 34, 82), rgb(30, 24, 64), rgb(18, 16, 44)};
  for (int i = 0; i < 4; ++i) {
    // The bands share their edges: -0.5 to 2.5, then up to 5.5, 8.5 and 11.5. The lowest starts
    // below the floor's top, so no gap opens where the two meet.
    float y0 = -0.5f + 3.0f * static_cast<float>(i), y1 = y0 + 3.0f;
    b.quad({-half, y0, z}, {-half, y1, z}, {half, y1, z}, {half, y0, z}, bands[i]);
  }
  b.set_layer_bias(0.5f);
  b.set_layer(1);
  b.disc({-4.5f, 8.0f, z - 0.05f}, 1.1f, 12, rgb(250, 236, 180), false, engine::Quat::euler({90, 0, 0}));
  // Distant hills.
  b.ellipsoid({-6, 0, z - 0.3f}, {5, 2.2f, 0.2f}, 8, 3, rgb(24, 40, 40));
  b.ellipsoid({5, 0, z - 0.4f}, {6, 2.8f, 0.2f}, 8, 3, rgb(20, 34, 36));
  return b.build();
}

MeshPtr lantern_mesh() {
  MeshBuilder b("stage_lantern");
  // The colour follows the height of d: a lighter band around the waist, darker red above and
  // below.
  b.ellipsoid({0, 0, 0}, {0.26f, 0.34f, 0.26f}, 6, 4, [](Vec3 d) {
    return std::fabs(d.y) < 0.3f ? rgb(255, 96, 72) : rgb(226, 44, 40);
  });
  b.cylinder({0, 0.28f, 0}, 0.15f, 0.15f, 0.08f, 6, rgb(30, 24, 22), false, true);
  b.cylinder({0, -0.36f, 0}, 0.15f, 0.15f, 0.08f, 6, rgb(30, 24, 22), true, false);
  return b.build();
}

MeshPtr lantern_line_mesh(float half_span, float y, float z) {
  MeshBuilder b("stage_lantern_line");
  b.box({0, y, z}, {half_span * 2, 0.025f, 0.025f}, rgb(40, 30, 26));
  return b.build();
}

// The pole's foot is the origin and the cloth hangs towards +x; build_stage relies on this when it
// turns the right-hand banners.
MeshPtr banner_mesh(Color cloth, Color stripe) {
  MeshBuilder b("stage_banner");
  b.cylinder({0, 0, 0}, 0.05f, 0.04f, 4.2f, 6, rgb(200, 180, 140), false, true);
  b.box({0.42f, 4.1f, 0}, {0.9f, 0.04f, 0.04f}, rgb(200, 180, 140));  // cross bar
  // The banners turned by 180 degrees show the camera the back of these quads.
  b.set_double_sided(true);
  // Cloth hanging from the bar beside the pole, with a stripe near the top.
  const float x0 = 0.06f, x1 = 0.86f;
  b.quad({x0, 1.2f, 0}, {x0, 3.5f, 0}, {x1, 3.5f, 0}, {x1, 1.2f, 0}, cloth);
  b.quad({x0, 3.5f, 0}, {x0, 3.8f, 0}, {x1, 3.8f, 0}, {x1, 3.5f, 0}, stripe);
  b.quad({x0, 3.8f, 0}, {x0, 4.08f, 0}, {x1, 4.08f, 0}, {x1, 3.8f, 0}, cloth);
  return b.build();
}

MeshPtr taiko_mesh() {
  MeshBuilder b("stage_taiko");
  // A barrel drum on its side on a low stand.
  engine::Quat side = engine::Quat::euler({90, 0, 0});
  // The cylinder starts at its base, and the turn lays its axis along z; starting at z = -0.4
  // therefore centres the 0.8 long drum on z = 0.
  b.cylinder({0, 0.9f, -0.4f}, 0.62f, 0.62f, 0.8f, 10, [](Vec3 d) {
    return std::fabs(d.y) > 0.9f ? rgb(236, 222, 190) : rgb(150, 60, 30);
  }, true, true, side);
  b.box({-0.5f, 0.15f, 0}, {0.12f, 0.3f, 0.9f}, rgb(60, 40, 30));
  b.box({0.5f, 0.15f, 0}, {0.12f, 0.3f, 0.9f}, rgb(60, 40, 30));
  return b.build();
}

// Position and rotation are relative to the parent. A null mesh gives a bare group node.
Object* place(const std::string& name, Object* parent, Vec3 position, const MeshPtr& mesh, Quat rotation = {}) {
  Object* o = Object::create(name, parent);
  o->transform().local_position = position;
  o->transform().local_rotation = rotation;
  if (mesh) o->add<MeshRenderer>(mesh);
  return o;
}

}  // namespace

Object* build_stage(Object* parent) {
  // The meshes are built on the first call and shared by later stages; the objects below are
  // created anew each time.
  static const MeshPtr floor = floor_mesh();
  static const MeshPtr backdrop = backdrop_mesh();
  static const MeshPtr lantern = lantern_mesh();
  static const MeshPtr line = lantern_line_mesh(5.0f, 0.42f, 0);
  static const MeshPtr banner_red = banner_mesh(rgb(214, 40, 46), rgb(250, 246, 236));
  static const MeshPtr banner_indigo = banner_mesh(rgb(40, 60, 150), rgb(250, 210, 60));
  static const MeshPtr taiko = taiko_mesh();

  Object* root = Object::create("stage", parent);
  place("floor", root, {}, floor);
  place("backdrop", root, {}, backdrop);

  Object* lanterns = place("lanterns", root, {0, 3.0f, 4.0f}, line);
  const int count = 7;
  for (int i = 0; i < count; ++i) {
    // Seven lanterns stand 1.5 apart from -4.5 to 4.5. Dividing by count - 1 puts the last on the
    // far end, so count must be at least 2.
    float x = -4.5f + 9.0f * static_cast<float>(i) / (count - 1);
    // The string sags between its ends.
    float sag = 0.35f * (1 - (x / 4.5f) * (x / 4.5f));
    // The parabola gives 0 at the ends, about 0.19 at x = 3 and 0.35 in the middle. It lowers the
    // lanterns; the line itself is a straight box.
    place("lantern" + std::to_string(i), lanterns, {x, -sag, 0}, lantern);
  }

  Object* banners = place("banners", root, {}, nullptr);
  const Vec3 spots[] = {{-4.6f, 0, 3.6f}, {-3.3f, 0, 2.4f}, {3.3f, 0, 2.4f}, {4.6f, 0, 3.6f}};
  for (int i = 0; i < 4; ++i) {
    // Cloth towards the middle of the stage: the right-hand poles are turned round.
    Quat turn = spots[i].x > 0 ? Quat::euler({0, 180, 0}) : Quat{};
    place("banner" + std::to_string(i), banners, spots[i], i % 2 == 0 ? banner_red : banner_indigo, turn);
  }

  place("taiko", root, {0, 0, 6.0f}, taiko);
  return root;
}

}  // namespace bongaro::assets
