// The desktop's house-ad network against a small local backend, its manifest and picture checks,
// the desktop consent platform and the main-thread queue every callback goes through.
#include "engine/platform/house_ads.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/desktop_consent.h"
#include "engine/platform/device.h"
#include "engine/platform/main_thread.h"
#include "engine/platform/open_url.h"
#include "engine/platform/preference_store.h"
#include "tests/support/server_thread.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine::ads {
namespace {

// Encodes a plain picture of w by h pixels, three bytes each, as PNG. The encoder hands its output
// to the callback, which appends it to the string passed as context. A 9 by 16 picture has 432
// bytes of pixels in rows of 27.
std::string png_of(int w, int h) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3, 200);
  std::string out;
  stbi_write_png_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), n); },
                         &out, w, h, 3, rgb.data(), w * 3);
  return out;
}

// Serves a manifest and pictures the test sets, and records the events posted to it.
class AdBackend {
 public:
  // The handlers run on the server's threads while the test thread reads and changes the same
  // fields, so each handler holds the mutex for its whole answer.
  AdBackend() {
    server_.Get("/bongaro/ads/manifest.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.status = manifest_status;
      res.set_content(manifest, "application/json");
    });
    server_.Get(R"(/bongaro/ads/pictures/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // The part of the path after the folder is the key: a request for b1.png looks up "b1.png",
      // and a missing key answers 404.
      auto it = pictures.find(req.matches[1]);
      if (it == pictures.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "image/png");
    });
    server_.Post("/bongaro/ads/events", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Joins the body and the signing header, so that one comparison shows both what was sent and
      // that the signing hook ran.
      events.push_back(req.body + " " + req.get_header_value("X-Signed"));
      res.status = 201;
    });
    server_.set_keep_alive_max_count(1);  // no idle connection holds up the stop
    // Starts listening last, once the routes are registered.
    listening_.emplace(server_);
  }
  std::string base() const { return "http://" + listening_->host(); }
  std::vector<std::string> posted() {
    // Returns a copy made under the lock, which the caller can sort while more events arrive.
    std::lock_guard lock(mutex_);
    return events;
  }

  // Guards the four fields below. Don't hold it while pumping a load: the handlers need it to
  // answer.
  std::mutex mutex_;
  int manifest_status = 200;
  std::string manifest;
  std::map<std::string, std::string> pictures;
  std::vector<std::string> events;

 private:
  httplib::Server server_;
  // Declared last and so destroyed first, while the server and the fields its handlers use still
  // exist.
  std::optional<bongaro::testing::ServerThread> listening_;
};

