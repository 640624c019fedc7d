// The input hook: SDL events as UI pointers through the letterbox, pause notifications, quitting,
// text editing; and pictures taken from the front end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/application_name.h"
#include "engine/core/log.h"
#include "engine/platform/png_file.h"
#include "engine/platform/preference_store.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "tests/engine/sdl/sdl_fixture.h"
#include "tests/support/temp_dir.h"

namespace engine::sdl::testing {
namespace {

// SDL_Event is a union, so the position has to go into the member that belongs to the type: motion
// for moves, button for presses and releases. Passing SDL_TOUCH_MOUSEID as which marks the event
// as SDL's mouse copy of a touch.
SDL_Event mouse(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
    // A move carries the held buttons as a mask; these moves are all drags with the left button.
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
  }
  return e;
}

// Touch positions are fractions of the window from 0 to 1, not pixels, so callers divide by the
// target size first.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// Just the key code is filled in: no modifiers and no repeat.
SDL_Event key(SDL_Keycode k) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = k;
  return e;
}

// Keeps the pause notifications in order of arrival, so a doubled or missing one shows up as a
// different list.
class Pauses : public ComponentOf<Pauses> {
 public:
  std::vector<bool> seen;
  void on_application_pause(bool paused) override { seen.push_back(paused); }
};

// A 1000 x 1000 target: the canvas (scale 0.78125) is 562.5 pixels wide from x = 218.75, with bars
// on both sides.
class Pointers : public SdlTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start(1000, 1000));
    ui = canvas();
  }
  // A button at a canvas rectangle counting its clicks.
  ui::Button* button(Object* parent, const std::string& name, Vec2 lower_left, Vec2 size, int& clicks) {
    // The image gives the button an area that can be hit. The listener keeps a reference to the
    // counter, which therefore has to outlive the presses.
    auto* img = image(parent, name, lower_left, size, Color::white());
    auto& b = img->object()->add<ui::Button>();
    b.add_listener([&clicks] { ++clicks; });
    return &b;
  }
  // Target pixel (top-down) of a canvas point.
  static Vec2 px(Vec2 canvas) { return ui::screen().canvas_to_window(canvas); }
  // Casting to int drops the fraction: canvas (150, 150) is pixel (335.94, 882.81) and is sent as
  // (335, 882). Points should therefore lie a canvas unit or two inside the edges of what they are
  // meant to hit.
  void click(Vec2 canvas_point) {
    Vec2 p = px(canvas_point);
    frontend->handle_event(mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(p.x), static_cast<int>(p.y)));
    frontend->handle_event(mouse(SDL_MOUSEBUTTONUP, static_cast<int>(p.x), static_cast<int>(p.y)));
  }
  // Has the same name as the namespace. Lookup before :: ignores variables, so ui::Button still
  // names the type inside these tests.
  Object* ui = nullptr;
};

TEST_F(Pointers, WindowPixelsReachTheButtonUnderThemThroughTheLetterbox) {
  int left = 0, right = 0;
  button(ui, "left", {0, 0}, {300, 300}, left);
  button(ui, "right", {400, 0}, {320, 300}, right);
  click({150, 150});
  click({560, 150});
  click({560, 150});
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 2);
  // Canvas (150, 150) is pixel (336, 883): check the mapping itself, not only its round trip.
  Vec2 p = px({150, 150});
  // The scale is 1000 / 1280 = 0.78125. Canvas y grows upwards and pixel y downwards, hence the
  // subtraction from 1000 for y and the added bar width for x.
  EXPECT_NEAR(p.x, 218.75f + 150 * 0.78125f, 1e-3f);
  EXPECT_NEAR(p.y, 1000 - 150 * 0.78125f, 1e-3f);
}

