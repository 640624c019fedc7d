#include "engine/sdl/frontend.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "engine/core/application_name.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/device.h"
#include "engine/platform/folders.h"
#include "engine/platform/preference_store.h"
#include "engine/platform/screen_capture.h"
#include "engine/platform/png_file.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/keys.h"
#include "engine/ui/layout.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"

namespace engine::sdl {
namespace {

// The frontend whose fonts measure label text for layouts.
const Frontend* g_measuring = nullptr;

void install_measurer(const Frontend* owner, TextCache* text) {
  g_measuring = owner;
  ui::set_text_measurer([text](const ui::Label& label, float max_width) -> Vec2 {
    // Measured in canvas units: one pixel per unit at the label's own size.
    const int px = std::max(1, static_cast<int>(std::lround(label.font_size)));
    // Text is measured at a whole pixel size, so a label of 12.4 is measured at 12 and the result
    // scaled by k = 12.4 / 12, about 1.033. The wrap width is divided by k first to be in the same
    // units.
    const float k = label.font_size / static_cast<float>(px);
    const float wrap = label.wrap && max_width > 0 ? max_width / k : 0.0f;
    return text->measure(label.text, px, label.bold, wrap, label.line_spacing) * k;
  });
}

}  // namespace

std::unique_ptr<Frontend> Frontend::create(const FrontendOptions& options, std::string& error) {
  std::unique_ptr<Frontend> f(new Frontend());
  const std::string title = options.title.empty() ? application_name() : options.title;
  SDL_SetHint(SDL_HINT_APP_NAME, title.c_str());
  // Touches and mouse stay apart: each is delivered once, as itself.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Long Japanese compositions arrive whole rather than cut at 32 bytes.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");

  if (!options.headless && !options.window_class.empty()) {
    // SDL reads these when its video starts, before the window exists.
    ::setenv("SDL_VIDEO_X11_WMCLASS", options.window_class.c_str(), 1);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.window_class.c_str(), 1);
  }

  const Uint32 wanted = options.headless ? SDL_INIT_EVENTS : SDL_INIT_VIDEO;
  if (SDL_InitSubSystem(wanted) != 0) {
    error = options.headless ? std::string("SDL could not start: ") + SDL_GetError()
                             : std::string("no display for a window (SDL video: ") + SDL_GetError() +
                                   "); run headless instead";
    return nullptr;
  }
  f->subsystems_ = wanted;

  if (options.headless) {
    f->renderer_ = Renderer::offscreen(options.offscreen_width, options.offscreen_height, options.renderer, error);
    f->draw_every_frame_ = options.draw_every_frame;
  } else {
    f->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  std::max(1, options.window_width), std::max(1, options.window_height),
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!f->window_) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return nullptr;
    }
    SDL_SetWindowMinimumSize(f->window_, 90, 160);
    const ui::SpriteImage& icon = options.icon;
    if (icon.width > 0 && icon.height > 0 &&
        icon.rgba.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
      // SDL copies the pixels; the surface only lends them.
      SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()), icon.width,
                                                                icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
      if (surface) {
        SDL_SetWindowIcon(f->window_, surface);
        SDL_FreeSurface(surface);
      } else {
        log::warn("window: no icon: {}", SDL_GetError());
      }
    }
    f->renderer_ = Renderer::for_window(f->window_, options.renderer, error);
    f->draw_every_frame_ = true;
    // Text input runs only while a field is being edited, so no input method pops up otherwise.
    SDL_StopTextInput();
  }
  if (!f->renderer_) return nullptr;
  f->screenshot_dir_ = options.screenshot_dir;
  if (f->renderer_->text()) install_measurer(f.get(), f->renderer_->text());
  // A new front end starts with no key down and no keyboard used; keys are named by the layout.
  ui::reset_keys();
  ui::set_key_namer([](int scancode) -> std::string {
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    return key == SDLK_UNKNOWN ? std::string() : std::string(SDL_GetKeyName(key));
  });
  f->sync();
  return f;
}

