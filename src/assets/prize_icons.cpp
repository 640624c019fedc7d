/*
 * Draws the barrel prizes' pictures from plain geometry, with no image files. Each icon function
 * fills a list of shapes in the unit square from back to front, and paint samples that list into
 * an RGBA image of the requested size; the ticket then has its notches cut out of the finished
 * pixels. build_prize_icons draws the whole set and registers it under the names that icons.h
 * defines. Nothing is cached here, so each call draws everything again.
 */
#include "src/assets/prize_icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "src/assets/icons.h"

namespace bongaro::assets {
namespace {

using engine::Color;
using engine::ui::SpriteImage;

// A shape in the unit square (x right, y down): a signed distance (negative inside) and the box
// outside which it is never drawn.
struct Shape {
  // paint looks at the sign alone, so a shape need not give exact distances. The functions below
  // capture by value, because the shape outlives the call that makes it.
  std::function<float(float, float)> distance;
  // Must enclose the whole shape, or paint cuts it off. The test is cheap and spares a call to
  // distance for most samples of a small shape.
  float x0, y0, x1, y1;
  Color color;
};

float len(float x, float y) { return std::sqrt(x * x + y * y); }

Shape circle(float cx, float cy, float r, Color c) {
  return {[=](float x, float y) { return len(x - cx, y - cy) - r; }, cx - r, cy - r, cx + r, cy + r, c};
}

Shape ring(float cx, float cy, float r, float half_width, Color c) {
  // The band is centred on r: r = 0.3 with half_width 0.025 covers 0.275 to 0.325, and the bounds
  // need the outer figure.
  const float o = r + half_width;
  return {[=](float x, float y) { return std::fabs(len(x - cx, y - cy) - r) - half_width; }, cx - o, cy - o, cx + o,
          cy + o, c};
}

Shape box(float cx, float cy, float hx, float hy, float radius, Color c) {
  return {[=](float x, float y) {
            // The corner radius is taken out of the half sizes, not added to them, so the box
            // never grows past hx and hy. A radius equal to the smaller half size gives fully
            // round ends, as on the drum's head.
            const float qx = std::fabs(x - cx) - hx + radius, qy = std::fabs(y - cy) - hy + radius;
            return len(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
          },
          cx - hx, cy - hy, cx + hx, cy + hy, c};
}

// A stroke from (ax, ay) to (bx, by) with round ends.
Shape stroke(float ax, float ay, float bx, float by, float r, Color c) {
  return {[=](float x, float y) {
            const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
            // h is the nearest point's position along the stroke, 0 at a and 1 at b; clamping it
            // is what rounds the ends. The two ends must differ, since this divides by the squared
            // length.
            const float h = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
            return len(px - dx * h, py - dy * h) - r;
          },
          std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r, c};
}

// A five-pointed star, point up.
Shape star(float cx, float cy, float outer, float inner, Color c) {
  return {[=](float x, float y) {
            const float dx = x - cx, dy = y - cy;
            const float angle = std::atan2(dx, -dy), dist = len(dx, dy);
            const float sector = 2 * engine::kPi / 5;
            float a = std::fmod(angle + 10 * engine::kPi, sector) - sector / 2;  // -36..36 degrees off a point
            const float k = std::fabs(a) / (sector / 2);                        // 0 at a point, 1 between two
            // The edge runs linearly with the angle between the two radii. The ticket's star (0.15
            // and 0.065) has radius 0.1075 at k = 0.5.
            return dist - (outer + (inner - outer) * k);
          },
          cx - outer, cy - outer, cx + outer, cy + outer, c};
}

// A crescent: a disc with a disc bitten out of it.
Shape crescent(float cx, float cy, float r, float bx, float by, float br, Color c) {
  // The larger of the two values is negative just where a point is inside the first disc and
  // outside the second. The bite can only remove area, so the first disc's bounds are enough.
  return {[=](float x, float y) { return std::max(len(x - cx, y - cy) - r, -(len(x - bx, y - by) - br)); }, cx - r,
          cy - r, cx + r, cy + r, c};
}

// Later shapes cover earlier ones; edges are smoothed by supersampling.
SpriteImage paint(int size, const std::vector<Shape>& shapes) {
  SpriteImage img;
  img.width = img.height = size;
  img.rgba.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
  constexpr int kSub = 3;
  const float inv = 1.0f / static_cast<float>(size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const float x = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / kSub) * inv;
          const float y = (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / kSub) * inv;
          const Color* c = nullptr;
          // No early exit: the last shape that contains the sample must win. Shapes replace one
          // another and are not blended. At size 192 this loop runs for 331,776 samples per icon,
          // which is why the bounds are tested first.
          for (const Shape& s : shapes)
            if (x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1 && s.distance(x, y) <= 0) c = &s.color;
          if (!c) continue;
          r += c->r * c->a;
          g += c->g * c->a;
          b += c->b * c->a;
          a += c->a;
        }
      }
      std::uint8_t* o = &img.rgba[(static_cast<std::size_t>(py) * static_cast<std::size_t>(size) +
                                   static_cast<std::size_t>(px)) * 4];
      // Dividing by the summed alpha leaves out the empty samples, so edges do not darken; a pixel
      // with no hits stays transparent and avoids a division by zero. With opaque colours, 3 hits
      // of 9 give alpha 85.
      if (a > 0) {
        o[0] = static_cast<std::uint8_t>(std::lround(std::clamp(r / a, 0.0f, 1.0f) * 255));
        o[1] = static_cast<std::uint8_t>(std::lround(std::clamp(g / a, 0.0f, 1.0f) * 255));
        o[2] = static_cast<std::uint8_t>(std::lround(std::clamp(b / a, 0.0f, 1.0f) * 255));
        o[3] = static_cast<std::uint8_t>(std::lround(a / (kSub * kSub) * 255));
      }
    }
  }
  return img;
}

