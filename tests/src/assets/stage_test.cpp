/*
 * Builds the stage inside a live engine and checks its object tree by path, the numbers of
 * lanterns and banners, the extents of the floor and the validity of each mesh below the stage.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/world/mesh_renderer.h"
#include "src/assets/stage.h"

namespace bongaro::assets {
namespace {

using engine::Object;
using engine::world::MeshRenderer;

TEST(Stage, HasItsPartsWithTheFloorTopAtGroundLevel) {
  engine::Engine engine;
  Object* stage = build_stage(nullptr);
  EXPECT_EQ(stage->name(), "stage");
  for (const char* part : {"floor", "backdrop", "lanterns", "banners", "taiko", "lanterns/lantern0", "banners/banner3"})
    EXPECT_NE(stage->find(part), nullptr) << part;
  EXPECT_EQ(stage->find("lanterns")->child_count(), 7u);
  EXPECT_EQ(stage->find("banners")->child_count(), 4u);

  // These bounds are those of the mesh itself, so the transform of the floor object plays no part
  // in the numbers below.
  auto floor = stage->find("floor")->get<MeshRenderer>()->mesh->bounds();
  EXPECT_NEAR(floor.max.y, 0.0f, 1e-5f);
  // Room for the troop around the origin.
  EXPECT_LT(floor.min.x, -4);
  EXPECT_GT(floor.max.x, 4);
  EXPECT_LT(floor.min.z, -3);
  for (MeshRenderer* r : stage->get_all_in_children<MeshRenderer>()) EXPECT_EQ(r->mesh->validate(), "") << r->mesh->name;
}

}  // namespace
}  // namespace bongaro::assets
