/*
 * Draws the game's icons and registers them as sprites. build_icons runs it all: it builds each
 * skin's model and the barrel under a temporary Studio and renders them offscreen, computes the
 * podium and the white circle pixel by pixel, then hands over to build_prize_icons. The skin names
 * and the last size are kept between calls, and the ranking sprite is looked up to tell whether
 * the set is still registered.
 */
#include "src/assets/icons.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/sdl/object_icon.h"
#include "engine/ui/sprites.h"
#include "src/assets/barrel.h"
#include "src/assets/prize_icons.h"

namespace bongaro::assets {
namespace {

using engine::Color;
using engine::ui::SpriteImage;

// Models are built under a switched-off object so they never show in the scene, then removed.
class Studio {
 public:
  Studio() : root_(engine::Object::create("iconStudio")) { root_->set_active(false); }
  ~Studio() { engine::destroy(root_); }
  // Not copyable, since two copies would each destroy the same root.
  Studio(const Studio&) = delete;
  Studio& operator=(const Studio&) = delete;
  engine::Object* root() const { return root_; }

 private:
  engine::Object* root_;
};

// Signed distance to a rounded box centred on (cx, cy) with half sizes (hx, hy) and corner radius r.
float rounded_box(float x, float y, float cx, float cy, float hx, float hy, float r) {
  // qx and qy measure from an inner box that is smaller by r on each side. On the right edge at
  // mid height qx = r, so the result is r - r = 0; inside, it is negative.
  float qx = std::fabs(x - cx) - hx + r, qy = std::fabs(y - cy) - hy + r;
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

SpriteImage disc(int size) {
  SpriteImage img;
  img.width = img.height = size;
  img.rgba.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 255);
  const float c = static_cast<float>(size) / 2, r = c - 1;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - c, dy = static_cast<float>(y) + 0.5f - c;
      // Coverage falls from 1 to 0 across one pixel centred on the radius. At size 64 the radius
      // is 31, so the fade runs from 30.5 to 31.5. Colour stays white even where alpha is 0, so
      // filtering brings in no dark fringe.
      const float coverage = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
      img.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4 + 3] =
          static_cast<std::uint8_t>(std::lround(coverage * 255));
    }
  return img;
}

// A podium of three steps, gold in the middle, with a star over the winner.
SpriteImage podium(int size) {
  struct Step {
    float cx, top;
    Color color;
    Color shade;
  };
  // Fractions of the icon with y pointing down, so the smallest top is the tallest step. Centres
  // 0.30 apart and steps 0.29 wide leave a gap of 0.01.
  const Step steps[3] = {{0.20f, 0.50f, Color::rgb8(205, 212, 222), Color::rgb8(150, 160, 175)},
                         {0.50f, 0.34f, Color::rgb8(250, 196, 60), Color::rgb8(205, 140, 30)},
                         {0.80f, 0.62f, Color::rgb8(214, 140, 84), Color::rgb8(160, 95, 50)}};
  const float bottom = 0.92f, half_w = 0.145f, radius = 0.04f;
  SpriteImage img;
  img.width = img.height = size;
  img.rgba.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
  constexpr int kSub = 4;  // samples per side of a pixel, for smooth edges
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const float x = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / kSub) / static_cast<float>(size);
          const float y = (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / kSub) / static_cast<float>(size);
          Color c{0, 0, 0, 0};
          for (const Step& s : steps) {
            float half_h = (bottom - s.top) / 2;
            if (rounded_box(x, y, s.cx, s.top + half_h, half_w, half_h, radius) <= 0)
              c = x > s.cx + half_w * 0.55f ? s.shade : s.color;
          }
          // A five-pointed star above the middle step.
          const float dx = x - 0.5f, dy = y - 0.17f;
          const float angle = std::atan2(dx, -dy), dist = std::sqrt(dx * dx + dy * dy);
          const float cos_tip = std::cos(engine::kPi / 5);
          // Adding 10 pi, which is 25 whole sectors, makes the angle positive without shifting it
          // within its sector; fmod would otherwise keep a minus sign.
          const float spike = (std::cos(std::fmod(angle + 10 * engine::kPi, 2 * engine::kPi / 5) - engine::kPi / 5) - cos_tip) /
                              (1 - cos_tip);  // 1 at a point of the star, 0 between two
          // The radius goes from 0.05 to 0.13, and the cube keeps the points slender: a spike of
          // 0.5 adds just 0.01.
          const float star_r = 0.05f + 0.08f * spike * spike * spike;
          if (dist <= star_r) c = Color::rgb8(255, 232, 110);
          // Colours are summed weighted by alpha and divided by its sum below, so an edge pixel
          // keeps the shape's full colour and fades in alpha alone: 8 of 16 samples give alpha
          // 128.
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      std::uint8_t* o = &img.rgba[(static_cast<std::size_t>(py) * static_cast<std::size_t>(size) + static_cast<std::size_t>(px)) * 4];
      if (a > 0) {
        o[0] = static_cast<std::uint8_t>(std::lround(r / a * 255));
        o[1] = static_cast<std::uint8_t>(std::lround(g / a * 255));
        o[2] = static_cast<std::uint8_t>(std::lround(b / a * 255));
        o[3] = static_cast<std::uint8_t>(std::lround(a / (kSub * kSub) * 255));
      }
    }
  }
  return img;
}

}  // namespace