Color shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

constexpr Color kWhite = Color::white();
constexpr Color kInk = Color::rgb8(60, 40, 30);

// The round badge every prize icon sits on, with a darker rim.
void badge(std::vector<Shape>& s, Color c) {
  // Call this before adding the picture, as later shapes cover earlier ones. The radii leave a rim
  // of 0.05 and a margin of 0.02 to the icon's edge.
  s.push_back(circle(0.5f, 0.5f, 0.48f, shade(c, 0.7f)));
  s.push_back(circle(0.5f, 0.5f, 0.43f, c));
}

// An eighth note: head, stem and flag.
void note(std::vector<Shape>& s, float cx, float cy, float k, Color c) {
  s.push_back(circle(cx - 0.06f * k, cy + 0.13f * k, 0.075f * k, c));
  // The stem stands just inside the head's right edge (0.005 against 0.015, times k), so the two
  // join without a gap.
  s.push_back(stroke(cx + 0.005f * k, cy + 0.12f * k, cx + 0.005f * k, cy - 0.17f * k, 0.025f * k, c));
  s.push_back(stroke(cx + 0.005f * k, cy - 0.17f * k, cx + 0.11f * k, cy - 0.06f * k, 0.025f * k, c));
}

// One colour per instrument sound, so that the seven mallet instruments tell apart too.
constexpr std::array<Color, kSoundIconCount> kSoundColors = {
    Color::rgb8(150, 100, 70),  Color::rgb8(90, 160, 220),  Color::rgb8(230, 120, 60), Color::rgb8(70, 70, 90),
    Color::rgb8(200, 60, 60),   Color::rgb8(190, 120, 60),  Color::rgb8(150, 80, 170), Color::rgb8(120, 170, 200),
    Color::rgb8(80, 150, 120),  Color::rgb8(210, 170, 60),  Color::rgb8(120, 90, 60),  Color::rgb8(220, 120, 170)};

}  // namespace

