// The house ads the server serves: the manifest's checks, the pictures' checks, the routes under
// /bongaro/ads/, the signed event counts and their report in `stats`.
#include "server/api/ads_api.h"
#include "server/cli.h"
#include "server/server_options.h"
#include "tests/server/support.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <atomic>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

namespace server {
namespace {

using nlohmann::json;
using testing::TempDir;
using testing::test_now;

constexpr const char* kHost = "127.0.0.1:8443";

// Keeps the server's log lines while it lives.
class LogLines {
 public:
  // The ring holds the last 200 lines, so a test that logs more loses its oldest ones. previous_
  // is taken in the initialiser list, before the body swaps the default logger; taken later it
  // would be this test logger itself.
  LogLines() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200)), previous_(spdlog::default_logger()) {
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
  }
  // Puts the earlier logger back, so lines logged after this object is gone no longer reach the
  // ring. Whatever a test wants captured has to be logged while its LogLines is in scope.
  ~LogLines() { spdlog::set_default_logger(previous_); }
  bool contains(const std::string& text) const { return count(text) > 0; }
  // Counts lines, not occurrences: a line adds 1 when it holds the text at all, however many
  // times.
  int count(const std::string& text) const {
    int n = 0;
    for (const auto& line : sink_->last_formatted()) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

// Reads in binary, so that pictures can be compared byte for byte. A file that cannot be opened
// gives an empty string rather than an error.
std::string read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, closed at the end of the statement, so the whole text is on disk
// before a test's next line asks for a reload.
void write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Each bad entry travels beside a good one, which shows that one refusal costs only its own entry
// and that the entries keep their places in the result.
TEST(AdsManifest, KeepsGoodEntriesAndSaysWhyEachBadOneIsLeftOut) {
  const json good = {{"id", "a"}, {"kind", "banner"}, {"picture", "a.png"}, {"url", "https://x.example/"}, {"weight", 2}};
  struct Case {
    const char* member;
    json value;
    const char* why;
  };
  for (const Case& c : {Case{"id", "", "\"id\""}, Case{"id", "a/b", "\"id\""}, Case{"kind", "video", "\"kind\""},
                        Case{"picture", "../app_key.png", "\"picture\""}, Case{"picture", "a.gif", "\"picture\""},
                        Case{"picture", 3, "\"picture\""}, Case{"url", "javascript:alert(1)", "\"url\""},
                        Case{"url", "https:// x", "\"url\""}, Case{"url", "https:///path", "\"url\""},
                        Case{"weight", 0, "\"weight\""}, Case{"weight", 1.5, "\"weight\""},
                        Case{"weight", "1", "\"weight\""}}) {
    json bad = good;
    // The new id comes before the changed member. With "a" in both entries the second would be
    // refused as a duplicate, and the case would prove nothing about the member it is meant for;
    // the two "id" cases then overwrite "b" with their own value.
    bad["id"] = "b";
    bad[c.member] = c.value;
    std::string error;
    const auto entries = parse_ads_manifest(json({{"creatives", {good, bad}}}).dump(), &error);
    // error is for the manifest as a whole. A bad entry reports in its own error member and leaves
    // this one empty.
    EXPECT_EQ(error, "");
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries[0].creative);
    EXPECT_EQ(entries[0].creative->weight, 2);
    EXPECT_FALSE(entries[1].creative) << c.member << " " << c.value;
    EXPECT_NE(entries[1].error.find(c.why), std::string::npos) << entries[1].error;
  }
  std::string error;
  // Both entries carry the id "a": the second, at index 1, is the one without a creative.
  EXPECT_FALSE(parse_ads_manifest(json({{"creatives", {good, good}}}).dump(), &error)[1].creative);
  // Here the document itself is unusable: empty, cut off, an array instead of an object, or
  // "creatives" not being an array. No entries come back and error says why; it is cleared each
  // time so that one text's message cannot stand in for the next.
  for (const char* text : {"", "{", "[]", "{\"creatives\": {}}"}) {
    error.clear();
    EXPECT_TRUE(parse_ads_manifest(text, &error).empty());
    EXPECT_NE(error, "") << text;
  }
}

// An Api over a store in a temporary folder, with the ads folder under the same data folder.
// Requests go straight to handle(), with no socket, and time is whatever now_ holds.
class AdsApiTest : public ::testing::Test {
 protected:
  AdsApiTest() {
    store_ = testing::open_store(dir_.path());
    api_ = std::make_unique<Api>(*store_, ApiSettings{"app-key", "client-secret", std::chrono::minutes(15), 4096,
                                                      dir_.path() / "version_and.txt", [this] { return now_; },
                                                      RecordSchema::game_default(), RateLimits{}, {}, {}, {}});
    // The folder does not exist yet. Serving it fills it with the default creatives, which the
    // tests below count on without writing any themselves.
    api_->serve_ads(folder());
  }
  std::filesystem::path folder() const { return ads_folder(dir_.path()); }