Frontend::~Frontend() {
  uninstall();
  ui::set_key_namer(nullptr);
  if (g_measuring == this) {
    ui::set_text_measurer(nullptr);
    g_measuring = nullptr;
  }
  if (text_input_on_) SDL_StopTextInput();
  if (screensaver_state_ == 1) SDL_EnableScreenSaver();
  renderer_.reset();
  if (window_) SDL_DestroyWindow(window_);
  if (subsystems_) SDL_QuitSubSystem(subsystems_);
}

void Frontend::install(Engine& engine) {
  uninstall();
  engine_ = &engine;
  input_hook_ = engine.add_hook(Phase::input, [this] { pump(); });
  draw_hook_ = engine.add_hook(Phase::draw, [this] { draw_hook(); });
  // Drawn again for the reader: a headless frame may not have been drawn, and a window's picture is
  // gone once presented.
  set_screen_reader([this](RgbImage& out) {
    renderer_->draw();
    return renderer_->read_pixels(out);
  });
}

void Frontend::uninstall() {
  // Without an engine nothing of ours is installed, so the screen reader, perhaps another
  // frontend's, is left alone.
  if (!engine_) return;
  engine_->remove_hook(input_hook_);
  engine_->remove_hook(draw_hook_);
  engine_ = nullptr;
  set_screen_reader(nullptr);
}

void Frontend::sync() {
  renderer_->sync_screen();
  const Vec2 target{static_cast<float>(renderer_->width()), static_cast<float>(renderer_->height())};
  pointers_.set_target_size(target);
  if (window_) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // The window's size is in points and the target's in pixels: 450 points wide with a 900 pixel
    // target gives a ratio of 2. While the window reports no size the last ratio stays, which
    // avoids a division by zero.
    if (w > 0 && h > 0) pointers_.set_pixel_ratio({target.x / static_cast<float>(w), target.y / static_cast<float>(h)});
  }
}

void Frontend::hide() {
  if (window_) SDL_HideWindow(window_);
}

void Frontend::wait_while_away(int timeout_ms) {
  if (!background_ || !window_) return;
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, std::max(0, timeout_ms))) waited_.push_back(e);
}

void Frontend::pump() {
  sync();
  auto waited = std::move(waited_);
  waited_.clear();
  for (const SDL_Event& w : waited) handle_event(w);
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle_event(e);
  ui::InputField* field = ui::focused_input_field();
  if (!field && !composition_.empty()) {
    composition_.clear();
    renderer_->ui().set_composition({});
  }
  if (!window_) return;

  // Text input follows the focused field; the input method's window opens over it.
  if (field && !text_input_on_) {
    if (auto* rt = field->object()->get<ui::RectTransform>()) {
      ui::Quad q = rt->corners();
      const ui::Screen& screen = ui::screen();
      Vec2 a = screen.canvas_to_window(q[1]), b = screen.canvas_to_window(q[3]);
      int w = 1, h = 1;
      SDL_GetWindowSize(window_, &w, &h);
      const float rx = static_cast<float>(w) / screen.width(), ry = static_cast<float>(h) / screen.height();
      SDL_Rect rect{static_cast<int>(a.x * rx), static_cast<int>(a.y * ry), static_cast<int>((b.x - a.x) * rx),
                    static_cast<int>((b.y - a.y) * ry)};
      SDL_SetTextInputRect(&rect);
    }
    SDL_StartTextInput();
    text_input_on_ = true;
  } else if (!field && text_input_on_) {
    SDL_StopTextInput();
    text_input_on_ = false;
    composition_.clear();
    renderer_->ui().set_composition({});
  }

  const int keep = device::keep_awake() ? 1 : 0;
  if (keep != screensaver_state_) {
    if (keep) {
      SDL_DisableScreenSaver();
    } else {
      SDL_EnableScreenSaver();
    }
    screensaver_state_ = keep;
  }
}

void Frontend::set_background(bool background) {
  if (background == background_) return;
  background_ = background;
  if (background) {
    pointers_.cancel_all(ui::pointer_dispatcher());
    ui::release_all_keys();
  }
  if (engine_) engine_->send_application_pause(background);
}

void Frontend::quit() {
  if (engine_) {
    engine_->request_quit();
  } else {
    engine::request_quit();
  }
  // Saved at once: nothing the loop does after a close may cost the player's progress.
  if (!preferences().flush()) log::error("frontend: closing without the last changes saved");
}