TEST_F(Pointers, PressesOnTheBarsGoNowhere) {
  int hits = 0;
  // Reaches far beyond the canvas on both sides, so only the bar rule keeps presses off it.
  button(ui, "wide", {-1000, 0}, {2720, 1280}, hits);
  // The canvas covers x from 218.75 to 781.25, so 200 and 790 lie just outside it and 5 and 995
  // near the window's edges. The button itself would reach from -562.5 to 1562.5.
  for (int x : {5, 200, 790, 995}) {
    frontend->handle_event(mouse(SDL_MOUSEBUTTONDOWN, x, 500));
    EXPECT_FALSE(ui::pointer_dispatcher().is_pressed(PointerInput::kMousePointer)) << "x " << x;
    frontend->handle_event(mouse(SDL_MOUSEBUTTONUP, x, 500));
  }
  EXPECT_EQ(hits, 0);
  // The canvas centre, pixel (500, 500): shows that the button does work and that the zero above
  // comes from the bars.
  click({360, 640});
  EXPECT_EQ(hits, 1);
}

TEST_F(Pointers, FadeGroupsDecideWhetherCoversTakePresses) {
  int under = 0;
  button(ui, "under", {100, 100}, {200, 200}, under);
  // Fully transparent, yet still in the way of a press: being invisible does not let presses
  // through, the group's flag decides that.
  auto* cover = image(ui, "cover", {0, 0}, {720, 1280}, Color::clear());
  auto& group = cover->object()->add<ui::FadeGroup>();

  group.blocks_raycasts = true;
  click({200, 200});
  EXPECT_EQ(under, 0) << "the cover swallows the press";

  group.blocks_raycasts = false;
  click({200, 200});
  EXPECT_EQ(under, 1) << "a group that does not block lets it through";

  group.blocks_raycasts = true;
  group.interactable = false;  // still blocks: not being usable does not make it transparent
  click({200, 200});
  EXPECT_EQ(under, 1);
}

TEST_F(Pointers, EveryFingerIsItsOwnPointerAndMouseCopiesOfTouchesAreDropped) {
  int a = 0, b = 0;
  button(ui, "a", {0, 0}, {300, 300}, a);
  button(ui, "b", {400, 0}, {320, 300}, b);
  auto norm = [](Vec2 canvas) {
    Vec2 p = ui::screen().canvas_to_window(canvas);
    return Vec2{p.x / 1000, p.y / 1000};
  };
  // Both points are taken as fractions of the 1000 x 1000 target, the form in which touches
  // arrive.
  Vec2 pa = norm({150, 150}), pb = norm({560, 150});
  frontend->handle_event(finger(SDL_FINGERDOWN, 77, pa.x, pa.y));
  frontend->handle_event(finger(SDL_FINGERDOWN, 91, pb.x, pb.y));
  EXPECT_EQ(ui::pointer_dispatcher().pressed_count(), 2u);
  // Pointers are numbered in the order the fingers come down: SDL finger 77 becomes pointer 0 and
  // finger 91 pointer 1.
  EXPECT_EQ(ui::pointer_dispatcher().pressed_target(0)->name(), "a");
  EXPECT_EQ(ui::pointer_dispatcher().pressed_target(1)->name(), "b");
  // SDL's mouse copy of a touch would press a third time.
  Vec2 p = px({150, 150});
  // Dropped because of its which value; the position is the same as that of the first finger's
  // press.
  frontend->handle_event(mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(p.x), static_cast<int>(p.y), SDL_TOUCH_MOUSEID));
  EXPECT_EQ(ui::pointer_dispatcher().pressed_count(), 2u);
  // Lifted in the opposite order, so a release matched by order instead of finger id would end the
  // wrong press.
  frontend->handle_event(finger(SDL_FINGERUP, 91, pb.x, pb.y));
  frontend->handle_event(finger(SDL_FINGERUP, 77, pa.x, pa.y));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  // Freed ids are given out again from the lowest.
  frontend->handle_event(finger(SDL_FINGERDOWN, 5, pb.x, pb.y));
  // With both fingers up, the new SDL finger 5 gets pointer 0 again, now over the other button.
  EXPECT_EQ(ui::pointer_dispatcher().pressed_target(0)->name(), "b");
}