// Gives a test its own backend and network, and collects the addresses that clicks open. Headless
// mode, the address handler, the transfers and the posted callbacks are shared by the process, so
// the destructor resets them before the members go.
class HouseAdsTest : public ::testing::Test {
 protected:
  HouseAdsTest() {
    device::set_headless(true);
    set_open_url_handler([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    // One creative of each kind, so the choice by weight has a single outcome and tests can name
    // the creative they expect.
    backend.manifest = R"({"creatives": [
      {"id": "b1", "kind": "banner", "picture": "/bongaro/ads/pictures/b1.png", "url": "https://a.example/b1", "weight": 1},
      {"id": "i1", "kind": "interstitial", "picture": "/bongaro/ads/pictures/i1.png", "url": "https://a.example/i1", "weight": 1},
      {"id": "r1", "kind": "rewarded", "picture": "/bongaro/ads/pictures/r1.png", "url": "https://a.example/r1", "weight": 1}]})";
    backend.pictures = {{"b1.png", png_of(64, 10)}, {"i1.png", png_of(9, 16)}, {"r1.png", png_of(9, 16)}};
    HouseAdSettings s;
    s.base_url = backend.base();
    // Adds the header that the backend records beside each event's body.
    s.sign = [](http::Request& r) {
      r.headers.emplace_back("X-Signed", "yes");
      return true;
    };
    s.banner_height_pixels = [] { return 112.5f; };
    network = std::make_shared<HouseAdNetwork>(s);
  }
  ~HouseAdsTest() override {
    device::set_headless(false);
    // The handler captures this fixture and must not outlive it; the same goes for callbacks still
    // waiting in a transfer or in the queue.
    set_open_url_handler(nullptr);
    http::cancel_all();
    platform::clear_posted();
  }
  // Moves transfers and the main-thread queue on until `done` or two seconds passed.
  template <class F>
  bool pump(F done) {
    // A load needs both steps: poll() brings in the answers, run_posted() runs the callbacks
    // queued for the main thread. The last done() also sees a change made in the final round.
    for (int i = 0; i < 2000 && !done(); ++i) {
      http::poll();
      platform::run_posted();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  template <class Ad>
  struct Loaded {
    // Set on failure too, so a load that failed can be told from one that has not answered.
    bool done = false;
    std::shared_ptr<Ad> ad;
    AdError error;
  };
  Loaded<RewardedAd> load_rewarded() {
    // Shared with the callback, which may still come after pump() has given up and this function
    // has returned.
    auto got = std::make_shared<Loaded<RewardedAd>>();
    network->load_rewarded("u", {}, [got](std::shared_ptr<RewardedAd> ad, AdError error) {
      *got = {true, std::move(ad), std::move(error)};
    });
    pump([&] { return got->done; });
    return *got;
  }

  AdBackend backend;
  std::shared_ptr<HouseAdNetwork> network;
  std::vector<std::string> opened;
  log::Capture log;
};

// Follows one ad from load to close. Showing, counting down and clicking change the network's
// state at once, while the ad's callbacks wait in the main-thread queue; hence run_posted() before
// each check of the counters.
TEST_F(HouseAdsTest, ARewardedAdCountsDownEarnsOnceAndReportsWhatHappened) {
  auto loaded = load_rewarded();
  ASSERT_TRUE(loaded.ad) << loaded.error.value_or("");
  EXPECT_EQ(loaded.ad->response_info(), "house creative r1");
  int opened_events = 0, closed_events = 0, earned = 0;
  loaded.ad->on_opened = [&] { ++opened_events; };
  loaded.ad->on_closed = [&] { ++closed_events; };
  loaded.ad->show([&](const Reward&) { ++earned; });
  // An ad on screen can't be shown a second time.
  EXPECT_FALSE(loaded.ad->can_show());
  ASSERT_NE(network->full_screen(), nullptr);
  EXPECT_TRUE(network->full_screen()->rewarded);
  EXPECT_EQ(network->full_screen()->creative.picture->width, 9);
  EXPECT_EQ(opened_events, 0) << "callbacks wait for the frame loop";
  platform::run_posted();
  EXPECT_EQ(opened_events, 1);

  // After 14.5 s one second is left on the countdown and closing is still barred. The next second
  // takes the total to 15.5 and ends it; the 5 s after that must not earn a second reward.
  network->advance(14.5f);
  EXPECT_EQ(network->full_screen()->seconds_left(), 1);
  EXPECT_FALSE(network->full_screen()->can_close);
  // The click opens the address but leaves the ad on screen with its countdown running.
  network->click_full_screen();
  network->advance(1);
  network->advance(5);
  platform::run_posted();
  EXPECT_EQ(earned, 1);
  EXPECT_TRUE(network->full_screen()->can_close);
  network->close_full_screen();
  platform::run_posted();
  EXPECT_EQ(closed_events, 1);
  EXPECT_EQ(network->full_screen(), nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"https://a.example/r1"});
  // Impression, click and reward make three events. They go out as HTTP requests, so the pump has
  // to run until the backend has them.
  ASSERT_TRUE(pump([&] { return backend.posted().size() == 3; }));
  auto posted = backend.posted();  // sent side by side: in any order
  std::sort(posted.begin(), posted.end());
  EXPECT_EQ(posted, (std::vector<std::string>{R"({"creative":"r1","event":"click"} yes)",
                                              R"({"creative":"r1","event":"impression"} yes)",
                                              R"({"creative":"r1","event":"reward"} yes)"}));

  // Closed before the end: nothing earned.
  auto second = load_rewarded();
  ASSERT_TRUE(second.ad);
  second.ad->show([&](const Reward&) { ++earned; });
  // At 14.5 s the first ad had not yet paid out, so 10 s is too short as well, and the count stays
  // at the 1 from that ad.
  network->advance(10);
  network->close_full_screen();
  platform::run_posted();
  EXPECT_EQ(earned, 1);
}

// Loading and showing are separate steps: the network reports a banner from show() until
// destroy(), not from the end of the load.
TEST_F(HouseAdsTest, TheBannerShowsWhenAskedAndAClickOpensItsAddress) {
  auto banner = network->create_banner("u", BannerPosition::bottom);
  bool loaded = false, clicked = false;
  banner->on_loaded = [&] { loaded = true; };
  banner->on_clicked = [&] { clicked = true; };
  banner->load({});
  ASSERT_TRUE(pump([&] { return loaded; }));
  EXPECT_EQ(network->banner(), nullptr) << "loaded, not yet shown";
  banner->show();
  ASSERT_NE(network->banner(), nullptr);
  EXPECT_EQ(network->banner()->creative.id, "b1");
  EXPECT_EQ(banner->height_in_pixels(), 112.5f);
  // One click has two effects: the address goes to the handler, and on_clicked is queued for the
  // next run_posted().
  network->click_banner();
  platform::run_posted();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(opened, std::vector<std::string>{"https://a.example/b1"});
  banner->destroy();
  EXPECT_EQ(network->banner(), nullptr);
  EXPECT_EQ(banner->height_in_pixels(), 112.5f) << "the size stays: the game keeps the banner's room";
}