void Frontend::compose(const char* text) {
  // Only a field being edited shows a composition.
  composition_.assign(ui::focused_input_field() ? text : "");
  renderer_->ui().set_composition(composition_);
}

void Frontend::handle_event(const SDL_Event& e) {
  if (pointers_.handle(e, ui::pointer_dispatcher())) return;
  switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
      quit();
      return;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: minimized_ = false; break;
        case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
        case SDL_WINDOWEVENT_SHOWN: hidden_ = false; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: sync(); break;
        // Releases of keys held while another window has the keyboard never come here.
        case SDL_WINDOWEVENT_FOCUS_LOST: ui::release_all_keys(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_EXPOSED:
          // Some window managers restore without saying so; a window being drawn or typed into is back.
          if (window_ && !(SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)))
            minimized_ = hidden_ = false;
          break;
        default: break;
      }
      set_background(minimized_ || hidden_ || system_background_);
      return;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      system_background_ = true;
      set_background(true);
      return;
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
      system_background_ = false;
      set_background(minimized_ || hidden_);
      return;
    case SDL_TEXTINPUT:
      composition_.clear();
      renderer_->ui().set_composition({});
      ui::send_text_input(e.text.text);
      return;
    case SDL_TEXTEDITING:
      compose(e.edit.text);
      return;
    case SDL_TEXTEDITING_EXT:
      compose(e.editExt.text ? e.editExt.text : "");
      SDL_free(e.editExt.text);
      return;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = e.key.keysym.sym;
      if (key == SDLK_F12 && !e.key.repeat) {
        screenshot_requested_ = true;
      } else if (ui::focused_input_field()) {
        // While composing, these keys belong to the input method.
        if (composition_.empty() && key == SDLK_BACKSPACE) ui::send_backspace();
        if (composition_.empty() && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) ui::send_submit();
      } else if (!e.key.repeat) {
        // Keys typed into a field are text, not play.
        ui::send_key({static_cast<int>(e.key.keysym.scancode), true});
      }
      return;
    }
    case SDL_KEYUP:
      // Always delivered: a key pressed for play and released after a field took focus must end.
      ui::send_key({static_cast<int>(e.key.keysym.scancode), false});
      return;
    default:
      return;
  }
}

void Frontend::draw_hook() {
  // A minimised or hidden window shows nothing: drawing it would only cost time.
  if (window_ && background_ && !screenshot_requested_) return;
  if (!draw_every_frame_ && !screenshot_requested_) return;
  renderer_->draw();
  if (screenshot_requested_) save_requested_screenshot();
  renderer_->present();
}

std::string Frontend::screenshot_name(std::chrono::system_clock::time_point utc) {
  std::time_t t = std::chrono::system_clock::to_time_t(utc);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "-%Y%m%d-%H%M%S", &tm);
  return application_name() + buf + ".png";
}

void Frontend::save_requested_screenshot() {
  screenshot_requested_ = false;
  std::filesystem::path dir = screenshot_dir_.empty() ? data_dir() / "screenshots" : screenshot_dir_;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string base = screenshot_name(utc_now());
  base.resize(base.size() - 4);  // without ".png"
  std::filesystem::path file = dir / (base + ".png");
  // A second shot within the same second is named with -2, the next with -3; the search for a free
  // name ends at -99.
  for (int n = 2; std::filesystem::exists(file, ec) && n < 100; ++n) file = dir / (base + "-" + std::to_string(n) + ".png");
  RgbImage image;
  std::string error;
  // When reading back fails, write_png() does not run and `error` stays empty, which is how the
  // message below tells the two failures apart.
  if (renderer_->read_pixels(image) && write_png(file, image, &error)) {
    log::info("screenshot saved to {}", file.string());
  } else {
    log::error("screenshot not saved: {}", error.empty() ? "cannot read the frame back" : error);
  }
}

bool Frontend::screenshot(const std::filesystem::path& file, std::string* error) {
  return renderer_->screenshot(file, error);
}

RgbImage Frontend::read_pixels() {
  renderer_->draw();
  return renderer_->read_pixels();
}

}  // namespace engine::sdl
