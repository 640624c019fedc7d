/*
 * Clones object trees and compares each copy with its template. The first test follows references
 * held by a component, the second the callbacks a copy receives, and the last a component that
 * cannot be copied. A copy keeps its template's active flag, so a hidden template gives a hidden
 * copy whose awake waits until it is switched on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/scene_graph.h"
#include "recorder.h"

namespace engine {
namespace {

using testing::Journal;

class Icon : public ComponentOf<Icon> {
 public:
  int sprite = 0;
};

// A row template's script: references into its own subtree and one outside.
class Row : public ComponentOf<Row> {
 public:
  Object* label = nullptr;    // inside the template
  Icon* icon = nullptr;       // inside the template
  Object* board = nullptr;    // outside: must stay
  WeakRef<Object> lock;       // inside, held weakly
  Object* seen_in_awake = nullptr;
  int score = 0;
  // Runs on the copy, whose fields still hold the template's pointers. The map returns the
  // counterpart of anything inside the cloned tree and gives back outside pointers such as board
  // unchanged. A reference left out here would go on pointing into the template.
  void remap(const CloneMap& map) override {
    label = map.map(label);
    icon = map.map(icon);
    board = map.map(board);
    lock = map.map(lock);
  }
  // Keeps what label was at this moment, which shows whether remap came first.
  void awake() override { seen_in_awake = label; }
};

TEST(Instantiate, DeepCopiesTheSubtreeAndRemapsReferencesBeforeAwake) {
  Engine engine;
  Object* board = Object::create("board");
  Object* tmpl = Object::create("buttonUnit", board);
  tmpl->transform().local_position = {1, 2, 3};
  Object* box = Object::create("Box", tmpl);
  Object* icon_obj = Object::create("Icon", box);
  Object* lock = Object::create("Lock", tmpl);
  lock->set_active(false);
  Row& row = tmpl->add<Row>();
  row.label = box;
  row.icon = &icon_obj->add<Icon>();
  row.icon->sprite = 7;
  row.board = board;
  row.lock = lock;
  row.score = 42;
  tmpl->set_active(false);  // templates are kept hidden

  Object* copy = instantiate(*tmpl, board);
  EXPECT_EQ(copy->parent(), board);
  // The template is child 0 of board, so the copy is appended as child 1.
  EXPECT_EQ(copy->sibling_index(), 1);
  EXPECT_EQ(copy->name(), "buttonUnit");
  EXPECT_FALSE(copy->active_self());
  EXPECT_EQ(copy->transform().local_position, (Vec3{1, 2, 3}));
  // Awake runs on the copy here, not inside instantiate, because the copy was inactive until now.
  copy->set_active(true);

  Row* r = copy->get<Row>();
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r, &row);
  EXPECT_EQ(r->score, 42);
  EXPECT_EQ(r->label, copy->find("Box"));
  EXPECT_EQ(r->seen_in_awake, copy->find("Box"));  // remapped before awake
  EXPECT_EQ(r->icon, copy->find("Box/Icon")->get<Icon>());
  EXPECT_EQ(r->icon->sprite, 7);
  EXPECT_EQ(r->board, board);
  EXPECT_EQ(r->lock.get(), copy->find("Lock"));
  EXPECT_FALSE(copy->find("Lock")->active_self());
  EXPECT_EQ(r->object(), copy);
  // The template is untouched.
  EXPECT_EQ(row.label, box);
  // The template's awake ran inside add, before label was set. Null therefore also shows that
  // cloning did not wake the template again.
  EXPECT_EQ(row.seen_in_awake, nullptr);
  EXPECT_EQ(tmpl->child_count(), 2u);
}

TEST(Instantiate, CopyRunsLifecycleOnceAttachedAndActive) {
  Journal j;
  Engine engine;
  Object* tmpl = Object::create("pad");
  tmpl->add<testing::Recorder>(&j, "pad");
  Object::create("note", tmpl)->add<testing::Recorder>(&j, "note");
  // Drops the template's own awake and enable, leaving only what the copies record.
  j.clear();
  instantiate(*tmpl, nullptr);
  EXPECT_EQ(j, (Journal{"pad.awake", "pad.enable", "note.awake", "note.enable"}));
}

// The deleted copy constructor still compiles as a component; the refusal comes at run time, when
// instantiate throws.
class Unclonable : public ComponentOf<Unclonable> {
 public:
  Unclonable() = default;
  Unclonable(const Unclonable&) = delete;
  std::unique_ptr<int> owned;
};

TEST(Instantiate, AComponentThatCannotBeCopiedFailsCleanly) {
  Engine engine;
  Object* tmpl = Object::create("t");
  Object::create("ok", tmpl)->add<Icon>();
  Object::create("bad", tmpl)->add<Unclonable>();
  const std::size_t roots = detail::scene_graph().roots.size();
  EXPECT_THROW(instantiate(*tmpl, nullptr), std::logic_error);
  // The same number of roots as before means that no half-built copy stays in the scene.
  EXPECT_EQ(detail::scene_graph().roots.size(), roots);
  EXPECT_EQ(tmpl->child_count(), 2u);
}

}  // namespace
}  // namespace engine
