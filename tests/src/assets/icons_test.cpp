#include "src/assets/icons.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/sprites.h"

namespace bongaro::assets {
namespace {

struct Look {
  int opaque = 0;
  std::set<std::uint32_t> colours;
};

Look look_of(const engine::ui::SpriteImage& image) {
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
    const engine::ui::SpriteImage* icon = engine::ui::find_sprite(names[static_cast<std::size_t>(id)]);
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
    const engine::ui::SpriteImage* icon = engine::ui::find_sprite(name);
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
      const engine::ui::SpriteImage* icon = engine::ui::find_sprite(name);
      ASSERT_NE(icon, nullptr) << name << " at " << size;
      EXPECT_EQ(icon->width, size) << name;
      EXPECT_EQ(icon->height, size) << name;
    }
  }
}

// A colour as the eye tells colours apart (CIE L*a*b*, D65), from 8-bit sRGB.
std::array<double, 3> lab(int r8, int g8, int b8) {
  auto linear = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double r = linear(r8), g = linear(g8), b = linear(b8);
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.9505), y = f(0.2126 * r + 0.7152 * g + 0.0722 * b),
               z = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.089);
  return {116 * y - 16, 500 * (x - y), 200 * (y - z)};
}

// The share of the pixels covered in either of two icons whose colours, as the grid shows them (on
// white), differ plainly: by more than 20 in L*a*b* (charcoal fur and a near-black one differ by
// about 12, charcoal and brown by about 30).
double plain_difference(const engine::ui::SpriteImage& a, const engine::ui::SpriteImage& b) {
  int covered = 0, differing = 0;
  auto on_white = [](const engine::ui::SpriteImage& img, std::size_t i) {
    const int alpha = img.rgba[i + 3];
    auto channel = [&](std::size_t c) { return (img.rgba[i + c] * alpha + 255 * (255 - alpha)) / 255; };
    return lab(channel(0), channel(1), channel(2));
  };
  for (std::size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4) {
    if (a.rgba[i + 3] < 128 && b.rgba[i + 3] < 128) continue;
    ++covered;
    const auto la = on_white(a, i), lb = on_white(b, i);
    const double d = std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
    if (d > 20) ++differing;
  }
  return covered ? static_cast<double>(differing) / covered : 0;
}

// In the skin grid every icon tells its skin apart from every other at a glance: a part of what two
// icons cover differs plainly, not just by a shade of fur (the charcoal and the silverback seen from
// the front had none; charcoal and brown have about a twentieth).
TEST(Icons, EveryTwoSkinsIconsDifferPlainly) {
  engine::Engine engine;
  const auto& names = build_icons(96);
  for (int a = 0; a < kSkinCount; ++a)
    for (int b = a + 1; b < kSkinCount; ++b) {
      const auto* ia = engine::ui::find_sprite(names[static_cast<std::size_t>(a)]);
      const auto* ib = engine::ui::find_sprite(names[static_cast<std::size_t>(b)]);
      ASSERT_TRUE(ia && ib);
      const double d = plain_difference(*ia, *ib);
      EXPECT_GT(d, 0.05) << "skins " << a << " and " << b;
    }
}

}  // namespace
}  // namespace bongaro::assets
