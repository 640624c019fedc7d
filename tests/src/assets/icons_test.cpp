#include "src/assets/icons.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/sdl/sprites.h"

namespace bongaro::assets {
namespace {

struct Look {
  int opaque = 0;
  std::set<std::uint32_t> colours;
};

Look look_of(const engine::sdl::SpriteImage& image) {
  Look l;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    if (image.rgba[i + 3] < 250) continue;
    ++l.opaque;
    l.colours.insert(static_cast<std::uint32_t>(image.rgba[i] << 16 | image.rgba[i + 1] << 8 | image.rgba[i + 2]));
  }
  return l;
}

TEST(Icons, EverySkinHasItsOwnIconDrawnFromItsModel) {
  engine::Engine engine;
  const auto& names = build_icons(96);
  std::set<std::vector<std::uint8_t>> distinct;
  for (int id = 0; id < kSkinCount; ++id) {
    ASSERT_EQ(names[static_cast<std::size_t>(id)], skin_icon_name(id));
    const engine::sdl::SpriteImage* icon = engine::sdl::find_sprite(names[static_cast<std::size_t>(id)]);
    ASSERT_NE(icon, nullptr) << "skin " << id;
    EXPECT_EQ(icon->width, 96);
    Look l = look_of(*icon);
    EXPECT_GT(l.opaque, 96 * 96 / 5) << "skin " << id << " fills its icon";
    EXPECT_GT(l.colours.size(), 8u) << "shaded fur, face and eyes";
    EXPECT_EQ(icon->rgba[3], 0) << "transparent corner";
    distinct.insert(icon->rgba);
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kSkinCount)) << "no two skins look the same";
  EXPECT_EQ(skin_icon_name(12), skin_icon_name(0));

  for (const char* name : {kBarrelIcon, kRankingIcon}) {
    const engine::sdl::SpriteImage* icon = engine::sdl::find_sprite(name);
    ASSERT_NE(icon, nullptr) << name;
    EXPECT_GT(look_of(*icon).opaque, 96 * 96 / 6) << name;
  }
  // The models they were drawn from are gone with the frame.
  engine.step(0.016f);
  EXPECT_EQ(engine::find("iconStudio"), nullptr);
}

TEST(Icons, EachCallDrawsAtTheSizeItAsksFor) {
  engine::Engine engine;
  for (int size : {40, 72, 40}) {
    const auto& names = build_icons(size);
    std::vector<std::string> all(names.begin(), names.end());
    for (const char* name : {kBarrelIcon, kRankingIcon, kTicketIcon, kPointsIcon}) all.emplace_back(name);
    all.push_back(sound_icon_name(0));
    all.push_back(prop_icon_name(0));
    for (const std::string& name : all) {
      const engine::sdl::SpriteImage* icon = engine::sdl::find_sprite(name);
      ASSERT_NE(icon, nullptr) << name << " at " << size;
      EXPECT_EQ(icon->width, size) << name;
      EXPECT_EQ(icon->height, size) << name;
    }
  }
}

}  // namespace
}  // namespace bongaro::assets