// Each case breaks one thing in a working backend and expects a load that ends with no ad and a
// text naming the cause. Two more loads have no backend to answer them.
TEST_F(HouseAdsTest, LoadsFailWithAClearTextAndNothingElse) {
  struct Case {
    const char* name;
    std::function<void(AdBackend&)> setup;
    const char* error;
  };
  // The texts are parts of the full message. Cutting the PNG to 40 bytes leaves its signature and
  // header chunk whole (8 + 25 = 33 bytes), so the refusal has to come from the data after them.
  const std::vector<Case> cases = {
      {"manifest not found", [](AdBackend& b) { b.manifest_status = 404; }, "the ad backend answered 404"},
      {"manifest not JSON", [](AdBackend& b) { b.manifest = "{"; }, "the ad backend's manifest is malformed"},
      {"no rewarded creative", [](AdBackend& b) { b.manifest = R"({"creatives": []})"; }, "has no rewarded creative"},
      {"picture missing", [](AdBackend& b) { b.pictures.erase("r1.png"); }, "did not give the picture of r1: 404"},
      {"picture cut off", [](AdBackend& b) { b.pictures["r1.png"].resize(40); }, "the picture of r1 is refused"},
      {"picture not a PNG", [](AdBackend& b) { b.pictures["r1.png"] = "GIF89a"; }, "the picture of r1 is refused"},
      {"unsafe picture path",
       [](AdBackend& b) {
         // The ".." in the path rules the creative out when the manifest is read, so the load
         // reports a missing creative and not a missing picture.
         b.manifest = R"({"creatives": [{"id": "r1", "kind": "rewarded", "picture": "/bongaro/ads/pictures/../x.png",
                          "url": "https://a.example/", "weight": 1}]})";
       },
       "has no rewarded creative"},
  };
  const std::string manifest = backend.manifest;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Restores the working state before the case breaks it, so no case inherits the damage of
      // the one before. The block ends before the load, since the handlers wait for this same
      // mutex.
      std::lock_guard lock(backend.mutex_);
      backend.manifest_status = 200;
      backend.manifest = manifest;
      backend.pictures["r1.png"] = png_of(9, 16);
      c.setup(backend);
    }
    // A new network for each case, as one that has already loaded r1 may have its picture in
    // memory and would not notice a broken one.
    auto fresh = std::make_shared<HouseAdNetwork>(HouseAdSettings{backend.base(), {}, {}, 10, {}, 3, 15});
    network = fresh;
    auto loaded = load_rewarded();
    ASSERT_TRUE(loaded.done);
    EXPECT_EQ(loaded.ad, nullptr);
    ASSERT_TRUE(loaded.error);
    EXPECT_NE(loaded.error->find(c.error), std::string::npos) << *loaded.error;
  }
  network = std::make_shared<HouseAdNetwork>(HouseAdSettings{});
  auto offline = load_rewarded();
  EXPECT_EQ(offline.error.value_or(""), "no ad backend");
  // No backend is expected at this local port, so the failure is that of the connection and not of
  // an answer.
  network = std::make_shared<HouseAdNetwork>(HouseAdSettings{"http://127.0.0.1:9", {}, {}, 10, {}, 3, 15});
  auto unreachable = load_rewarded();
  EXPECT_NE(unreachable.error.value_or("").find("the ad backend is unreachable"), std::string::npos);
}

TEST_F(HouseAdsTest, InAWindowPicturesAreDecodedBesideTheFrameLoop) {
  // Undoes the constructor's headless mode, so the load goes through the path used with a window.
  device::set_headless(false);
  auto loaded = load_rewarded();
  ASSERT_TRUE(loaded.ad) << loaded.error.value_or("");
  // A second load of the same creative takes its decoded picture from memory.
  auto again = load_rewarded();
  ASSERT_TRUE(again.ad);
}