  // Sends no application key, timestamp or signature, so a 200 also shows that the route needs
  // none.
  ApiResponse get(const std::string& target) const {
    return api_->handle(ApiRequest{"GET", target, kHost, {}, {}, {}, "", "127.0.0.1", std::nullopt});
  }
  // With sign false the request still has a well-formed signature, only made with another secret,
  // so it is refused for the mismatch and not for a missing header. The body is not among the
  // values signed.
  ApiResponse post_event(const json& body, bool sign = true) const {
    const std::string target = "/bongaro/ads/events";
    const auto h = sign_request("POST", kHost, target, "app-key", sign ? "client-secret" : "guess", now_);
    return api_->handle(
        ApiRequest{"POST", target, kHost, "app-key", h.timestamp, h.signature, body.dump(), "127.0.0.1", std::nullopt});
  }
  // Goes through the manifest route, so tests count what clients are given and not what the file
  // on disk lists.
  json creatives() const {
    const auto r = get("/bongaro/ads/manifest.json");
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body)["creatives"];
  }

  // The order matters: members are destroyed from the last to the first, so api_ goes before the
  // store it refers to, and the folder goes after both.
  TempDir dir_;
  std::unique_ptr<DataStore> store_;
  std::unique_ptr<Api> api_;
  Clock::time_point now_ = test_now();
};

// The manifest gives each picture as a request target, which is why it can be passed to get() as
// it stands. The sizes it states are checked against the picture actually sent.
TEST_F(AdsApiTest, AFirstStartServesItsOwnCreativeOfEveryKind) {
  const json list = creatives();
  ASSERT_EQ(list.size(), 3u);
  std::set<std::string> kinds;
  for (const auto& c : list) {
    kinds.insert(c["kind"].get<std::string>());
    const auto picture = get(c["picture"].get<std::string>());
    ASSERT_EQ(picture.status, 200) << c.dump();
    EXPECT_EQ(picture.content_type, "image/png");
    const PictureCheck check = check_ad_picture(picture.body);
    EXPECT_EQ(check.error, "");
    EXPECT_EQ(check.width, c["width"].get<int>());
    EXPECT_EQ(check.height, c["height"].get<int>());
  }
  // Three entries and three different kinds together mean exactly one creative of each.
  EXPECT_EQ(kinds, (std::set<std::string>{"banner", "interstitial", "rewarded"}));
  // Only listed pictures, by name: no other file of the folder or beyond it.
  for (const char* target : {"/bongaro/ads/pictures/../../app_key", "/bongaro/ads/pictures/manifest.json",
                             "/bongaro/ads/pictures/stats.sqlite3", "/bongaro/ads/pictures/", "/bongaro/ads/other"})
    EXPECT_EQ(get(target).status, 404) << target;
}

