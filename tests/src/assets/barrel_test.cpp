/*
 * Builds the whole barrel and its broken pieces on a bare engine and checks their size, flight and
 * removal. The pieces are moved by stepping the engine, and their throw draws on the shared random
 * generator. A seed must therefore be set before they are built if a run is to be repeatable.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/weak_ref.h"
#include "engine/world/mesh_renderer.h"
#include "src/assets/barrel.h"
#include "src/assets/barrel_shards.h"

namespace bongaro::assets {
namespace {

using engine::Object;
using engine::Vec3;
using engine::world::MeshRenderer;

TEST(Barrel, StandsOnItsCentreWithTheStatedSize) {
  engine::Engine engine;
  Object* barrel = build_barrel(nullptr);
  EXPECT_EQ(barrel->name(), "taru");
  auto* r = barrel->get<MeshRenderer>();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->mesh->validate(), "");
  auto b = r->mesh->bounds();
  EXPECT_NEAR(b.min.y, -kBarrelHeight / 2, 1e-3f);
  EXPECT_NEAR(b.max.y, kBarrelHeight / 2, 0.01f);
  // The looser tolerance leaves room for a round side built from flat faces, whose width can
  // differ a little from twice the radius.
  EXPECT_NEAR(b.size().x, 2 * kBarrelRadius, 0.05f);
}

TEST(BarrelPieces, FlyApartSettleOnTheFloorAndGo) {
  engine::Engine engine;
  engine::random().seed(5);
  Object* pieces = build_barrel_pieces(nullptr);
  EXPECT_EQ(pieces->name(), "taruBreak");
  ASSERT_GE(pieces->child_count(), 10u);
  // Laid out as the whole barrel before the copy starts.
  for (Object* p : pieces->children()) {
    ASSERT_NE(p->get<MeshRenderer>(), nullptr);
    EXPECT_LE(p->transform().local_position.length(), kBarrelHeight / 2 + 0.1f);
  }
  // Lifts the centre by half the height, so the barrel starts standing a millimetre above y = 0.
  pieces->transform().local_position = {0, kBarrelHeight / 2 + 0.001f, 0};
  auto* shards = pieces->get<BarrelShards>();
  ASSERT_NE(shards, nullptr);
  std::vector<Vec3> start;
  for (Object* p : pieces->children()) start.push_back(p->transform().position());

  // The pieces delete themselves at the end, after which the raw pointer must not be used.
  engine::WeakRef<Object> alive(pieces);
  engine.run_for(0.3f, 0.02f);
  float spread_start = 0, spread_now = 0;
  for (std::size_t i = 0; i < start.size(); ++i) {
    // Offsets are taken from the parent and flattened to x and z, so falling does not count as
    // spreading.
    Vec3 s = start[i] - pieces->transform().position(), n = pieces->child(i)->transform().position() - pieces->transform().position();
    spread_start += Vec3{s.x, 0, s.z}.length();
    spread_now += Vec3{n.x, 0, n.z}.length();
  }
  // The sum must grow by 0.2 per piece on average: with 10 pieces, by more than 2.
  EXPECT_GT(spread_now, spread_start + 0.2f * static_cast<float>(start.size()));  // thrown outward

  engine.run_for(2.5f, 0.02f);
  EXPECT_TRUE(shards->settled());
  for (Object* p : pieces->children()) EXPECT_NEAR(p->transform().position().y, shards->floor_height, 1e-4f);
  engine.run_for(shards->lifetime, 0.02f);
  EXPECT_FALSE(alive);  // removed after its lifetime
}

TEST(BarrelPieces, SameSeedThrowsThePiecesTheSameWay) {
  // Positions are copied out as values because the objects go away with the run's own engine.
  auto run = [](std::uint64_t seed) {
    engine::Engine engine;
    engine::random().seed(seed);
    Object* pieces = build_barrel_pieces(nullptr);
    engine.run_for(0.5f, 0.02f);
    std::vector<Vec3> out;
    for (Object* p : pieces->children()) out.push_back(p->transform().position());
    return out;
  };
  auto a = run(9), b = run(9), c = run(10);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace bongaro::assets
