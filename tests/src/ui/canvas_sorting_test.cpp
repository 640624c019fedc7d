#include "src/ui/canvas_sorting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/world/camera.h"
#include "tests/src/ui/ui_fixture.h"

namespace bongaro::testing {
namespace {

std::vector<std::string> order(const engine::Object* parent) {
  std::vector<std::string> names;
  for (const engine::Object* c : parent->children()) names.push_back(c->name());
  return names;
}

TEST_F(UiHelpers, NearerLabelsComeLaterSoTheyAreDrawnOverFartherOnes) {
  engine::Object* cam = engine::Object::create("Main Camera");
  cam->add<engine::world::Camera>();
  engine::Object* labels = engine::Object::create("labels");
  const std::pair<const char*, float> at[] = {{"near", 2}, {"far", 9}, {"middle", 5}};
  for (const auto& [name, z] : at) engine::Object::create(name, labels)->transform().local_position = {0, 0, z};
  labels->add<CanvasSorting>();
  run(0.01f);
  EXPECT_EQ(order(labels), std::vector<std::string>({"far", "middle", "near"}));

  engine::Object* late = engine::Object::create("late", labels);  // after start: not collected
  late->transform().local_position = {0, 0, 100};
  run(0.01f);
  EXPECT_EQ(order(labels), std::vector<std::string>({"far", "middle", "near", "late"}));

  // The camera walks past them: the order follows every frame.
  cam->transform().local_position = {0, 0, 11};
  run(0.01f);
  EXPECT_EQ(order(labels), std::vector<std::string>({"near", "middle", "far", "late"}));

  // A label that goes is left out from then on (it is deleted, not read again).
  engine::destroy(labels->child(1));
  run(0.01f);
  run(0.01f);
  cam->transform().local_position = {0, 0, -1};
  run(0.01f);
  EXPECT_EQ(order(labels), std::vector<std::string>({"far", "near", "late"}));
}

}  // namespace
}  // namespace bongaro::testing
