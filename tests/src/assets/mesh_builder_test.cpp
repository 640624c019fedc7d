/*
 * Builds shapes with MeshBuilder and checks the finished meshes by their geometry: triangle count,
 * winding, position, colour and layer. The winding check needs a point inside a closed convex
 * shape, so callers pass the centre where the shape should have ended up, which tests the
 * placement as well. Triangles are expected in the order their shapes were added, and the paint
 * test tells its two shapes apart by index.
 */
#include <gtest/gtest.h>

#include "src/assets/mesh_builder.h"

namespace bongaro::assets {
namespace {

using engine::world::Mesh;

// Every triangle of a closed convex shape must face away from its centre, or the renderer, which
// drops back faces, would show holes.
void expect_faces_outward(const Mesh& m, Vec3 centre) {
  ASSERT_EQ(m.validate(), "");
  ASSERT_FALSE(m.triangles.empty());
  for (std::size_t t = 0; t < m.triangles.size(); ++t) {
    const auto& tri = m.triangles[t];
    Vec3 a = m.vertices[tri[0]], b = m.vertices[tri[1]], c = m.vertices[tri[2]];
    // The vertex order decides the direction of this normal. The comparison below is strict, so a
    // triangle squashed to zero area fails as well.
    Vec3 n = engine::cross(b - a, c - a);
    EXPECT_GT(engine::dot(n, (a + b + c) / 3 - centre), 0) << "triangle " << t << " faces inward";
  }
}

TEST(MeshBuilder, ClosedShapesFaceOutwardWherePlaced) {
  struct Case {
    const char* what;
    std::function<void(MeshBuilder&)> add;
    Vec3 centre;
    std::size_t triangles;
  };
  // The tilt turns a shape about its own anchor. The box and the ellipsoid are anchored at their
  // centre and keep it, but the cylinder stands on its base, so its centre is the point half its
  // height up, rotated.
  const Quat tilt = Quat::euler({20, 35, -10});
  const Case cases[] = {
      {"box", [&](MeshBuilder& b) { b.box({1, 2, 3}, {0.5f, 1, 2}, Color::white(), tilt); }, {1, 2, 3}, 12},
      {"ellipsoid", [&](MeshBuilder& b) { b.ellipsoid({0, 1, 0}, {0.4f, 0.6f, 0.3f}, 8, 6, Color::white(), tilt); },
       {0, 1, 0}, 2 * 8 * 5},
      {"cylinder", [&](MeshBuilder& b) { b.cylinder({0, 0, 0}, 0.3f, 0.2f, 1.0f, 6, Color::white(), true, true, tilt); },
       tilt.rotate({0, 0.5f, 0}), 6 * 2 + 6 + 6},
      {"cone", [&](MeshBuilder& b) { b.cylinder({2, 0, 0}, 0.3f, 0.0f, 0.5f, 5, Color::white()); }, {2, 0.15f, 0},
       5 * 1 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshBuilder b(c.what);
    c.add(b);
    auto mesh = b.build();
    EXPECT_EQ(mesh->triangle_count(), c.triangles);
    EXPECT_EQ(mesh->name, c.what);
    expect_faces_outward(*mesh, c.centre);
  }
}

TEST(MeshBuilder, PlacementMovesShapesAndKeepsThemFacingOut) {
  MeshBuilder b;
  // A mirroring placement must not turn the faces inside out.
  b.set_placement(Mat4::translation({0, 3, 0}) * Mat4::scaling({-1, 1, 1}));
  b.ellipsoid({0.5f, 0, 0}, {0.2f, 0.2f, 0.2f}, 6, 4, Color::white());
  auto mesh = b.build();
  EXPECT_NEAR(mesh->bounds().center().x, -0.5f, 1e-4f);
  EXPECT_NEAR(mesh->bounds().center().y, 3.0f, 1e-4f);
  expect_faces_outward(*mesh, {-0.5f, 3, 0});
}

TEST(MeshBuilder, PaintColoursFacesByDirectionAndLayersAreRecorded) {
  MeshBuilder b;
  b.ellipsoid({0, 0, 0}, {1, 1, 1}, 8, 4, [](Vec3 d) { return d.z > 0.5f ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1}; });
  b.set_layer(2);
  b.disc({0, 0, 1.01f}, 0.1f, 6, Color::white(), true, Quat::euler({90, 0, 0}));
  auto mesh = b.build();
  ASSERT_EQ(mesh->validate(), "");
  for (std::size_t t = 0; t < mesh->triangle_count(); ++t) {
    const auto& tri = mesh->triangles[t];
    Vec3 mid = (mesh->vertices[tri[0]] + mesh->vertices[tri[1]] + mesh->vertices[tri[2]]) / 3;
    // The ellipsoid has 8 segments and 4 rings, and its pole rings need one triangle per segment
    // instead of two: 2 * 8 * 3 = 48. Indices from 48 on belong to the disc.
    bool on_disc = t >= 2 * 8 * 3;
    EXPECT_EQ(mesh->triangle_layers[t], on_disc ? 2 : 0);
    // The paint switches at z = 0.5. Faces with a middle between 0.2 and 0.75 are left out,
    // because their colour depends on where exactly the paint function is sampled.
    if (!on_disc && mid.normalized().z > 0.75f) {
      EXPECT_EQ(mesh->triangle_color(t), (Color{1, 0, 0, 1}));
    }
    if (!on_disc && mid.normalized().z < 0.2f) {
      EXPECT_EQ(mesh->triangle_color(t), (Color{0, 0, 1, 1}));
    }
  }
  // The disc was turned to face +z, towards its outside.
  const auto& last = mesh->triangles.back();
  Vec3 n = engine::cross(mesh->vertices[last[1]] - mesh->vertices[last[0]], mesh->vertices[last[2]] - mesh->vertices[last[0]]);
  EXPECT_GT(n.z, 0);
}

}  // namespace
}  // namespace bongaro::assets
