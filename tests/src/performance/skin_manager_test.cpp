/*
 * Drives SkinManager on three gorilla models built by hand, then once in the started game.
 * UpdateObj takes the body to replace or null, a skin id and a position, and hands back a new
 * object made from the template with that id. The old body is only marked for destruction, so a
 * test that needs it gone steps the engine first.
 */
#include "src/performance/skin_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/world/animator.h"
#include "src/assets/gorilla.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro {
namespace {

// Three skin models under a switched-off holder, as the scene keeps them.
class SkinModels : public ::testing::Test {
 protected:
  void SetUp() override {
    world = engine::Object::create("world");
    engine::Object* holder = engine::Object::create("skinObjs", world);
    holder->set_active(false);
    // Pushed in id order, because UpdateObj and the tests use the skin id as the index into
    // skinObjs.
    for (int id = 0; id < 3; ++id) skins.skinObjs.push_back(assets::build_gorilla(id, holder));
    skins.modelParent = world;
  }

  engine::Engine engine;
  engine::Object* world = nullptr;
  // Members are initialised in declaration order: the engine comes first, and owner must exist
  // before skins can bind to the component added to it.
  engine::Object* owner = engine::Object::create("manager");
  SkinManager& skins = owner->add<SkinManager>();
};

TEST_F(SkinModels, WithoutABodyOnlyCreatesTheModel) {
  const std::size_t before = world->child_count();
  engine::Object* made = skins.UpdateObj(nullptr, 2, {1, 0, 2});
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, skins.skinObjs[2]);
  EXPECT_EQ(made->name(), skins.skinObjs[2]->name());
  EXPECT_EQ(made->parent(), world);
  EXPECT_TRUE(made->active_in_hierarchy());
  EXPECT_EQ(made->transform().position(), (engine::Vec3{1, 0, 2}));
  EXPECT_NE(made->get<engine::world::Animator>(), nullptr) << "the caller takes the new lead animator from it";
  EXPECT_EQ(world->child_count(), before + 1);
  EXPECT_FALSE(skins.skinObjs[2]->active_in_hierarchy()) << "the template stays out of the scene";
}

// The stage sits at y 1, which tells world from local placement: {0, 1, 3} must come out at world
// y 1, while a local reading would give 2.
TEST_F(SkinModels, ReplacesTheBodyInItsPlace) {
  engine::Object* stage = engine::Object::create("stage", world);
  stage->transform().local_position = {0, 1, 0};
  engine::Object* body = skins.UpdateObj(nullptr, 0, {0, 0, 0});
  body->set_parent(stage);
  body->transform().set_rotation(engine::Quat::euler({0, 180, 0}));
  // Weak, because the raw body pointer must not be read once the step below has carried out the
  // destruction.
  engine::WeakRef<engine::Object> old(body);

  engine::Object* made = skins.UpdateObj(body, 1, {0, 1, 3});
  EXPECT_EQ(made->parent(), stage);
  EXPECT_EQ(made->name(), skins.skinObjs[1]->name());
  EXPECT_NEAR(made->transform().position().z, 3, 1e-5f);
  EXPECT_NEAR(made->transform().position().y, 1, 1e-5f);
  EXPECT_NEAR(made->transform().forward().z, -1, 1e-5f) << "it faces the way the body faced";
  EXPECT_TRUE(body->destroy_pending());
  engine.step(0.016f);
  EXPECT_FALSE(old.get());
  EXPECT_EQ(stage->child_count(), 1u);
}

// The valid ids are 0 to 2, so -1 and 3 test just outside both ends. A manager with no models has
// no default either and returns null.
TEST_F(SkinModels, AnUnknownSkinFallsBackToTheDefault) {
  engine::log::Capture log;
  for (int id : {-1, 3, 99}) {
    engine::Object* made = skins.UpdateObj(nullptr, id, {});
    ASSERT_NE(made, nullptr) << id;
    EXPECT_EQ(made->name(), skins.skinObjs[0]->name()) << id;
  }
  EXPECT_TRUE(log.contains("スキン 99 のモデルがありません"));
  EXPECT_EQ(skins.Sprite(5), "") << "no icons set";

  SkinManager& empty = engine::Object::create("other")->add<SkinManager>();
  engine::Object* body = engine::Object::create("body");
  EXPECT_EQ(empty.UpdateObj(body, 0, {}), nullptr);
  EXPECT_FALSE(body->destroy_pending()) << "with nothing to put in its place the body stays";
}

TEST_F(SkinModels, TheInstanceIsReachableFromTheMomentItIsAdded) {
  EXPECT_EQ(SkinManager::main(), &skins);
  engine::destroy(owner);
  engine.step(0.016f);
  EXPECT_EQ(SkinManager::main(), nullptr);
}

TEST(SkinModelsInTheGame, EverySkinHasAModelAndAnIcon) {
  testing::GameHarness game;
  ASSERT_TRUE(game.start());
  SkinManager* skins = SkinManager::main();
  ASSERT_NE(skins, nullptr);
  EXPECT_EQ(skins->object(), testing::title().object());
  ASSERT_EQ(skins->skinObjs.size(), 10u);
  ASSERT_EQ(skins->skinSprites.size(), 10u);
  for (int id = 0; id < 10; ++id) {
    const auto* model = skins->skinObjs[static_cast<std::size_t>(id)];
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name(), "gorilla_" + std::string(assets::gorilla_look(id).name));
    EXPECT_FALSE(model->active_in_hierarchy());
    EXPECT_EQ(skins->Sprite(id), "icon_skin" + std::to_string(id));
  }
  // Id 10 is the first past the end. With icons set it falls back to that of skin 0, whereas the
  // empty list above gave an empty name.
  EXPECT_EQ(skins->Sprite(10), "icon_skin0");
}

}  // namespace
}  // namespace bongaro
