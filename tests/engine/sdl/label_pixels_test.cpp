// Labels on a target whose scale makes their text a fraction of a pixel off a whole pixel size:
// the text must come out whole (no rows or columns lost) and break into the lines the layout made
// room for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/ui/geometry.h"
#include "engine/ui/layout.h"
#include "tests/engine/sdl/sdl_fixture.h"

namespace engine::sdl::testing {
namespace {

constexpr const char* kThinStrokes = "|||||||| eeee ーーー 祭り llll";

class LabelPixels : public SdlTest {
 protected:
  // A white canvas with one black label in the middle, drawn on a `width` x `height` target.
  ui::Label* scene(int width, int height, const std::string& text, float font_size, Vec2 size, bool wrap) {
    start(width, height);
    if (HasFatalFailure()) return nullptr;
    Object* root = canvas();
    image(root, "paper", {0, 0}, {720, 1280}, Color::white());
    Object* o = Object::create("label", root);
    auto& rt = o->add<ui::RectTransform>();
    rt.anchor_min = rt.anchor_max = {0.5f, 0.5f};
    rt.size_delta = size;
    auto& label = o->add<ui::Label>();
    label.text = text;
    label.font_size = font_size;
    label.color = Color::black();
    label.wrap = wrap;
    return &label;
  }

  // Darkness summed over the canvas (the bars left out), and the rows that hold any.
  struct Ink {
    long total = 0;
    int top = -1, bottom = -1;
  };
  Ink ink() {
    const RgbImage shown = frame();
    const ui::Screen& screen = ui::screen();
    const ui::Rect c = screen.canvas_rect_to_window({0, 0, screen.reference_size().x, screen.reference_size().y});
    Ink out;
    for (int y = std::max(0, static_cast<int>(c.y) + 1); y < std::min(shown.height, static_cast<int>(c.y + c.height) - 1); ++y)
      for (int x = std::max(0, static_cast<int>(c.x) + 1); x < std::min(shown.width, static_cast<int>(c.x + c.width) - 1); ++x) {
        const int dark = 255 - shown.at(x, y)[0];
        if (dark <= 0) continue;
        out.total += dark;
        if (out.top < 0) out.top = y;
        out.bottom = y;
      }
    return out;
  }
};

TEST_F(LabelPixels, TextRasterisedNearItsDrawnSizeKeepsEveryStroke) {
  // 26 units at half scale: 13 px exactly, the text block drawn as it was rasterised.
  ASSERT_TRUE(scene(360, 640, kThinStrokes, 26, {700, 120}, false));
  const long whole = ink().total;
  ASSERT_GT(whole, 0);
  frontend.reset();
  ui::screen().reset();

  struct Case {
    const char* what;
    int width, height;
    float font_size;  // canvas units that land a fraction away from 13 px
  };
  const Case cases[] = {
      {"a browser window 1280x657, 12.55 px", 1280, 657, 24.45f},
      {"a browser window 1280x657, 13.45 px", 1280, 657, 26.20f},
      {"a phone 390x844, 12.6 px", 390, 844, 23.26f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(scene(c.width, c.height, kThinStrokes, c.font_size, {700, 120}, false));
    // Stretched by a few percent with nearest sampling, whole rows and columns of ink would go or
    // come twice.
    EXPECT_EQ(ink().total, whole);
    frontend.reset();
    ui::screen().reset();
  }
}

TEST_F(LabelPixels, TextBreaksWhereTheLayoutMeasuredIt) {
  const std::string title = "広告についてのお願い / About the ads";
  for (int height : {601, 640, 657, 700, 844}) {
    SCOPED_TRACE("target height " + std::to_string(height));
    ui::Label* label = scene(1280, height, title, 34, {10, 10}, true);
    ASSERT_TRUE(label);
    label->bold = true;
    // The box is exactly as wide as the layout measures the text: one line.
    const Vec2 measured = ui::measure_text(*label, 0);
    label->object()->get<ui::RectTransform>()->size_delta = {measured.x, measured.y};
    ASSERT_LT(ui::measure_text(*label, measured.x).y, measured.y * 1.5f) << "the layout's own measure wraps";
    const Ink drawn = ink();
    ASSERT_GE(drawn.top, 0);
    const float scale = ui::screen().canvas_scale();
    // A second line would reach about one line height further down.
    EXPECT_LT(static_cast<float>(drawn.bottom - drawn.top + 1), measured.y * scale * 1.4f);
    frontend.reset();
    ui::screen().reset();
  }
}

}  // namespace
}  // namespace engine::sdl::testing