std::string skin_icon_name(int skin_id) {
  if (skin_id < 0 || skin_id >= kSkinCount) skin_id = 0;
  return "icon_skin" + std::to_string(skin_id);
}

// Ids are not range-checked, unlike skins: 12 gives a name that build_prize_icons does not
// register.
std::string sound_icon_name(int sound_id) { return "icon_sound" + std::to_string(sound_id); }
std::string prop_icon_name(int prop_id) { return "icon_prop" + std::to_string(prop_id); }

const std::array<std::string, kSkinCount>& build_icons(int size) {
  static std::array<std::string, kSkinCount> names;
  static int built_size = 0;
  // The sprites may have been dropped since (the table is the renderer's, not ours).
  const engine::ui::SpriteImage* drawn = engine::ui::find_sprite(kRankingIcon);
  // The ranking sprite stands for the whole set: if it is gone or has another size, everything is
  // drawn again. While it is there, a same-size call does not retry an icon that failed.
  if (built_size == size && drawn && drawn->width == size) return names;
  built_size = size;
  // Must outlive the renders below, as its destructor removes the models.
  Studio studio;
  // Slightly from above and to one side, so the face, chest and one shoulder read at a glance.
  const engine::Vec3 front = engine::Vec3{-0.25f, -0.2f, -1}.normalized();
  for (int id = 0; id < kSkinCount; ++id) {
    engine::Object* model = build_gorilla(id, studio.root());
    names[static_cast<std::size_t>(id)] = skin_icon_name(id);
    engine::sdl::IconView view;
    view.look_direction = engine::Quat::angle_axis(gorilla_look(id).icon_turn, {0, 1, 0}).rotate(front);
    if (engine::sdl::render_object_icon(model, size, names[static_cast<std::size_t>(id)], view).empty())
      engine::log::warn("icons: the icon of skin {} could not be drawn", id);
  }
  engine::sdl::IconView barrel_view;
  barrel_view.look_direction = engine::Vec3{0, -0.35f, -1}.normalized();
  if (engine::sdl::render_object_icon(build_barrel(studio.root()), size, kBarrelIcon, barrel_view).empty())
    engine::log::warn("icons: the barrel icon could not be drawn");
  engine::ui::set_sprite(kRankingIcon, podium(size));
  engine::ui::set_sprite(kCircleIcon, disc(64));
  build_prize_icons(size);
  return names;
}

}  // namespace bongaro::assets