TEST_F(Pointers, DragsKeepTheirTargetOutsideTheCanvas) {
  int clicks = 0;
  button(ui, "b", {0, 0}, {300, 300}, clicks);
  Vec2 p = px({150, 150});
  frontend->handle_event(mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(p.x), static_cast<int>(p.y)));
  // Pixel 5 is on the left bar, where a press would not start. A press already under way keeps its
  // target there.
  frontend->handle_event(mouse(SDL_MOUSEMOTION, 5, 500));
  EXPECT_EQ(ui::pointer_dispatcher().pressed_target(PointerInput::kMousePointer)->name(), "b");
  // The release on the bar must still arrive, or the mouse pointer would stay pressed for good.
  frontend->handle_event(mouse(SDL_MOUSEBUTTONUP, 5, 500));
  EXPECT_FALSE(ui::pointer_dispatcher().is_pressed(PointerInput::kMousePointer));
  EXPECT_EQ(clicks, 0) << "released off the button";
}

TEST_F(Pointers, SlidersFollowMouseAndFingerDrags) {
  // A volume slider, 0-10 in whole steps, 500 wide from canvas x 100; a handle taller than it.
  auto* track = image(ui, "volume", {100, 600}, {500, 40}, Color::white());
  auto& slider = track->object()->add<ui::Slider>();
  slider.set_whole_numbers(true);
  slider.set_max_value(10);
  auto norm = [](Vec2 canvas) {
    Vec2 p = ui::screen().canvas_to_window(canvas);
    return Vec2{p.x / 1000, p.y / 1000};
  };
  // The same drag by mouse and by finger; both have to give the same values.
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "finger" : "mouse");
    std::vector<float> seen;
    // Assigned anew in each pass, because the former handler refers to the vector of the pass
    // before, which no longer exists.
    slider.on_value_changed = {[&seen](float v) { seen.push_back(v); }};
    // Puts the slider back to its end without calling the handler, so the list starts empty.
    slider.set_value_without_notify(10);
    auto send = [&](Uint32 mouse_type, Uint32 finger_type, Vec2 canvas) {
      // The same canvas point in both forms: whole pixels for the mouse, fractions of the target
      // for the finger.
      Vec2 p = px(canvas), n = norm(canvas);
      frontend->handle_event(touch ? finger(finger_type, 7, n.x, n.y)
                                   : mouse(mouse_type, static_cast<int>(p.x), static_cast<int>(p.y)));
    };
    // Down on the handle's end, dragged leftwards past the start, released off the slider.
    send(SDL_MOUSEBUTTONDOWN, SDL_FINGERDOWN, {598, 620});
    send(SDL_MOUSEMOTION, SDL_FINGERMOTION, {350, 620});
    send(SDL_MOUSEMOTION, SDL_FINGERMOTION, {352, 700});  // off its height: still its drag
    send(SDL_MOUSEMOTION, SDL_FINGERMOTION, {20, 620});
    send(SDL_MOUSEBUTTONUP, SDL_FINGERUP, {20, 620});
    // Down at 598 is (598 - 100) / 500 * 10 = 9.96, rounded to the 10 it already has, so no
    // notice. Then 350 gives 5, 352 gives 5.04 and stays at 5, and 20 lies before the start and is
    // held at 0. The handler hears of changes, not of moves.
    EXPECT_EQ(seen, (std::vector<float>{5, 0}));
    // Moves after the release change nothing.
    send(SDL_MOUSEMOTION, SDL_FINGERMOTION, {500, 620});
    // Taken as a drag, canvas x 500 would have set the value to 8.
    EXPECT_FLOAT_EQ(slider.value(), 0);
  }
}

