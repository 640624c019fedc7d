/*
 * Builds a small object tree and checks how it answers name lookups, reparenting, sibling moves,
 * component searches and world placement. The fixture's Engine exists before SetUp creates the
 * objects, so each of its tests gets a fresh tree: canvas holds the inactive resultRewardDialog at
 * index 0 and an active "close" at index 1, and the dialog holds a "close" of its own. The
 * inactive branch and the repeated name let the tests tell active-only searches from full ones.
 * The last test uses a lone object to check that Euler angles survive a trip through the
 * transform.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "recorder.h"

namespace engine {
namespace {

class Tag : public ComponentOf<Tag> {
 public:
  explicit Tag(int v = 0) : value(v) {}
  int value;
};

class ObjectTree : public ::testing::Test {
 protected:
  void SetUp() override {
    canvas = Object::create("canvas");
    dialog = Object::create("resultRewardDialog", canvas);
    close = Object::create("close", dialog);
    Object::create("close", canvas);  // same name elsewhere
    dialog->set_active(false);
  }
  Engine engine;
  Object* canvas = nullptr;
  Object* dialog = nullptr;
  Object* close = nullptr;
};

TEST_F(ObjectTree, RelativeFindWalksNamesAndSeesInactiveObjects) {
  EXPECT_EQ(canvas->find("resultRewardDialog/close"), close);
  EXPECT_EQ(canvas->find("resultRewardDialog"), dialog);
  EXPECT_EQ(canvas->find("resultRewardDialog/missing"), nullptr);
  // An empty segment matches nothing: a doubled slash, an empty path and a trailing slash all give
  // null instead of being skipped.
  EXPECT_EQ(canvas->find("resultRewardDialog//close"), nullptr);
  EXPECT_EQ(canvas->find(""), nullptr);
  EXPECT_EQ(canvas->find("resultRewardDialog/close/"), nullptr);
}

TEST_F(ObjectTree, GlobalFindSeesOnlyActiveObjects) {
  EXPECT_EQ(find("canvas/resultRewardDialog/close"), nullptr);  // inactive
  // The dialog's own "close" is hidden by its inactive parent, so the bare name resolves to
  // canvas's direct child.
  EXPECT_EQ(find("close"), canvas->child(1));                 // the active one
  dialog->set_active(true);
  EXPECT_EQ(find("/canvas/resultRewardDialog/close"), close);
  EXPECT_EQ(find("resultRewardDialog"), dialog);
  EXPECT_EQ(find("nothing"), nullptr);
}

TEST_F(ObjectTree, ParentingUnderItselfOrADescendantIsRefused) {
  log::Capture capture;
  // Either call would close a loop in the parent chain, so canvas must stay a top-level object.
  canvas->set_parent(close);
  canvas->set_parent(canvas);
  EXPECT_EQ(canvas->parent(), nullptr);
  EXPECT_TRUE(capture.contains("set_parent refused"));
}

TEST_F(ObjectTree, SiblingOrderCanBeChanged) {
  // The order starts as dialog, other; it becomes other, dialog and then goes back.
  Object* other = canvas->child(1);
  dialog->set_as_last_sibling();
  EXPECT_EQ(canvas->child(1), dialog);
  EXPECT_EQ(other->sibling_index(), 0);
  dialog->set_as_first_sibling();
  EXPECT_EQ(dialog->sibling_index(), 0);
  // An index past the end is clamped: with two children, 99 becomes 1.
  other->set_sibling_index(99);
  EXPECT_EQ(other->sibling_index(), 1);
  close->set_parent(canvas);
  EXPECT_EQ(canvas->child(2), close);
  EXPECT_EQ(dialog->child_count(), 0u);
}

TEST_F(ObjectTree, ComponentLookups) {
  canvas->add<Tag>(1);
  close->add<Tag>(2);
  canvas->child(1)->add<Tag>(3);
  EXPECT_EQ(canvas->get<Tag>()->value, 1);
  // The upward search begins at the object itself, so close finds its own 2, while dialog has no
  // Tag and gets canvas's 1.
  EXPECT_EQ(close->get_in_parent<Tag>()->value, 2);
  EXPECT_EQ(dialog->get_in_parent<Tag>()->value, 1);
  EXPECT_EQ(dialog->get_in_children<Tag>(), nullptr);  // inactive
  EXPECT_EQ(dialog->get_in_children<Tag>(true)->value, 2);
  std::vector<int> active, all;
  for (Tag* t : canvas->get_all_in_children<Tag>()) active.push_back(t->value);
  for (Tag* t : canvas->get_all_in_children<Tag>(true)) all.push_back(t->value);
  // Results come parent first, then branch by branch: canvas 1, the dialog's close 2, the other
  // close 3.
  EXPECT_EQ(active, (std::vector<int>{1, 3}));
  EXPECT_EQ(all, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(close->get<testing::Recorder>(), nullptr);
}

TEST_F(ObjectTree, WorldTransformsFollowTheParentChain) {
  canvas->transform().local_position = {10, 0, 0};
  canvas->transform().local_scale = {2, 2, 2};
  canvas->transform().set_local_euler_angles({0, 90, 0});
  dialog->transform().local_position = {1, 0, 0};
  // 90 degrees about y turns +x into -z (left-handed, y up).
  Vec3 p = dialog->transform().position();
  // Scale applies first, then rotation, then the parent's position: (1,0,0) doubles to (2,0,0),
  // turns to (0,0,-2) and ends at (10,0,-2).
  EXPECT_NEAR(p.x, 10, 1e-5);
  EXPECT_NEAR(p.z, -2, 1e-5);
  dialog->transform().set_position({0, 5, 0});
  Vec3 back = dialog->transform().position();
  EXPECT_NEAR(back.x, 0, 1e-4);
  EXPECT_NEAR(back.y, 5, 1e-4);
  EXPECT_NEAR(back.z, 0, 1e-4);
  // Reparent keeping the world placement.
  Vec3 before = close->transform().position();
  close->set_parent(nullptr, true);
  Vec3 after = close->transform().position();
  EXPECT_NEAR(distance(before, after), 0, 1e-4);
  // The doubled size inherited from canvas has to move into the local scale once there is no
  // parent to supply it.
  EXPECT_NEAR(close->transform().local_scale.x, 2, 1e-5);
}

TEST(Transform, EulerAnglesRoundTrip) {
  Engine engine;
  Object* o = Object::create("o");
  // At 89 and 270 degrees about x the angles are near or at a pole, where different triples
  // describe one rotation, so the loop compares rotated axes, not the angles.
  const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 5, 270}, {45, 180, 90}, {89, 10, 0}, {270, 0, 0}};
  for (Vec3 e : cases) {
    o->transform().set_local_euler_angles(e);
    Vec3 got = o->transform().local_euler_angles();
    Quat a = Quat::euler(e), b = Quat::euler(got);
    // Same rotation (angles may differ by equivalent sets).
    for (Vec3 v : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) EXPECT_NEAR(distance(a.rotate(v), b.rotate(v)), 0, 1e-4);
    EXPECT_GE(got.x, 0);
    EXPECT_LT(got.y, 360);
  }
  o->transform().set_local_euler_angles({0, 0, -10});
  EXPECT_NEAR(o->transform().local_euler_angles().z, 350, 1e-3);
}

}  // namespace
}  // namespace engine
