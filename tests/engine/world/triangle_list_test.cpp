#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/world/triangle_list.h"

namespace engine::world {
namespace {

// One square facing the camera (clockwise as seen from -z), of the given colour, at depth z.
Mesh facing_square(float z, Color color, float half = 1) {
  Mesh m;
  m.vertices = {{-half, -half, z}, {-half, half, z}, {half, half, z}, {half, -half, z}};
  m.triangles = {{0, 1, 2}, {0, 2, 3}};
  m.triangle_colors = {color, color};
  return m;
}

CameraView camera_at_origin() {
  CameraView c;
  c.near_clip = 1;
  c.far_clip = 100;
  return c;
}

Light head_on_light() {
  Light l;
  l.direction = {0, 0, 1};  // travelling away from the camera: faces turned to the camera are lit fully
  l.ambient = 0.5f;
  return l;
}

TEST(TriangleList, SortsFarthestFirstWhateverTheSubmissionOrder) {
  const Mesh near_sq = facing_square(0, Color::rgb8(255, 0, 0));
  const Mesh far_sq = facing_square(0, Color::rgb8(0, 0, 255));
  const Mesh mid_sq = facing_square(0, Color::rgb8(0, 255, 0));
  const MeshDraw draws[] = {
      {&near_sq, Mat4::translation({0.2f, 0, 3})},
      {&far_sq, Mat4::translation({0, 0.1f, 30})},
      {&mid_sq, Mat4::translation({-0.3f, 0, 10})},
  };
  TriangleList list;
  auto tris = list.build(camera_at_origin(), draws, head_on_light());
  ASSERT_EQ(tris.size(), 6u);
  for (std::size_t i = 1; i < tris.size(); ++i) EXPECT_GE(tris[i - 1].depth, tris[i].depth);
  EXPECT_GT(tris.front().color.b, 0.9f);  // the far square is drawn first
  EXPECT_GT(tris.back().color.r, 0.9f);   // the near one last
  for (const auto& t : tris)
    for (const Vec3& p : t.points) EXPECT_NEAR(p.z, t.depth, 1e-4f);  // flat squares: depth of each corner
}

TEST(TriangleList, DropsBackFacesUnlessDoubleSidedAndShadesByTheLight) {
  Mesh sq = facing_square(0, Color::white());
  Mesh back = sq;
  for (auto& t : back.triangles) std::swap(t[1], t[2]);  // now facing away from the camera
  TriangleList list;
  const MeshDraw front_draw[] = {{&sq, Mat4::translation({0, 0, 5})}};
  auto lit = list.build(camera_at_origin(), front_draw, head_on_light());
  ASSERT_EQ(lit.size(), 2u);
  EXPECT_NEAR(lit[0].color.r, 1.0f, 1e-5f);  // normal opposite to the light's travel: full light

  const MeshDraw back_draw[] = {{&back, Mat4::translation({0, 0, 5})}};
  EXPECT_TRUE(list.build(camera_at_origin(), back_draw, head_on_light()).empty());

  back.double_sided = true;
  auto two_sided = list.build(camera_at_origin(), back_draw, head_on_light());
  ASSERT_EQ(two_sided.size(), 2u);
  EXPECT_NEAR(two_sided[0].color.r, 1.0f, 1e-5f);  // shaded as the side the camera sees

  Light from_behind = head_on_light();
  from_behind.direction = {0, 0, -1};  // lights the far side only
  auto dark = list.build(camera_at_origin(), front_draw, from_behind);
  ASSERT_EQ(dark.size(), 2u);
  EXPECT_NEAR(dark[0].color.r, 0.5f, 1e-5f);  // ambient only
}

TEST(TriangleList, TintAndVertexColoursCombineIntoOneFlatColour) {
  Mesh m;
  m.vertices = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
  m.triangles = {{0, 1, 2}};
  m.vertex_colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  const MeshDraw draws[] = {{&m, Mat4::translation({0, 0, 5}), Color{0.5f, 1, 1, 0.5f}}};
  Light full = head_on_light();
  TriangleList list;
  auto tris = list.build(camera_at_origin(), draws, full);
  ASSERT_EQ(tris.size(), 1u);
  EXPECT_NEAR(tris[0].color.r, 0.5f / 3, 1e-5f);
  EXPECT_NEAR(tris[0].color.g, 1.0f / 3, 1e-5f);
  EXPECT_NEAR(tris[0].color.b, 1.0f / 3, 1e-5f);
  EXPECT_NEAR(tris[0].color.a, 0.5f, 1e-5f);
}

TEST(TriangleList, LayeredTrianglesSortOverTheSurfaceTheyLieOn) {
  // A face tilted towards the camera (centroid nearer than the decal) and a small decal on it.
  Mesh surface;
  surface.vertices = {{-1, -1, 4.94f}, {0, 1, 4.94f}, {1, -1, 5.02f}};
  surface.triangles = {{0, 1, 2}};
  surface.triangle_colors = {Color::rgb8(0, 0, 255)};
  Mesh decal = facing_square(5.0f, Color::rgb8(255, 0, 0), 0.05f);
  const MeshDraw draws[] = {{&decal, Mat4::identity()}, {&surface, Mat4::identity()}};
  TriangleList list;
  auto plain = list.build(camera_at_origin(), draws, head_on_light());
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_GT(plain.back().color.b, 0.9f);  // the surface is painted over the decal

  decal.triangle_layers = {1, 1};
  ASSERT_EQ(decal.validate(), "");
  auto layered = list.build(camera_at_origin(), draws, head_on_light());
  EXPECT_GT(layered.back().color.r, 0.9f);
  EXPECT_GT(layered[layered.size() - 2].color.r, 0.9f);
}

TEST(TriangleList, MirroringTransformKeepsFrontFacesVisible) {
  const Mesh sq = facing_square(0, Color::white());
  const MeshDraw draws[] = {{&sq, Mat4::translation({0, 0, 5}) * Mat4::scaling({-1, 1, 1})}};
  TriangleList list;
  auto tris = list.build(camera_at_origin(), draws, head_on_light());
  ASSERT_EQ(tris.size(), 2u);
  EXPECT_NEAR(tris[0].color.r, 1.0f, 1e-5f);
}

TEST(TriangleList, CullsWhatIsBehindOrBeyondAndClipsAtTheNearPlane) {
  Mesh sq = facing_square(0, Color::white());
  sq.double_sided = true;  // so only the clip planes can remove it
  TriangleList list;
  const CameraView cam = camera_at_origin();

  const MeshDraw behind[] = {{&sq, Mat4::translation({0, 0, -5})}};
  EXPECT_TRUE(list.build(cam, behind).empty());
  const MeshDraw beyond[] = {{&sq, Mat4::translation({0, 0, 150})}};
  EXPECT_TRUE(list.build(cam, beyond).empty());
  const MeshDraw aside[] = {{&sq, Mat4::translation({80, 0, 5})}};
  EXPECT_TRUE(list.build(cam, aside).empty());

  // A floor running from behind the camera to depth 10: only the part in front of the near plane stays.
  Mesh floor;
  floor.vertices = {{-2, -1, -5}, {-2, -1, 10}, {2, -1, 10}, {2, -1, -5}};
  floor.triangles = {{0, 1, 2}, {0, 2, 3}};
  const MeshDraw straddling[] = {{&floor, Mat4::identity()}};
  auto tris = list.build(cam, straddling);
  ASSERT_FALSE(tris.empty());
  float min_depth = 1e9f, max_depth = 0;
  for (const auto& t : tris)
    for (const Vec3& p : t.points) {
      min_depth = std::min(min_depth, p.z);
      max_depth = std::max(max_depth, p.z);
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
  EXPECT_NEAR(min_depth, cam.near_clip, 1e-5f);
  EXPECT_NEAR(max_depth, 10, 1e-4f);
  for (std::size_t i = 1; i < tris.size(); ++i) EXPECT_GE(tris[i - 1].depth, tris[i].depth);
  // Clipped corners still project where world_to_screen puts them.
  const Vec3 c = tris.back().points[0];
  Vec3 round_trip = cam.world_to_screen(cam.screen_to_world(c));
  EXPECT_NEAR(round_trip.x, c.x, 1e-2f);
}

TEST(TriangleList, BillboardsJoinTheDepthOrderAndTheSteadyStateReusesBuffers) {
  const Mesh sq = facing_square(0, Color::white(), 3);
  const MeshDraw draws[] = {{&sq, Mat4::translation({0, 0, 8})}};
  TriangleList list;
  auto build = [&] {
    list.begin(camera_at_origin(), head_on_light());
    for (const auto& d : draws) list.add_mesh(*d.mesh, d.local_to_world);
    list.add_billboard({0, 0, 4}, 0.5f, Color{1, 0, 0, 0.5f});   // in front of the square
    list.add_billboard({0, 0, 20}, 0.5f, Color{0, 1, 0, 1});     // behind it
    list.add_billboard({0, 0, -3}, 0.5f, Color{0, 0, 1, 1});     // behind the camera: dropped
    list.finish();
  };
  build();
  auto tris = list.triangles();
  ASSERT_EQ(tris.size(), 6u);
  EXPECT_EQ(tris.front().color, (Color{0, 1, 0, 1}));
  EXPECT_EQ(tris.back().color, (Color{1, 0, 0, 0.5f}));  // particles are not shaded
  // Square of 0.5 world units at depth 4: its screen width is what the camera maths says.
  CameraView cam = camera_at_origin();
  float expected_width = cam.world_to_screen({0.25f, 0, 4}).x - cam.world_to_screen({-0.25f, 0, 4}).x;
  float xs[3] = {tris.back().points[0].x, tris.back().points[1].x, tris.back().points[2].x};
  EXPECT_NEAR(*std::max_element(xs, xs + 3) - *std::min_element(xs, xs + 3), expected_width, 1e-2f);

  const ScreenTriangle* storage = list.triangles().data();
  build();
  EXPECT_EQ(list.triangles().data(), storage);  // same buffer: no reallocation from frame to frame
}

TEST(TriangleList, RoundBillboardsAreHexagonsOfTheirSize) {
  TriangleList list;
  CameraView cam = camera_at_origin();
  list.begin(cam, head_on_light());
  list.add_round_billboard({0.3f, -0.2f, 5}, 0.4f, Color{1, 0.5f, 0, 1});
  list.finish();
  auto tris = list.triangles();
  ASSERT_EQ(tris.size(), 4u);  // a fan over six corners
  float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
  for (const auto& t : tris)
    for (const Vec3& p : t.points) {
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
  // Corner to corner across x, flat side to flat side across y.
  const Vec3 centre = cam.world_to_screen({0.3f, -0.2f, 5});
  const float across = cam.world_to_screen({0.5f, -0.2f, 5}).x - centre.x;
  EXPECT_NEAR(max_x - min_x, 2 * across, 1e-2f);
  EXPECT_NEAR(max_y - min_y, 2 * across * 0.8660254f, 1e-2f);
  EXPECT_NEAR((min_x + max_x) / 2, centre.x, 1e-2f);
}

// The colour drawn last over a screen point (painter's order), or clear when nothing covers it.
Color colour_at(std::span<const ScreenTriangle> tris, Vec3 screen) {
  Color out = Color::clear();
  auto side = [](const Vec3& a, const Vec3& b, const Vec3& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
  for (const ScreenTriangle& t : tris) {
    const float d0 = side(t.points[0], t.points[1], screen), d1 = side(t.points[1], t.points[2], screen),
                d2 = side(t.points[2], t.points[0], screen);
    if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) out = t.color;
  }
  return out;
}

// A coin is a face of its colour inside a rim: the rim is bright on its upper left, where the
// light falls, and darker on its lower right; spinning narrows it but never to nothing. A coin a
// few pixels across is drawn with fewer triangles and looks the same.
TEST(TriangleList, CoinBillboardsShowAFaceInsideARimThatCatchesTheLight) {
  const CameraView cam = camera_at_origin();
  const Vec3 centre{0.3f, -0.2f, 5};
  const Color gold = Color::rgb8(255, 200, 60);
  struct Case {
    float size;
    std::size_t triangles;
  };
  for (const Case& k : {Case{0.4f, 12}, Case{0.05f, 8}}) {
    SCOPED_TRACE(::testing::Message() << "size " << k.size);
    const float r = k.size / 2;
    auto build = [&](TriangleList& list, float turn) {
      list.begin(cam, head_on_light());
      list.add_coin_billboard(centre, k.size, turn, gold);
      list.finish();
      return list.triangles();
    };
    TriangleList list;
    auto tris = build(list, 0);
    ASSERT_EQ(tris.size(), k.triangles);
    auto at = [&](float dx, float dy) { return colour_at(tris, cam.world_to_screen(centre + Vec3{dx, dy, 0})); };
    auto brightness = [](Color c) { return c.r + c.g + c.b; };

    EXPECT_EQ(at(0, 0), gold);
    const Color lit = at(-0.6f * r, 0.6f * r), shade = at(0.64f * r, -0.64f * r);
    EXPECT_NE(lit, gold);
    EXPECT_NE(shade, gold);
    EXPECT_GT(brightness(lit), brightness(gold) + 0.3f) << "the upper left of the rim catches the light";
    EXPECT_LT(brightness(shade), brightness(gold) - 0.3f) << "the lower right of the rim is in shade";
    EXPECT_EQ(at(1.05f * r, 0), Color::clear()) << "nothing beyond the rim";
    EXPECT_EQ(at(0, 1.05f * r), Color::clear());

    // Edge-on: the coin keeps a sliver of its width, and nothing is drawn past it.
    TriangleList turned;
    auto thin = build(turned, 1.5707964f);
    ASSERT_EQ(thin.size(), k.triangles);
    float min_x = 1e9f, max_x = -1e9f;
    for (const auto& t : thin)
      for (const Vec3& p : t.points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
      }
    const float full = 2 * (cam.world_to_screen(centre + Vec3{r, 0, 0}).x - cam.world_to_screen(centre).x);
    EXPECT_GT(max_x - min_x, 0.1f * std::abs(full));
    EXPECT_LT(max_x - min_x, 0.3f * std::abs(full));
    EXPECT_NE(colour_at(thin, cam.world_to_screen(centre)), Color::clear());
  }
}

}  // namespace
}  // namespace engine::world

namespace engine::world {
namespace {

// A mesh that lies wholly outside the view adds nothing, and one that reaches into it adds exactly
// what it would if it could not be passed over as a whole.
TEST(TriangleList, PassingOverMeshesOutsideTheViewChangesNothingVisible) {
  const Mesh square = facing_square(0, Color::rgb8(200, 100, 50), 0.8f);
  TriangleList a, b;
  int left_out = 0;
  for (float x = -40; x <= 40; x += 1.3f)
    for (float y : {-30.0f, -9.0f, 0.0f, 9.0f, 30.0f})
      for (float z : {-5.0f, 0.5f, 1.2f, 20.0f, 99.5f, 120.0f}) {
        SCOPED_TRACE(::testing::Message() << x << "," << y << "," << z);
        const Mat4 place = Mat4::translation({x, y, z}) * Mat4::rotation(Quat::euler({30, 40, 0}));
        // The same square with one unused vertex in the middle of the view: it is never passed over.
        Mesh anchored = square;
        anchored.vertices.push_back(place.inverse().transform_point({0, 0, 10}));
        const MeshDraw plain[] = {{&square, place}};
        const MeshDraw kept[] = {{&anchored, place}};
        auto got = a.build(camera_at_origin(), plain, head_on_light());
        auto want = b.build(camera_at_origin(), kept, head_on_light());
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
          for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(got[i].points[k].x, want[i].points[k].x);
            EXPECT_FLOAT_EQ(got[i].points[k].y, want[i].points[k].y);
          }
        left_out += got.empty() ? 1 : 0;
      }
  EXPECT_GT(left_out, 100) << "most places are out of view";
}

}  // namespace
}  // namespace engine::world