TEST(PointerInputScale, HiDpiWindowPointsBecomeTargetPixels) {
  // A window of 450 x 800 points drawn at 900 x 1600 pixels.
  ui::screen().set_size({900, 1600});
  // No SDL fixture here: input and dispatcher are used directly, so the test makes its own engine
  // and sets the screen size itself.
  Engine engine;
  Object* root = Object::create("canvas");
  root->add<ui::Canvas>();
  root->add<ui::RectTransform>();
  Object* o = Object::create("spot", root);
  auto& rt = o->add<ui::RectTransform>();
  // With anchors and pivot at the lower left corner, anchored_position is that corner in canvas
  // units: the spot covers x 100 to 200 and y 1000 to 1100.
  rt.anchor_min = rt.anchor_max = rt.pivot = {0, 0};
  rt.anchored_position = {100, 1000};  // top-left region of the canvas
  rt.size_delta = {100, 100};
  o->add<ui::Image>();
  PointerInput input;
  // Two target pixels for each window point, across and down. Left out, point (94, 144) would be
  // canvas (75.2, 1164.8) and miss the spot.
  input.set_pixel_ratio({2, 2});
  ui::PointerDispatcher dispatcher;
  // Canvas (150, 1050) is pixel (187.5, 287.5), window point (93.75, 143.75).
  input.handle(mouse(SDL_MOUSEBUTTONDOWN, 94, 144), dispatcher);
  EXPECT_TRUE(dispatcher.is_pressed(PointerInput::kMousePointer));
  // to_canvas takes target pixels, already scaled: at 1.25 pixels per unit (188, 288) is canvas
  // (150.4, 1049.6), inside the spot.
  EXPECT_EQ(ui::hit_test(PointerInput::to_canvas({188, 288})), o);
  dispatcher.cancel_all();
  // The screen size is shared by the process and would otherwise carry over into later tests.
  ui::screen().reset();
}