// The folder holds the counts beside the rest of the data folder: owner-only, whatever the
// umask, and tightened when an older build left it open.
TEST_F(AdsApiTest, TheFolderIsOwnerOnly) {
  // Keeps the permission bits only, so that the comparison with owner_all is exact.
  const auto mode = [](const std::filesystem::path& p) {
    return std::filesystem::status(p).permissions() & std::filesystem::perms::mask;
  };
  EXPECT_EQ(mode(folder()), std::filesystem::perms::owner_all);
  // Opens the folder to reading and entering by group and others, 0755, and expects the second
  // serve_ads to bring it back to 0700.
  std::filesystem::permissions(folder(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
  api_->serve_ads(folder());
  EXPECT_EQ(mode(folder()), std::filesystem::perms::owner_all);
}

// SIGHUP's reload reads a picture replaced under the same name, which the manifest does not show.
TEST_F(AdsApiTest, AReloadReadsAReplacedPicture) {
  const json before = creatives();
  // Turns a picture's request target into its file name by taking what follows the last slash: a
  // target ending in "/pictures/x.png" gives "x.png".
  const auto file = [](const json& c) {
    const auto path = c["picture"].get<std::string>();
    return path.substr(path.rfind('/') + 1);
  };
  const std::string picture = before[0]["picture"].get<std::string>();
  const auto manifest_time = std::filesystem::last_write_time(folder() / "manifest.json");
  std::filesystem::copy_file(folder() / file(before[1]), folder() / file(before[0]),
                             std::filesystem::copy_options::overwrite_existing);
  // Leaves the manifest with the same text and the same time as before, so nothing about it can
  // tell the catalog that a picture changed.
  std::filesystem::last_write_time(folder() / "manifest.json", manifest_time);
  // Taken after the file was replaced but before the reload, so it has to be the old bytes still
  // in service. Asking after the reload would make both reads equal.
  const auto stale = get(picture).body;
  api_->reload_ads();
  const auto fresh = get(picture).body;
  EXPECT_NE(stale, fresh);
  EXPECT_EQ(fresh, get(before[1]["picture"].get<std::string>()).body);
}

TEST_F(AdsApiTest, RefusesBadPicturesAndManifestsWithALogLineAndServesTheRest) {
  LogLines log;
  const std::string good = read(folder() / "festival_banner.png");
  // Half of a real picture begins like a good one, so only a check that goes beyond its start can
  // refuse it. text.png is wrong from its first byte, and gone.png below is never written.
  write(folder() / "cut.png", good.substr(0, good.size() / 2));
  write(folder() / "text.png", "not a picture");
  // The additions go onto the manifest already in use, so the three good creatives stay listed and
  // must survive the four bad entries.
  json manifest = json::parse(read(folder() / kAdsManifestFile));
  manifest["creatives"].push_back({{"id", "cut"}, {"kind", "banner"}, {"picture", "cut.png"}, {"url", "https://x.example"}, {"weight", 1}});
  manifest["creatives"].push_back({{"id", "text"}, {"kind", "banner"}, {"picture", "text.png"}, {"url", "https://x.example"}, {"weight", 1}});
  manifest["creatives"].push_back({{"id", "gone"}, {"kind", "banner"}, {"picture", "gone.png"}, {"url", "https://x.example"}, {"weight", 1}});
  // This entry has neither kind, picture nor address, so it fails as an entry and not over its
  // picture.
  manifest["creatives"].push_back({{"id", "bad kind"}});
  write(folder() / kAdsManifestFile, manifest.dump());
  api_->reload_ads();
  EXPECT_EQ(creatives().size(), 3u);
  EXPECT_TRUE(log.contains("creative cut left out"));
  EXPECT_TRUE(log.contains("creative text left out"));
  EXPECT_TRUE(log.contains("creative gone left out"));
  EXPECT_TRUE(log.contains("left out of"));

  // A manifest that does not parse leaves the creatives loaded before in service; a removed one
  // ends them.
  write(folder() / kAdsManifestFile, "{\"creatives\": [");
  api_->reload_ads();
  EXPECT_EQ(creatives().size(), 3u);
  // One reload is enough for the line. catch_up is more patient: in
  // AManifestBeingWrittenKeepsTheCreativesBeforeIt the half-written texts it meets are not logged.
  EXPECT_TRUE(log.contains("refused")) << "an operator's reload says why at once";
  std::filesystem::remove(folder() / kAdsManifestFile);
  api_->reload_ads();
  EXPECT_EQ(creatives().size(), 0u);
}

// Pictures decode on the catalog's own thread; the catalog's readers take what is in service.
class AdsCatalogTest : public ::testing::Test {
 protected:
  AdsCatalogTest() { EXPECT_TRUE(write_default_ads(folder_)); }
  json manifest() const { return json::parse(read(folder_ / kAdsManifestFile)); }
  // Keeps the list's order, so comparing the results checks the order of the creatives as well as
  // which are there.
  static std::vector<std::string> ids(const std::vector<AdCreative>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.id);
    return out;
  }

  TempDir dir_;
  // Built from dir_, so it has to stay declared after it.
  std::filesystem::path folder_ = dir_.path() / "ads";
};

// An editor or a copy writes the manifest in place: whatever moment of the write the catalog
// reads, the creatives before it stay until the whole new manifest is there, and the halves read
// on the way leave no log line. A manifest that stays broken is logged once.
TEST_F(AdsCatalogTest, AManifestBeingWrittenKeepsTheCreativesBeforeIt) {
  // Declared before the catalog, so it catches the lines of its first load and outlives it.
  LogLines log;
  AdsCatalog catalog(folder_, AdsCatalogOptions{std::chrono::hours(1), {}});  // reads at catch_up only
  const json all = manifest();
  json fewer = all;
  fewer["creatives"].erase(fewer["creatives"].begin());
  // texts[0] lacks the first creative and texts[1] has them all. The rounds write them in turn, so
  // every finished write changes the list.
  const std::string texts[2] = {fewer.dump(2), all.dump(2)};
  const auto all_ids = ids(catalog.creatives());
  ASSERT_EQ(all_ids.size(), 3u);
  const std::vector<std::string> fewer_ids(all_ids.begin() + 1, all_ids.end());

  std::atomic<bool> writing = true;
  std::atomic<int> empty_reads = 0, reads = 0;
  std::thread reader([&] {
    while (writing) {
      // The rewarded creative is in both texts, so its picture must be found at every moment. An
      // empty list or a missing picture adds 1.
      empty_reads += catalog.creatives().empty() || !catalog.picture("festival_rewarded.png");
      ++reads;
    }
  });
  for (int round = 0; round < 60; ++round) {
    const std::string& text = texts[round % 2];
    // The cut falls at one to five sixths of the text, never at nothing or the whole: 600
    // characters are cut at 100, 200, 300, 400 and 500. Since 2 and 5 share no factor, ten rounds
    // pair each text with each cut.
    const auto cut = text.size() * static_cast<std::size_t>(1 + round % 5) / 6;
    // Opening with trunc already empties the file, which is the first state the catalog is made to
    // read.
    std::ofstream out(folder_ / kAdsManifestFile, std::ios::binary | std::ios::trunc);
    out.flush();
    catalog.catch_up();  // read while empty
    // Until the write is complete the list is the one the round before left: all creatives in
    // round 0, the shorter list in round 1.
    EXPECT_EQ(ids(catalog.creatives()), round % 2 ? fewer_ids : all_ids) << round;
    out << text.substr(0, cut) << std::flush;
    catalog.catch_up();  // read while cut off
    EXPECT_EQ(ids(catalog.creatives()), round % 2 ? fewer_ids : all_ids) << round;
    out << text.substr(cut);
    out.close();
    catalog.catch_up();
    EXPECT_EQ(ids(catalog.creatives()), round % 2 ? all_ids : fewer_ids) << round;
  }
  // The loop uses EXPECT and not ASSERT, because returning early with the reader still joinable
  // would end the whole program. The counts are read only after the join.
  writing = false;
  reader.join();
  EXPECT_EQ(empty_reads, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 0);
  EXPECT_FALSE(log.contains("refused"));

  write(folder_ / kAdsManifestFile, "{\"creatives\": [{\"id\": \"cut");
  for (int i = 0; i < 3; ++i) catalog.catch_up();
  // Round 59, the last, wrote the full text, so that is the list that has to stay. Three reads of
  // the same broken text give one log line.
  EXPECT_EQ(ids(catalog.creatives()), all_ids);
  EXPECT_EQ(log.count("refused"), 1);

  // Its own thread reads a changed manifest without being asked.
  AdsCatalog watching(folder_, AdsCatalogOptions{std::chrono::milliseconds(2), {}});
  // The manifest is still cut off when this catalog starts. The new text has two creatives, the
  // size the loop below waits for.
  write(folder_ / kAdsManifestFile, texts[0]);
  // A deadline makes a catalog that never notices the change fail the comparison instead of
  // hanging the run.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (watching.creatives().size() != 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  EXPECT_EQ(ids(watching.creatives()), fewer_ids);
}

// A reload of many pictures, held in the decoder: every reader is answered meanwhile, from the
// creatives before it, and the new ones replace them when it is done.
TEST_F(AdsCatalogTest, AReloadDecodingPicturesHoldsUpNoReader) {
  json m = manifest();
  const std::string original = read(folder_ / "festival_banner.png");
  // Forty files with the same bytes under different names, beside the three defaults, make 43
  // pictures.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "copy" + std::to_string(i);
    write(folder_ / (name + ".png"), original);
    m["creatives"].push_back({{"id", name}, {"kind", "banner"}, {"picture", name + ".png"}, {"url", "https://x.example"}, {"weight", 1}});
  }
  write(folder_ / kAdsManifestFile, m.dump());

  std::atomic<bool> armed = false, decoder_returned = false;
  // The decoder sets entered once it is inside and the test sets release to let it go on, so the
  // order of events rests on these two and not on sleeps.
  std::promise<void> entered, release;
  auto released = release.get_future().share();
  std::atomic<int> decoded = 0;
  AdsCatalog catalog(folder_, AdsCatalogOptions{std::chrono::hours(1), [&](const std::string&) {
                       ++decoded;
                       // Clears armed as it reads it, so only one decode is held. A second
                       // set_value on the same promise would throw.
                       if (!armed.exchange(false)) return;
                       entered.set_value();
                       // A catalog that made its readers wait for this would keep them here until
                       // the guard ends it, and they would be answered after it returned.
                       released.wait_for(std::chrono::seconds(20));
                       decoder_returned = true;
                     }});
  // The constructor has loaded everything by now, with armed still false, so none of these 43
  // decodes was held.
  ASSERT_EQ(catalog.creatives().size(), 43u);
  EXPECT_EQ(decoded, 43);

  m["creatives"].erase(m["creatives"].begin());
  write(folder_ / kAdsManifestFile, m.dump());
  // Armed only after the first load; armed earlier, the constructor would sit in the decoder until
  // its 20 seconds ran out.
  armed = true;
  std::thread reload([&] { catalog.reload(); });
  // From here the reload is known to be inside a decode, so the three reads that follow really
  // happen during it.
  entered.get_future().wait();
  const auto during = catalog.creatives().size();
  const bool picture = catalog.picture("festival_banner.png") != nullptr;
  const bool found = catalog.find("copy7").has_value();
  // Has to be read before release is set, since afterwards the decoder may return at any moment
  // and the answer would mean nothing.
  const bool answered_while_decoding = !decoder_returned;
  release.set_value();
  reload.join();
  EXPECT_TRUE(answered_while_decoding);
  EXPECT_EQ(during, 43u);
  EXPECT_TRUE(picture);
  EXPECT_TRUE(found);
  EXPECT_EQ(catalog.creatives().size(), 42u);
  // The picture went with its creative, although its file is still in the folder and forty copies
  // hold the same bytes.
  EXPECT_FALSE(catalog.picture("festival_banner.png"));
  EXPECT_EQ(decoded, 43 + 42) << "a reload decodes every picture again";

  // A change of the manifest alone decodes only pictures that changed.
  write(folder_ / "copy3.png", read(folder_ / "festival_rewarded.png"));
  // A second creative goes, leaving 41. Of those only copy3.png has new bytes, so the count rises
  // by one, from 85 to 86.
  m["creatives"].erase(m["creatives"].begin());
  write(folder_ / kAdsManifestFile, m.dump());
  catalog.catch_up();
  EXPECT_EQ(catalog.creatives().size(), 41u);
  EXPECT_EQ(decoded, 43 + 42 + 1);
  EXPECT_EQ(*catalog.picture("copy3.png"), read(folder_ / "festival_rewarded.png"));
}