SpriteImage sound_icon(int sound_id, int size) {
  // An id out of range takes the nearest end, which keeps the colour lookup below within its
  // table.
  const int id = std::clamp(sound_id, 0, kSoundIconCount - 1);
  std::vector<Shape> s;
  badge(s, kSoundColors[static_cast<std::size_t>(id)]);
  switch (id) {
    case 0:  // the chest thump: a fist with the beat's ripples
      s.push_back(ring(0.5f, 0.5f, 0.3f, 0.025f, kWhite));
      s.push_back(ring(0.5f, 0.5f, 0.21f, 0.025f, kWhite));
      s.push_back(box(0.5f, 0.5f, 0.12f, 0.1f, 0.05f, kWhite));
      break;
    case 1:
    case 2:  // the gorilla voices: a speech bubble with a note
      s.push_back(circle(0.5f, 0.45f, 0.27f, kWhite));
      s.push_back(stroke(0.36f, 0.62f, 0.28f, 0.76f, 0.05f, kWhite));
      // These repeat the badge colours of sounds 1 and 2, so the note looks cut out of the bubble;
      // change them together with kSoundColors.
      note(s, 0.52f, 0.44f, 0.9f, id == 1 ? Color::rgb8(90, 160, 220) : Color::rgb8(230, 120, 60));
      break;
    case 3:  // the piano: white keys with black ones between
      s.push_back(box(0.5f, 0.5f, 0.3f, 0.2f, 0.03f, kWhite));
      for (int k = 1; k < 5; ++k) s.push_back(stroke(0.2f + 0.12f * k, 0.32f, 0.2f + 0.12f * k, 0.7f, 0.006f, kInk));
      // The lines at 0.32, 0.44, 0.56 and 0.68 make five white keys. The third line gets no black
      // key, like the gap between E and F on a real keyboard.
      for (int k : {1, 2, 4}) s.push_back(box(0.2f + 0.12f * k, 0.41f, 0.03f, 0.11f, 0.01f, kInk));
      break;
    case 4:  // the drum, with its two sticks
      s.push_back(box(0.5f, 0.58f, 0.25f, 0.14f, 0.04f, Color::rgb8(240, 220, 190)));
      s.push_back(box(0.5f, 0.44f, 0.25f, 0.05f, 0.05f, kWhite));
      s.push_back(stroke(0.3f, 0.2f, 0.46f, 0.38f, 0.022f, Color::rgb8(250, 210, 120)));
      s.push_back(stroke(0.7f, 0.2f, 0.54f, 0.38f, 0.022f, Color::rgb8(250, 210, 120)));
      break;
    default: {  // the mallet instruments: bars shortening to the right, and a mallet
      const Color bar = id == 7 || id == 11 ? Color::rgb8(235, 235, 245) : Color::rgb8(250, 225, 170);
      for (int k = 0; k < 5; ++k) {
        const float x = 0.28f + 0.11f * static_cast<float>(k);
        // Half heights fall from 0.2 to 0.1 over the five bars. They share the centre line at
        // 0.55, so they shorten at both ends.
        const float h = 0.2f - 0.025f * static_cast<float>(k);
        s.push_back(box(x, 0.55f, 0.04f, h, 0.02f, bar));
      }
      s.push_back(stroke(0.3f, 0.26f, 0.62f, 0.18f, 0.018f, kWhite));
      s.push_back(circle(0.3f, 0.26f, 0.05f, kWhite));
      break;
    }
  }
  return paint(size, s);
}