TEST_F(SdlTest, MinimisingAndRestoringAreThePauseNotifications) {
  ASSERT_NO_FATAL_FAILURE(start());
  Object* o = Object::create("listener");
  auto& pauses = o->add<Pauses>();
  Object* ui_root = canvas();
  image(ui_root, "pad", {0, 0}, {720, 1280}, Color::white())->object()->add<ui::Button>();
  // Starts a press that is still held when the window goes away.
  frontend->handle_event(mouse(SDL_MOUSEBUTTONDOWN, 300, 300));
  ASSERT_TRUE(ui::pointer_dispatcher().is_pressed(PointerInput::kMousePointer));

  frontend->handle_event(window_event(SDL_WINDOWEVENT_MINIMIZED));
  EXPECT_FALSE(ui::pointer_dispatcher().is_pressed(PointerInput::kMousePointer)) << "a held press ends";
  frontend->handle_event(window_event(SDL_WINDOWEVENT_HIDDEN));    // still away: no second notice
  frontend->handle_event(window_event(SDL_WINDOWEVENT_RESTORED));  // still hidden
  frontend->handle_event(window_event(SDL_WINDOWEVENT_SHOWN));
  // Minimised and hidden are kept apart: restoring clears the first, showing the second, and the
  // app resumes once neither holds. Four window events thus give one pause and one resume.
  EXPECT_EQ(pauses.seen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(frontend->in_background());

  // The application-level background events lead to the same pair of notices as the window's.
  SDL_Event away{};
  away.type = SDL_APP_DIDENTERBACKGROUND;
  frontend->handle_event(away);
  SDL_Event back{};
  back.type = SDL_APP_DIDENTERFOREGROUND;
  frontend->handle_event(back);
  EXPECT_EQ(pauses.seen, (std::vector<bool>{true, false, true, false}));
}

// A preference store backend that starts empty and counts its saves instead of writing them. It
// does not own the counter, which has to outlive the store.
class CountingBackend : public PreferenceStore::Backend {
 public:
  explicit CountingBackend(int* saves) : saves_(saves) {}
  std::map<std::string, PreferenceStore::Value> load() override { return {}; }
  bool save(const std::map<std::string, PreferenceStore::Value>&) override {
    ++*saves_;
    return true;
  }

 private:
  int* saves_;
};

TEST_F(SdlTest, ClosingTheWindowQuitsAndFlushesThroughTheEngineLoop) {
  ASSERT_NO_FATAL_FAILURE(start());
  int saves = 0;
  PreferenceStore store(std::make_unique<CountingBackend>(&saves));
  // Registers a plain pointer to a local store, so it has to be taken back before the store is
  // destroyed at the end of the test.
  set_preferences(&store);
  // Gives the store something unsaved, so that quitting has a change to flush.
  store.set_int("score", 3);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // value on error.
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  engine.step(0.016f);  // the input hook takes the event off SDL's queue
  EXPECT_TRUE(engine.quit_requested());
  // One step is enough: the quit event is read and the store saved in that same step, once.
  EXPECT_EQ(saves, 1);
  set_preferences(nullptr);
}

TEST_F(SdlTest, QueuedMouseEventsArriveInTheFramesInputPhase) {
  ASSERT_NO_FATAL_FAILURE(start());
  Object* ui_root = canvas();
  int clicks = 0;
  auto* img = image(ui_root, "b", {0, 0}, {720, 1280}, Color::white());
  img->object()->add<ui::Button>().add_listener([&clicks] { ++clicks; });
  SDL_Event down = mouse(SDL_MOUSEBUTTONDOWN, 100, 100), up = mouse(SDL_MOUSEBUTTONUP, 100, 100);
  // Queued instead of handed to the front end, so nothing may happen before the engine takes its
  // step.
  SDL_PushEvent(&down);
  SDL_PushEvent(&up);
  EXPECT_EQ(clicks, 0);
  engine.step(0.016f);
  // Press and release came in one frame and still make a whole click; neither may be merged away.
  EXPECT_EQ(clicks, 1);
}

TEST_F(SdlTest, TextAndEditingKeysGoToTheFocusedField) {
  ASSERT_NO_FATAL_FAILURE(start());
  Object* ui_root = canvas();
  auto* back = image(ui_root, "field", {100, 600}, {500, 80}, Color::white());
  auto& field = back->object()->add<ui::InputField>();
  std::vector<std::string> ended;
  field.on_end_edit.push_back([&ended](const std::string& t) { ended.push_back(t); });
  // Text and editing keys go to the focused field, so focus has to come before the events below.
  ASSERT_TRUE(field.focus());

  SDL_Event editing{};
  editing.type = SDL_TEXTEDITING;
  // The event holds a fixed char array, so the text is copied in with its size as the limit.
  SDL_strlcpy(editing.edit.text, "ごり", sizeof editing.edit.text);
  frontend->handle_event(editing);
  frontend->handle_event(key(SDLK_BACKSPACE));  // the input method's, while composing
  EXPECT_EQ(field.text(), "");

  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "ゴリラ", sizeof text.text.text);
  // Committed text ends the composition, so the backspace that follows belongs to the field again.
  frontend->handle_event(text);
  EXPECT_EQ(field.text(), "ゴリラ");
  frontend->handle_event(key(SDLK_BACKSPACE));
  // One backspace removes a whole character, here the three UTF-8 bytes of ラ, and not a single
  // byte.
  EXPECT_EQ(field.text(), "ゴリ");
  frontend->handle_event(key(SDLK_RETURN));
  EXPECT_FALSE(field.is_focused());
  // Return ends the editing and reports the final text once.
  EXPECT_EQ(ended, (std::vector<std::string>{"ゴリ"}));
  frontend->handle_event(text);  // nobody is editing: dropped
  EXPECT_EQ(field.text(), "ゴリ");
}