TEST_F(AdsApiTest, CountsSignedEventsPerCreativeAndDayAndStatsPrintsThem) {
  // On the first day the banner gets two impressions and a click, and the rewarded creative one
  // reward.
  for (const char* event : {"impression", "impression", "click"}) EXPECT_EQ(post_event({{"creative", "festival_banner"}, {"event", event}}).status, 201);
  EXPECT_EQ(post_event({{"creative", "festival_rewarded"}, {"event", "reward"}}).status, 201);
  // Moves the clock from 1 May to 2 May, so the next impression belongs to a row of its own.
  now_ += std::chrono::hours(24);
  EXPECT_EQ(post_event({{"creative", "festival_banner"}, {"event", "impression"}}).status, 201);

  struct Bad {
    json body;
    bool sign;
    int status;
  };
  // Wrong secret, unknown creative, unknown event, a reward for a banner, and an id that is a
  // number. None may be counted, which the exact figures in the report confirm.
  for (const Bad& b : {Bad{{{"creative", "festival_banner"}, {"event", "impression"}}, false, 403},
                       Bad{{{"creative", "nobody"}, {"event", "impression"}}, true, 404},
                       Bad{{{"creative", "festival_banner"}, {"event", "install"}}, true, 400},
                       Bad{{{"creative", "festival_banner"}, {"event", "reward"}}, true, 400},
                       Bad{{{"creative", 1}}, true, 400}})
    EXPECT_EQ(post_event(b.body, b.sign).status, b.status) << b.body.dump();
  EXPECT_EQ(get("/bongaro/ads/events").status, 405);

  // The Api goes first, so that stats reads the folder with no server still holding it.
  api_.reset();
  { SqliteStorage records(database_file(dir_.path()), SqliteOptions{}); }  // stats needs the records' database
  std::ostringstream out;
  ASSERT_EQ(run_stats(parse_command_line({"stats", "--data-dir", dir_.path().string()}, nullptr), out), 0);
  const std::string text = out.str();
  // The last three columns are impressions, clicks and rewards: the banner has 1, 0, 0 on the
  // second day and 2, 1, 0 on the first.
  EXPECT_NE(text.find("ads\t2024-05-02\tfestival_banner\t1\t0\t0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ads\t2024-05-01\tfestival_banner\t2\t1\t0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ads\t2024-05-01\tfestival_rewarded\t0\t0\t1\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace server
