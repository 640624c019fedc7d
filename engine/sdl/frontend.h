#pragma once
// The desktop front end: SDL set up for a window (or for nothing visible when headless), the
// renderer, and the two hooks it installs into the Engine:
//   input: SDL events -> UI pointers (mouse, every finger), text and editing keys to the focused
//          input field, minimise / hide / restore -> application pause notifications (the app is
//          away, and nothing is drawn, while minimised or hidden), window close
//          -> a quit that flushes the preference store; keeps the screen awake while the device asks.
//   draw:  the world, then the UI canvas, then the letterbox bars; F12 saves a screenshot.
// Audio is not SDL's: the OpenAL mixer owns it.
#include <SDL2/SDL.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/sdl/pointer_input.h"
#include "engine/sdl/renderer.h"
#include "engine/ui/sprites.h"

namespace engine::sdl {

struct FrontendOptions {
  // No window: an offscreen target drawn by the software renderer; needs no display.
  bool headless = false;
  // Window size in points (resizable; the canvas is letterboxed into whatever size it gets).
  int window_width = 450;
  int window_height = 800;
  // Size of the offscreen target when headless, in pixels.
  int offscreen_width = 720;
  int offscreen_height = 1280;
  std::string title;  // of the window; empty: the application's name
  // The window's class (X11 WM_CLASS, Wayland app id), by which a dock finds the desktop entry
  // (its StartupWMClass, or its file name); empty: SDL's default, the program's name.
  std::string window_class;
  // The window's icon, for docks and window lists; empty: none.
  ui::SpriteImage icon;
  RendererOptions renderer;
  // Draw each frame in the draw hook. Windows always do; headless runs draw only when a picture is
  // asked for, unless this is set (benchmarks).
  bool draw_every_frame = false;
  // Where F12 puts screenshots; empty: "screenshots" in the data folder.
  std::filesystem::path screenshot_dir;
};

class Frontend {
 public:
  // Null with `error` when SDL, the window, the renderer or the font cannot be set up.
  static std::unique_ptr<Frontend> create(const FrontendOptions& options, std::string& error);
  ~Frontend();
  Frontend(const Frontend&) = delete;
  Frontend& operator=(const Frontend&) = delete;

  // Adds the input and draw hooks to `engine` (moving them from any engine they were in before).
  // The engine must outlive the installation: destroy the Frontend (or uninstall()) first.
  void install(Engine& engine);
  void uninstall();

  // What the input hook does with one SDL event; tests feed events here directly.
  void handle_event(const SDL_Event& event);
  // Handles every queued SDL event, then keeps screen, text input and keep-awake in step.
  void pump();
  // While the window is away (minimised, hidden, in the background), sleeps until an event comes
  // or `timeout_ms` passes, so the loop costs almost nothing; returns at once otherwise. The event
  // is handled by the next pump().
  void wait_while_away(int timeout_ms);

  // Draws the current state and saves it as a 24-bit RGB PNG / returns its pixels.
  bool screenshot(const std::filesystem::path& file, std::string* error = nullptr);
  RgbImage read_pixels();

  // Takes the window off the screen (a quit that still has work to finish); no notice follows.
  void hide();

  // Minimised, hidden or sent to the background by the system.
  bool in_background() const { return background_; }
  bool headless() const { return window_ == nullptr; }
  SDL_Window* window() const { return window_; }
  Renderer& renderer() { return *renderer_; }
  void set_draw_every_frame(bool on) { draw_every_frame_ = on; }

  // F12's file name for a moment: "<application name>-20230101-145950.png".
  static std::string screenshot_name(std::chrono::system_clock::time_point utc);

 private:
  Frontend() = default;
  void draw_hook();
  void sync();
  void set_background(bool background);
  void save_requested_screenshot();
  void quit();
  void compose(const char* text);

  Uint32 subsystems_ = 0;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  Engine* engine_ = nullptr;
  HookId input_hook_ = 0, draw_hook_ = 0;
  PointerInput pointers_;
  bool draw_every_frame_ = false;
  bool minimized_ = false, hidden_ = false, system_background_ = false, background_ = false;
  bool text_input_on_ = false;
  int screensaver_state_ = -1;  // 0 allowed, 1 held off, -1 not set yet
  bool screenshot_requested_ = false;
  std::filesystem::path screenshot_dir_;
  std::string composition_;
  std::vector<SDL_Event> waited_;  // taken by wait_while_away(), handled by the next pump()
};

}  // namespace engine::sdl
