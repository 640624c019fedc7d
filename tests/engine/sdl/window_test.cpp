// The real window path; needs a display (run under xvfb-run), skipped without one, unless
// BONGARO_REQUIRE_DISPLAY is set (scripts/test sets it): then a missing display fails them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "engine/platform/device.h"
#include "tests/engine/sdl/sdl_fixture.h"

// Last: X11's headers define macros such as None and Status.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define BONGARO_LSAN 1
#endif

namespace engine::sdl::testing {
namespace {

// The X11 and GL modules SDL loads for a window keep a few allocations it never frees and are
// unloaded before the leak check runs, so their reports name no module that could be suppressed;
// what the window's life allocates is left out of the check.
class Window : public SdlTest {
 protected:
  void TearDown() override {
    SdlTest::TearDown();
#ifdef BONGARO_LSAN
    if (leak_check_paused_) __lsan_enable();
#endif
    leak_check_paused_ = false;
  }
  bool leak_check_paused_ = false;

  void SetUp() override { open(); }
  void open(FrontendOptions options = {}) {
#ifdef BONGARO_LSAN
    __lsan_disable();
    leak_check_paused_ = true;
#endif
    const bool required = std::getenv("BONGARO_REQUIRE_DISPLAY") != nullptr;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
      if (required) FAIL() << "no display, and BONGARO_REQUIRE_DISPLAY asks for the window tests";
      GTEST_SKIP() << "no display";
    }
    std::string error;
    frontend = Frontend::create(options, error);
    if (!frontend && required) FAIL() << error;
    if (!frontend) GTEST_SKIP() << error;
    frontend->install(engine);
  }
};

TEST_F(Window, OpensLetterboxedAndDrawsTheFrame) {
  ASSERT_FALSE(frontend->headless());
  camera();
  image(canvas(), "panel", {0, 0}, {720, 640}, Color::rgb8(30, 160, 90));
  engine.step(0.016f);
  RgbImage image = frame();
  ASSERT_GE(image.width, 450);
  ASSERT_GE(image.height, 800);
  EXPECT_EQ(ui::screen().size(), (Vec2{static_cast<float>(image.width), static_cast<float>(image.height)}));
  EXPECT_GT(count_color(image, {30, 160, 90}, 2), image.width * image.height / 3);
  EXPECT_GT(count_color(image, {10, 20, 30}, 2), image.width * image.height / 3);
}

TEST_F(Window, KeepsTheScreenAwakeWhileTheDeviceAsks) {
  device::set_keep_awake(true);
  engine.step(0.016f);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  device::set_keep_awake(false);
  engine.step(0.016f);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

// A window without a GPU: SDL's software renderer draws into the window's own surface, which keeps
// its pixels, so frames are drawn over the last one there too.
class SoftwareWindow : public Window {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    ASSERT_NO_FATAL_FAILURE(open());
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
  }
};

TEST_F(SoftwareWindow, AFrameDrawnOverTheLastOneLooksLikeAWholeFrame) {
  camera({0, 1, -5});
  Object* mover = Object::create("mover");
  mover->add<world::MeshRenderer>(cube_mesh(0.9f, Color::rgb8(200, 100, 50)));
  Object* ui_root = canvas();
  auto* bar = image(ui_root, "bar", {0, 0}, {720, 90}, Color::rgb8(30, 60, 120));
  Renderer& kept = frontend->renderer();
  ASSERT_FALSE(kept.is_offscreen());
  kept.draw();
  std::string error;
  auto whole = Renderer::offscreen(kept.width(), kept.height(), {}, error);
  ASSERT_TRUE(whole) << error;
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"the first frame again", [] {}},
      {"the cube moves", [&] { mover->transform().local_position = {0.4f, 1.2f, 0}; }},
      {"an image's colour", [&] { bar->color = Color::rgb8(130, 60, 20); }},
  };
  for (const auto& [what, apply] : changes) {
    kept.present();
    apply();
    kept.draw();
    const RgbImage shown = kept.read_pixels();
    whole->forget_kept_frame();
    whole->draw();
    EXPECT_EQ(shown.pixels, whole->read_pixels().pixels) << what;
    EXPECT_FALSE(kept.last_drawn().all()) << what << ": the whole window was drawn";
  }
}

// A dock pairs the window with its desktop entry by the window's class and shows its icon.
class NamedWindow : public Window {
 protected:
  void SetUp() override {
    FrontendOptions options;
    options.window_class = "org.example.Named";
    options.icon.width = 4;
    options.icon.height = 2;
    options.icon.rgba.assign(4 * 2 * 4, 200);
    open(options);
  }
};

TEST_F(NamedWindow, CarriesItsClassAndIconOnX11) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "not an X11 display";
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(frontend->window(), &info)) << SDL_GetError();
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  Display* display = info.info.x11.display;
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(display, info.info.x11.window, &hint), 0);
  EXPECT_STREQ(hint.res_class, "org.example.Named");
  XFree(hint.res_name);
  XFree(hint.res_class);

  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), 0, 64,
                               False, AnyPropertyType, &type, &format, &items, &left, &data),
            Success);
  ASSERT_NE(data, nullptr) << "no icon on the window";
  const auto* longs = reinterpret_cast<const unsigned long*>(data);  // 32-bit items arrive as longs
  ASSERT_GE(items, 2u + 4u * 2u);
  EXPECT_EQ(longs[0], 4u);
  EXPECT_EQ(longs[1], 2u);
  XFree(data);
}

}  // namespace
}  // namespace engine::sdl::testing
