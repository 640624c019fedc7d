#include "app/bongaro/game_app.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/bongaro/backend_setup.h"
#include "app/bongaro/page_addresses.h"
#include "app/bongaro/prefs_dump.h"
#include "src/assets/app_icon.h"
#include "app/bongaro/script_paths.h"
#include "engine/audio/mixer.h"
#include "engine/core/application_name.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/platform/device.h"
#include "engine/platform/folders.h"
#include "engine/platform/http.h"
#include "engine/platform/network.h"
#include "engine/platform/platform.h"
#include "engine/platform/preference_file.h"
#include "engine/platform/preference_store.h"
#include "engine/platform/share_sheet.h"
#include "engine/platform/store_review.h"
#include "engine/platform/splash.h"
#include "engine/sdl/desktop_share_sheet.h"
#include "engine/sdl/desktop_store_review.h"
#include "engine/sdl/frontend.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/keys.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "src/ads/house_ads_setup.h"
#include "src/assets/icons.h"
#include "src/build_settings.h"
#include "src/game/game_settings.h"
#include "src/scenes/scene_registry.h"

namespace bongaro::app {
namespace {

// Script pointers get their own ids so several pads can be held at once.
int script_pointer_id(int pad) { return 100 + pad; }

std::string line_error(const ScriptCommand& c, const std::string& why) {
  return "line " + std::to_string(c.line) + ": " + why;
}

}  // namespace

GameApp::GameApp() = default;

// The shared preference pointer is cleared only after shutdown, whose last pause may still store
// values, and before the prefs_ member it points to is destroyed.
GameApp::~GameApp() {
  shutdown();
  engine::set_preferences(nullptr);
}

// Also answers before start has built the engine, with false.
bool GameApp::quit_requested() const { return engine_ && engine_->quit_requested(); }

std::string GameApp::start(const Options& options) {
  options_ = options;
  engine::set_application_name(kApplicationName);
  if (!options.log_file.empty()) engine::log::configure(engine::log::Level::info, options.log_file);
  if (!options.data_dir.empty()) engine::set_data_dir(options.data_dir);

  prefs_ = engine::PreferenceStore::open(engine::preferences_path());
  if (!prefs_) return "cannot open the preference store in " + engine::data_dir().string();
  engine::set_preferences(prefs_.get());

  reset_game_settings();
  if (std::string error = apply_page_addresses(game_settings(), [](const char* name) { return std::getenv(name); });
      !error.empty())
    return error;
  engine::device::set_headless(options.headless);
  engine::device::set_app_version(build::kVersion);
  engine::set_splash_duration(options.splash_seconds);
  engine_ = std::make_unique<engine::Engine>();
  if (options.seed) engine::random().seed(*options.seed);
  if (options.fixed_step) engine::time().set_fixed_delta_time(*options.fixed_step);
  // Headless runs are reproducible: their clock starts where the command line says (or now) and
  // advances with game time only.
  if (options.utc) {
    engine::set_simulated_utc(*options.utc);
  } else if (options.headless) {
    engine::set_simulated_utc(std::chrono::system_clock::now());
  }
  engine::install_tweens(*engine_);
  engine::platform::install(*engine_);
  engine::platform::install_preference_autosave(*engine_, kPreferencesAutosaveSeconds);
  if (std::string error = setup_backend(options, *engine_); !error.empty()) return error;
  setup_house_ads(options.consent_required, options.headless);
  engine_->add_hook(engine::Phase::input, [this] {
    auto events = std::move(input_queue_);
    input_queue_.clear();
    for (auto& e : events) e();
  });

  engine::sdl::FrontendOptions front;
  front.headless = options.headless;
  // The desktop entry's name (packaging/org.bongaro.Bongaro.desktop, StartupWMClass).
  front.window_class = "org.bongaro.Bongaro";
  if (!options.headless && !assets::draw_app_icon(64, front.icon)) front.icon = {};
  std::string front_error;
  frontend_ = engine::sdl::Frontend::create(front, front_error);
  if (!frontend_) return front_error;
  frontend_->install(*engine_);
  engine::share::set_sheet(std::make_unique<engine::sdl::DesktopShareSheet>(game_settings().share_web_url));
  engine::review::set_facility(std::make_unique<engine::sdl::DesktopStoreReview>(game_settings().store_url));
  // Skin, barrel and ranking pictures, drawn once from their models.
  assets::build_icons();

  mixer_ = std::make_unique<engine::audio::Mixer>();
  if (!mixer_->open(options.headless ? engine::audio::Mode::loopback : engine::audio::Mode::automatic))
    engine::log::warn("no audio output; the game runs silent");

  scenes::register_all();
  const std::string first = scenes::start_scene();
  if (!engine::scenes().has_scene(first)) return "the scene \"" + first + "\" is not built into this game";
  engine::scenes().load_now(first);
  return {};
}

void GameApp::queue_input(std::function<void()> event) { input_queue_.push_back(std::move(event)); }

void GameApp::settle_transfers() {
  // Headless time is simulated: network answers arrive "within the frame", so a run's timing
  // does not depend on how fast loopback answers compared with how fast frames run. Transfers
  // that do not end within a few real seconds are left pending, and frames go on without
  // waiting again until nothing is pending. While the app is away, answers wait for its return,
  // so only the transfers themselves are waited for.
  auto& http = engine::http::client();
  const bool away = engine_->away();
  auto waiting = [&] { return away ? http.in_flight() : http.pending(); };
  if (waiting() == 0) {
    settle_gave_up_ = false;
    return;
  }
  if (settle_gave_up_) return;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (waiting() > 0) {
    if (away) {
      http.transfer();
    } else {
      http.poll();
    }
    if (waiting() == 0) break;
    if (std::chrono::steady_clock::now() >= until) {
      settle_gave_up_ = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void GameApp::finish_transfers(double seconds) {
  // The departure's upload carries the session's last score: it gets a moment to reach the server.
  auto& http = engine::http::client();
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (http.in_flight() > 0 && std::chrono::steady_clock::now() < until) {
    http.transfer();
    if (http.in_flight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (http.in_flight() > 0) engine::log::warn("http: {} transfers still under way at the quit", http.in_flight());
}

void GameApp::frame(float dt) {
  if (options_.headless) settle_transfers();
  // Away, nothing is heard and every sound stands still until the return.
  if (mixer_ && mixer_->is_open()) mixer_->set_paused(engine_->away());
  // A loopback device only moves its voices on when told, so sounds end on time in headless runs.
  if (mixer_ && mixer_->is_open() && mixer_->mode() == engine::audio::Mode::loopback) mixer_->advance(dt);
  engine_->step(dt);
  if (mixer_ && mixer_->is_open()) mixer_->set_paused(engine_->away());
}

// Splits the time into headless frames and one shorter rest: 0.04 seconds gives two frames of 1/60
// and one of about 0.0067. The 1e-6 limit keeps rounding from adding an almost empty frame at the
// end. A quit request ends it early.
void GameApp::advance(float seconds) {
  double left = seconds;
  while (left > 1e-6 && !engine_->quit_requested()) {
    float dt = static_cast<float>(std::min<double>(kHeadlessFrame, left));
    frame(dt);
    left -= dt;
  }
}

namespace {

// The control of that kind on the object the command names, or nullptr with the line's error.
template <class Control>
Control* script_control(const ScriptCommand& c, const char* kind, std::string& error) {
  engine::Object* target = find_script_object(c.text);
  if (!target) {
    error = line_error(c, "no active object named \"" + c.text + "\"");
    return nullptr;
  }
  auto* control = target->get<Control>();
  if (!control) error = line_error(c, "\"" + c.text + "\" is not a " + kind);
  return control;
}

// Acts on the control when the input is handled, if its object is still there by then.
template <class Control, class Action>
std::function<void()> on_control(Control& control, Action action) {
  engine::WeakRef<engine::Object> ref(control.object());
  return [ref, action] {
    if (engine::Object* o = ref.get())
      if (auto* found = o->get<Control>()) action(*found);
  };
}

}  // namespace

std::string GameApp::execute(const ScriptCommand& c) {
  using Kind = ScriptCommand::Kind;
  switch (c.kind) {
    case Kind::wait:
      advance(c.seconds);
      return {};
    case Kind::press:
    case Kind::toggle:
    case Kind::slide:
      return execute_control(c);
    case Kind::tap:
    case Kind::down:
    case Kind::up:
      return execute_pad(c);
    case Kind::key: {
      const int sc = c.scancode;
      queue_input([sc] { engine::ui::send_key({sc, true}); });
      frame(kHeadlessFrame);
      queue_input([sc] { engine::ui::send_key({sc, false}); });
      frame(kHeadlessFrame);
      return {};
    }
    case Kind::background:
    case Kind::foreground: {
      bool paused = c.kind == Kind::background;
      queue_input([this, paused] { engine_->send_application_pause(paused); });
      frame(kHeadlessFrame);
      return {};
    }
    case Kind::offline:
      engine::network::force(false);
      return {};
    case Kind::online:
      engine::network::force(true);
      return {};
    case Kind::screenshot: {
      std::string error;
      if (!frontend_->screenshot(c.text, &error)) return line_error(c, "screenshot failed: " + error);
      return {};
    }
    case Kind::quit:
      engine_->request_quit();
      return {};
    case Kind::ad:
    case Kind::consent:
      return execute_ad(c);
  }
  return line_error(c, "unknown command");
}

// press, toggle and slide: the named control, used as a player would, then a frame.
std::string GameApp::execute_control(const ScriptCommand& c) {
  using Kind = ScriptCommand::Kind;
  std::string error;
  if (c.kind == Kind::press) {
    auto* button = script_control<engine::ui::Button>(c, "button", error);
    if (!button) return error;
    queue_input(on_control(*button, [](engine::ui::Button& b) { b.click(); }));
  } else if (c.kind == Kind::toggle) {
    auto* toggle = script_control<engine::ui::Toggle>(c, "toggle", error);
    if (!toggle) return error;
    if (!toggle->is_interactable()) return line_error(c, "\"" + c.text + "\" cannot be used now");
    queue_input(on_control(*toggle, [](engine::ui::Toggle& t) { t.toggle(); }));
  } else {
    auto* slider = script_control<engine::ui::Slider>(c, "slider", error);
    if (!slider) return error;
    if (!slider->is_interactable()) return line_error(c, "\"" + c.text + "\" cannot be used now");
    if (c.value < slider->min_value() || c.value > slider->max_value())
      return line_error(c, fmt::format("\"{}\" takes {} to {}", c.text, slider->min_value(), slider->max_value()));
    const float value = c.value;
    queue_input(on_control(*slider, [value](engine::ui::Slider& s) { s.set_value(value); }));
  }
  frame(kHeadlessFrame);
  return {};
}

// tap, down and up: a pointer at the middle of the pad, each half on a frame of its own.
std::string GameApp::execute_pad(const ScriptCommand& c) {
  using Kind = ScriptCommand::Kind;
  std::string name = "pad" + std::to_string(c.pad);
  engine::Object* pad = engine::find(name);
  if (!pad) return line_error(c, "no active pad \"" + name + "\"");
  auto* rect = pad->get<engine::ui::RectTransform>();
  if (!rect) return line_error(c, "\"" + name + "\" has no place on the screen");
  auto q = rect->corners();
  engine::Vec2 center{(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2};
  int id = script_pointer_id(c.pad);
  if (c.kind != Kind::up) {
    queue_input([center, id] { engine::ui::pointer_dispatcher().pointer_down(center, id); });
    frame(kHeadlessFrame);
  }
  if (c.kind != Kind::down) {
    queue_input([center, id] { engine::ui::pointer_dispatcher().pointer_up(center, id); });
    frame(kHeadlessFrame);
  }
  return {};
}

void GameApp::shutdown() {
  if (shut_down_ || !engine_) return;
  shut_down_ = true;
  // The window goes at once; what follows is the departure's own work.
  if (frontend_) frontend_->hide();
  // Quitting is leaving: the game records its departure before the last flush, as it does when it
  // goes to the background.
  engine_->send_application_pause(true);
  finish_transfers(kQuitTransferSeconds);
  engine::platform::shutdown();
  stop_house_ads();
  stop_backend();
}

int GameApp::run_script(const std::vector<ScriptCommand>& commands) {
  for (const ScriptCommand& c : commands) {
    if (engine_->quit_requested()) break;
    std::string error = execute(c);
    if (!error.empty()) {
      std::cerr << "bongaro: " << options_.script << ": " << error << "\n";
      // A failed command still ends in a clean shutdown, so what was played up to there is kept,
      // but the exit status is 2.
      shutdown();
      return 2;
    }
  }
  shutdown();
  return 0;
}

void GameApp::interactive_turn() {
  using clock = std::chrono::steady_clock;
  if (options_.headless) {
    frame(kHeadlessFrame);
    return;
  }
  // A minimised or hidden window waits for its events instead of running frames flat out.
  frontend_->wait_while_away(kAwayWaitMilliseconds);
  const auto now = clock::now();
  if (last_turn_ == clock::time_point{}) last_turn_ = now;
  const float dt = std::chrono::duration<float>(now - last_turn_).count();
  last_turn_ = now;
  frame(dt);
  if (!frontend_->in_background()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int GameApp::run_interactive() {
  while (!engine_->quit_requested()) interactive_turn();
  shutdown();
  return 0;
}

int GameApp::run(const Options& options) {
  if (options.help) {
    std::cout << usage_text();
    return 0;
  }
  if (options.version) {
    std::cout << build::kVersion << "\n";
    return 0;
  }
  // The whole script is read and parsed before the game starts, so a mistake in its last line is
  // reported before any command has run.
  std::vector<ScriptCommand> commands;
  if (!options.script.empty()) {
    std::ifstream in(options.script, std::ios::binary);
    if (!in) {
      std::cerr << "bongaro: cannot read the script " << options.script << "\n";
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    ScriptParse parsed = parse_script(text.str());
    if (!parsed.error.empty()) {
      std::cerr << "bongaro: " << options.script << ": " << parsed.error << "\n";
      return 2;
    }
    commands = std::move(parsed.commands);
  }
  if (options.dump_prefs) {
    // A look only: the store is read as it is, and nothing on disk changes.
    engine::set_application_name(kApplicationName);
    if (!options.data_dir.empty()) engine::set_data_dir(options.data_dir);
    std::string why;
    auto values = engine::PreferenceFile::inspect(engine::data_dir_location() / engine::kPreferencesFileName, why);
    if (!values) {
      std::cerr << "bongaro: " << why << "\n";
      return 1;
    }
    std::cout << dump_preferences(*values) << "\n";
    return 0;
  }
  std::string error = start(options);
  // If start failed after building the engine, the destructor does the shutdown.
  if (!error.empty()) {
    std::cerr << "bongaro: " << error << "\n";
    return 1;
  }
  // The file name decides, not the command list: a script without commands starts the game and
  // shuts it down at once.
  return options.script.empty() ? run_interactive() : run_script(commands);
}

}  // namespace bongaro::app