TEST_F(SdlTest, TheFieldShowsTheTextBeingComposedAfterItsOwn) {
  ASSERT_NO_FATAL_FAILURE(start());
  Object* ui_root = canvas();
  auto* back = image(ui_root, "field", {60, 600}, {600, 100}, Color::black());
  auto& field = back->object()->add<ui::InputField>();
  Object* text = Object::create("text", back->object());
  text->add<ui::RectTransform>().stretch();
  auto& label = text->add<ui::Label>();
  label.alignment = ui::TextAlignment::middle_left;
  field.text_label = &label;
  field.set_text("ゴ");
  ASSERT_TRUE(field.focus());
  // Draws a frame and counts its near-white pixels. The field's background is black, so these are
  // the text and the caret.
  auto lit = [&] { return count_color(frame(), {255, 255, 255}, 60); };
  // The baseline with ゴ alone; the later counts are compared with it.
  const int own = lit();
  EXPECT_GT(own, 100) << "the text and the caret";
  SDL_Event editing{};
  editing.type = SDL_TEXTEDITING;
  SDL_strlcpy(editing.edit.text, "りら", sizeof editing.edit.text);
  frontend->handle_event(editing);
  EXPECT_GT(lit(), own + 200) << "two more characters drawn";
  EXPECT_EQ(field.text(), "ゴ") << "composing changes nothing yet";
  field.end_edit();
  engine.step(0.016f);  // the input hook sees no field being edited and drops the composition
  frontend->handle_event(editing);  // a late editing event for no field
  field.focus();
  // Under the limit that the two composed characters went over: neither the old composition nor
  // the late event may show up when the field gets focus again.
  EXPECT_LT(lit(), own + 200);
}

using bongaro::testing::TempDir;

TEST_F(SdlTest, ScreenshotsAre24BitPngsOfTheFrame) {
  ASSERT_NO_FATAL_FAILURE(start(360, 640));
  camera();
  Object* ui_root = canvas();
  image(ui_root, "a", {0, 0}, {360, 640}, Color::rgb8(200, 30, 90));
  TempDir dir;
  const auto file = dir.path() / "shot.png";
  std::string error;
  ASSERT_TRUE(frontend->screenshot(file, &error)) << error;

  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  // The PNG signature takes 8 bytes and the header chunk 25, together 33. Width and height fill
  // bytes 16 to 23, which puts the bit depth at 24 and the colour type at 25.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes[24], 8) << "8 bits per channel";
  EXPECT_EQ(bytes[25], 2) << "colour type 2: RGB without alpha";
  RgbImage decoded;
  ASSERT_TRUE(read_png(file, decoded, &error)) << error;
  RgbImage pixels = frame();
  EXPECT_EQ(decoded.width, 360);
  EXPECT_EQ(decoded.height, 640);
  // PNG is lossless, so the pixels read back must equal the frame exactly.
  EXPECT_EQ(decoded.pixels, pixels.pixels);

  // A missing parent directory is an error with a message; screenshot() does not create it.
  EXPECT_FALSE(frontend->screenshot(dir.path() / "missing" / "shot.png", &error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST_F(SdlTest, F12SavesAScreenshotAtTheEndOfTheFrame) {
  TempDir dir;
  // The front end is made by hand instead of with start(), because the screenshot directory has to
  // be in its options.
  FrontendOptions options;
  options.headless = true;
  options.offscreen_width = 180;
  options.offscreen_height = 320;
  // Does not exist yet. Unlike a direct screenshot() call, the F12 path creates its directory, or
  // the listing below would throw.
  options.screenshot_dir = dir.path() / "shots";
  std::string error;
  frontend = Frontend::create(options, error);
  ASSERT_TRUE(frontend) << error;
  frontend->install(engine);
  // Has to exist before the key is handled, so that the message is caught.
  log::Capture capture;
  frontend->handle_event(key(SDLK_F12));
  // The key press asks for the picture; the step brings the frame whose end it is saved at.
  engine.step(0.016f);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "shots")) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".png");
  EXPECT_TRUE(capture.contains("screenshot saved"));
}

TEST(ScreenshotName, IsTheApplicationAndTheUtcMoment) {
  using namespace std::chrono;
  // Counted from sys_days without a time zone, so the moment is UTC and the name does not depend
  // on the machine's local time.
  auto t = sys_days{year{2023} / 1 / 1} + hours{14} + minutes{59} + seconds{50};
  ASSERT_TRUE(set_application_name("somegame"));
  EXPECT_EQ(Frontend::screenshot_name(t), "somegame-20230101-145950.png");
  // The name belongs to the whole process; the default is put back for later tests.
  set_application_name(kDefaultApplicationName);
}

}  // namespace
}  // namespace engine::sdl::testing