SpriteImage prop_icon(int prop_id, int size) {
  std::vector<Shape> s;
  // Id 0 and any id without a case of its own get the "no effect" picture, so no clamping is
  // needed.
  switch (prop_id) {
    case 1:  // coins
      badge(s, Color::rgb8(90, 150, 110));
      s.push_back(circle(0.5f, 0.5f, 0.26f, Color::rgb8(200, 140, 30)));
      s.push_back(circle(0.5f, 0.5f, 0.22f, Color::rgb8(250, 200, 60)));
      s.push_back(ring(0.5f, 0.5f, 0.15f, 0.015f, Color::rgb8(210, 150, 40)));
      s.push_back(star(0.5f, 0.5f, 0.1f, 0.045f, Color::rgb8(255, 240, 150)));
      break;
    case 2:  // bananas
      badge(s, Color::rgb8(110, 170, 90));
      // The bite lies up and to the right of the disc, which leaves the thick part at the lower
      // left.
      s.push_back(crescent(0.5f, 0.44f, 0.3f, 0.58f, 0.3f, 0.27f, Color::rgb8(250, 215, 50)));
      s.push_back(stroke(0.26f, 0.28f, 0.22f, 0.2f, 0.03f, Color::rgb8(110, 80, 40)));
      break;
    default:  // no effect: a bare ring with a slash
      badge(s, Color::rgb8(150, 150, 160));
      s.push_back(ring(0.5f, 0.5f, 0.24f, 0.04f, kWhite));
      s.push_back(stroke(0.34f, 0.66f, 0.66f, 0.34f, 0.04f, kWhite));
      break;
  }
  return paint(size, s);
}

SpriteImage ticket_icon(int size) {
  const Color paper = Color::rgb8(250, 150, 60);
  std::vector<Shape> s;
  // A darker box 0.03 larger on each side makes the ticket's rim.
  s.push_back(box(0.5f, 0.5f, 0.44f, 0.27f, 0.06f, shade(paper, 0.75f)));
  s.push_back(box(0.5f, 0.5f, 0.41f, 0.24f, 0.05f, paper));
  // The perforation of the stub.
  s.push_back(stroke(0.66f, 0.3f, 0.66f, 0.7f, 0.008f, Color::rgb8(255, 235, 200)));
  s.push_back(star(0.38f, 0.5f, 0.15f, 0.065f, Color::rgb8(255, 240, 160)));
  s.push_back(circle(0.8f, 0.5f, 0.05f, Color::rgb8(255, 235, 200)));
  SpriteImage img = paint(size, s);
  // Punch the two half-circle notches out of the sides.
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      const float x = (static_cast<float>(px) + 0.5f) / static_cast<float>(size);
      const float y = (static_cast<float>(py) + 0.5f) / static_cast<float>(size);
      // Shapes can only add colour, so the notches are cut after painting. Their centres at 0.06
      // and 0.94 lie on the ticket's side edges (0.5 - 0.44 and 0.5 + 0.44), so half of each
      // circle bites in, to a depth of 0.07. Each pixel is tested once, at its centre, and loses
      // its alpha entirely.
      if (len(x - 0.06f, y - 0.5f) < 0.07f || len(x - 0.94f, y - 0.5f) < 0.07f)
        img.rgba[(static_cast<std::size_t>(py) * static_cast<std::size_t>(size) + static_cast<std::size_t>(px)) * 4 +
                 3] = 0;
    }
  return img;
}

SpriteImage points_icon(int size) {
  std::vector<Shape> s;
  badge(s, Color::rgb8(250, 180, 40));
  s.push_back(star(0.5f, 0.52f, 0.34f, 0.15f, Color::rgb8(255, 245, 180)));
  s.push_back(star(0.5f, 0.52f, 0.2f, 0.09f, Color::rgb8(255, 210, 70)));
  return paint(size, s);
}

SpriteImage ring_sprite(int size) { return paint(size, {ring(0.5f, 0.5f, 0.42f, 0.05f, kWhite)}); }

void build_prize_icons(int size) {
  bool ok = true;
  // The &= operator does not short-circuit, so after a failure the remaining icons are still drawn
  // and registered, and one warning covers them all.
  for (int id = 0; id < kSoundIconCount; ++id) ok &= engine::ui::set_sprite(sound_icon_name(id), sound_icon(id, size));
  for (int id = 0; id < kPropIconCount; ++id) ok &= engine::ui::set_sprite(prop_icon_name(id), prop_icon(id, size));
  ok &= engine::ui::set_sprite(kTicketIcon, ticket_icon(size));
  ok &= engine::ui::set_sprite(kPointsIcon, points_icon(size));
  ok &= engine::ui::set_sprite(kOrbRingSprite, ring_sprite(size));
  if (!ok) engine::log::warn("icons: a prize icon could not be registered");
}

}  // namespace bongaro::assets