TEST_F(HouseAdsTest, WeightsShareTheLoadsOut) {
  // Weights 9 and 1 should give about 90 and 10 of 100 loads; the bounds of 75 and 2 leave room
  // for chance. The banner's weight of 100 must not count among the rewarded ones: if it did,
  // "often" would get about 9 loads in 110.
  backend.manifest = R"({"creatives": [
    {"id": "often", "kind": "rewarded", "picture": "/bongaro/ads/pictures/r1.png", "url": "https://a.example/", "weight": 9},
    {"id": "rare", "kind": "rewarded", "picture": "/bongaro/ads/pictures/r1.png", "url": "https://a.example/", "weight": 1},
    {"id": "other", "kind": "banner", "picture": "/bongaro/ads/pictures/r1.png", "url": "https://a.example/", "weight": 100}]})";
  std::map<std::string, int> seen;
  for (int i = 0; i < 100; ++i) {
    auto loaded = load_rewarded();
    ASSERT_TRUE(loaded.ad);
    ++seen[loaded.ad->response_info()];
  }
  EXPECT_EQ(seen.count("house creative other"), 0u);
  EXPECT_GT(seen["house creative often"], 75);
  EXPECT_GT(seen["house creative rare"], 2);
}

// Takes the consent through unknown, required and obtained, once for each answer. A second object
// on the same preferences then plays the next run of the program.
TEST(DesktopConsent, RequiredUntilAnsweredAndTheAnswerIsKept) {
  PreferenceStore prefs;
  // The preferences are reached through a global pointer to this local store, so the pointer is
  // cleared at the end of the test.
  set_preferences(&prefs);
  for (bool accept : {true, false}) {
    // Without this the second round would find the first round's answer and start out as obtained.
    prefs.delete_all();
    auto consent = std::make_shared<DesktopConsent>(true);
    EXPECT_EQ(consent->status(), ConsentStatus::unknown);
    consent->update({}, nullptr);
    EXPECT_EQ(consent->status(), ConsentStatus::required);
    EXPECT_TRUE(consent->form_available());
    std::shared_ptr<ConsentForm> form;
    // The form comes through the main-thread queue, so it is there after run_posted() and not when
    // load_form() returns.
    consent->load_form([&](std::shared_ptr<ConsentForm> f, ConsentError) { form = std::move(f); });
    platform::run_posted();
    ASSERT_TRUE(form);
    // An answer counts while the form is showing; before that accept() returns false and changes
    // nothing that the later checks see.
    EXPECT_FALSE(consent->accept()) << "no form shown yet";
    bool dismissed = false;
    // No error in the callback means the form was closed by an answer.
    form->show([&](ConsentError e) { dismissed = !e; });
    EXPECT_TRUE(consent->form_showing());
    EXPECT_TRUE(accept ? consent->accept() : consent->decline());
    platform::run_posted();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(consent->status(), ConsentStatus::obtained);
    EXPECT_EQ(consent->personalised(), accept);

    // The next run remembers the answer.
    auto next = std::make_shared<DesktopConsent>(true);
    next->update({}, nullptr);
    // Declining is an answer too: it is kept like a yes, and the user is not asked again.
    EXPECT_EQ(next->status(), ConsentStatus::obtained);
    EXPECT_FALSE(next->form_available());
  }
  auto not_required = std::make_shared<DesktopConsent>(false);
  // Removes the stored answer, so that the status comes from the constructor's flag and not from
  // the last round.
  prefs.delete_all();
  not_required->update({}, nullptr);
  EXPECT_EQ(not_required->status(), ConsentStatus::not_required);
  EXPECT_FALSE(not_required->form_available());
  platform::clear_posted();
  set_preferences(nullptr);
}

// Posting queues a callback from any thread; run_posted() runs on its own thread what was queued
// when it began.
TEST(MainThread, CallbacksPostedFromOtherThreadsRunInOrderOnTheCaller) {
  platform::clear_posted();
  std::vector<int> ran;
  const auto main_id = std::this_thread::get_id();
  std::atomic<bool> elsewhere{false};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      platform::post_to_main([&ran, &elsewhere, main_id, i] {
        elsewhere = elsewhere || std::this_thread::get_id() != main_id;
        ran.push_back(i);
      });
  });
  // After the join all three callbacks are queued, and the worker no longer touches anything the
  // test reads.
  worker.join();
  EXPECT_TRUE(ran.empty());
  // What a callback posts waits for the next run.
  platform::post_to_main([&ran] { platform::post_to_main([&ran] { ran.push_back(9); }); });
  // Runs four callbacks: the worker's three, and the one that merely queues the 9. The 9 joins the
  // list in the second run.
  platform::run_posted();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(elsewhere);
  platform::run_posted();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 9}));
}

}  // namespace
}  // namespace engine::ads
