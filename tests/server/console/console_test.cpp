#include "server/console/console.h"

#include "server/console/admin_token.h"
#include "tests/server/support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace server::console {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

constexpr const char* kHost = "127.0.0.1:9443";
constexpr const char* kOrigin = "https://127.0.0.1:9443";

class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() : store_(testing::open_store(dir_.path())) {
    ConsoleSources sources;
    sources.ad_creatives = [this] { return ads_; };
    sources.set_ad_enabled = [this](const std::string& id, bool on) {
      for (auto& ad : ads_) {
        if (ad.id == id) {
          ad.enabled = on;
          return true;
        }
      }
      return false;
    };
    sources.upload_minutes = [](int n) {
      std::vector<UploadMinute> m;
      for (int i = 0; i < n; ++i) m.push_back({28'000'000 + i, i % 7, 1.5, 4.0});
      return m;
    };
    console_ = std::make_unique<Console>(
        *store_, ConsoleSettings{dir_.path(), dir_.path() / "bongaro" / "version_and.txt", {}, [this] { return now_; }},
        sources);
    token_ = create_admin_token(dir_.path());
  }

  ConsoleResponse get(const std::string& target, const std::string& cookie = "") {
    ConsoleRequest r{"GET", target, {{"host", kHost}}, "", "10.0.0.1"};
    if (!cookie.empty()) r.headers["cookie"] = cookie;
    return console_->handle(r);
  }
  ConsoleResponse post(const std::string& target, const std::string& body, const std::string& cookie = "",
                       const char* origin = kOrigin, const std::string& address = "10.0.0.1") {
    ConsoleRequest r{"POST", target, {{"host", kHost}}, body, address};
    if (origin) r.headers["origin"] = origin;
    if (!cookie.empty()) r.headers["cookie"] = cookie;
    return console_->handle(r);
  }
  static std::string header(const ConsoleResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers) {
      if (n == name) return v;
    }
    return {};
  }
  // Signs in and returns the cookie and the page's form token.
  std::pair<std::string, std::string> sign_in() {
    const auto r = post("/login", "token=" + token_);
    EXPECT_EQ(r.status, 303);
    const std::string set = header(r, "Set-Cookie");
    const std::string cookie = set.substr(0, set.find(';'));
    const auto page = get("/", cookie);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(page.body, m, std::regex("name=\"csrf\" value=\"([0-9a-f]{64})\"")));
    return {cookie, m.size() > 1 ? m[1].str() : std::string()};
  }
  void add_player(const std::string& name, int festival, int score, int mask = 0) {
    nlohmann::json o = {{"name", name}, {"skin", 3}, {"kingCnt", 2}, {"straightwins", 1}, {"totalScore", score}};
    for (int k = 1; k <= 7; ++k) {
      o["day" + std::to_string(k)] = 0;
      o["score" + std::to_string(k)] = 0;
    }
    const int k = (festival - 1) % 7 + 1;
    o["day" + std::to_string(k)] = festival;
    o["score" + std::to_string(k)] = score;
    if (mask) o["mask"] = mask;
    store_->create("bongaro_user", o);
  }
  std::vector<std::int64_t> masks_named(const std::string& name) {
    std::vector<std::int64_t> out;
    Query q{"bongaro_user", {{"name", {{Op::eq, name}}}}, {}, 100, 0, false, std::nullopt};
    const auto answer = nlohmann::json::parse(store_->query_json(q));
    for (const auto& o : answer["results"]) out.push_back(o.value("mask", 0));
    return out;
  }
  std::string version_file() {
    std::ifstream in(dir_.path() / "bongaro" / "version_and.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir dir_;
  std::unique_ptr<DataStore> store_;
  std::vector<AdCreative> ads_{{"summer", "banner", "https://example.org/", 2, true, {{"2024-05-01", 10, 2, 0}}}};
  ConsoleClock::time_point now_ = testing::test_now();
  std::unique_ptr<Console> console_;
  std::string token_;
};

TEST(FestivalNumber, ChangesAtThreeInTheAfternoonUtc) {
  using namespace std::chrono;
  const struct {
    sys_seconds at;
    int festival;
  } cases[] = {
      {sys_days{2022y / August / 31} + 15h + 1s, 1},
      {sys_days{2022y / September / 1} + 14h + 59min + 59s, 1},
      {sys_days{2022y / September / 1} + 15h, 2},
      {sys_days{2022y / September / 7} + 15h, 8},
  };
  for (const auto& c : cases) EXPECT_EQ(festival_number_at(c.at), c.festival) << c.at.time_since_epoch().count();
}

TEST_F(ConsoleTest, EveryPageNeedsASignedInSessionThatExpires) {
  for (const char* page : {"/", "/ranking", "/player?id=x", "/versions", "/ads"}) {
    const auto r = get(page);
    EXPECT_EQ(r.status, 303) << page;
    EXPECT_EQ(header(r, "Location"), "/login") << page;
  }
  EXPECT_EQ(post("/mask", "name=a&on=1&csrf=x").status, 401);
  EXPECT_EQ(post("/login", "token=" + std::string(64, '0')).status, 401);

  now_ += 2s;  // past the wait the failure earned
  const auto ok = post("/login", "token=" + token_);
  ASSERT_EQ(ok.status, 303);
  const std::string set = header(ok, "Set-Cookie");
  for (const char* attribute : {"__Host-bongaro_console=", "HttpOnly", "Secure", "SameSite=Strict", "Path=/", "Max-Age="}) {
    EXPECT_NE(set.find(attribute), std::string::npos) << attribute << " in " << set;
  }
  const std::string cookie = set.substr(0, set.find(';'));
  EXPECT_EQ(get("/", cookie).status, 200);
  EXPECT_EQ(get("/", "__Host-bongaro_console=" + std::string(64, 'a')).status, 303) << "a made-up session";

  now_ += 29min;
  EXPECT_EQ(get("/", cookie).status, 200) << "used within the idle time";
  now_ += 31min;
  EXPECT_EQ(get("/", cookie).status, 303) << "idle too long";

  auto [again, csrf] = sign_in();
  EXPECT_EQ(post("/logout", "csrf=" + csrf, again).status, 303);
  EXPECT_EQ(get("/", again).status, 303) << "signed out";
}

TEST_F(ConsoleTest, EveryAnswerAsksForTlsOnlyAndHeadAnswersAsGet) {
  auto [cookie, csrf] = sign_in();
  for (const char* page : {"/", "/login", "/ads", "/console.css", "/no-such-page"}) {
    ConsoleRequest head{"HEAD", page, {{"host", kHost}, {"cookie", cookie}}, "", "10.0.0.1"};
    const auto h = console_->handle(head);
    const auto g = get(page, cookie);
    EXPECT_EQ(h.status, g.status) << page;
    EXPECT_EQ(h.content_type, g.content_type) << page;
    for (const auto* r : {&h, &g}) EXPECT_EQ(header(*r, "Strict-Transport-Security"), "max-age=31536000") << page;
  }
  ConsoleRequest del{"DELETE", "/", {{"host", kHost}, {"cookie", cookie}}, "", "10.0.0.1"};
  const auto refused = console_->handle(del);
  EXPECT_EQ(refused.status, 405);
  EXPECT_EQ(header(refused, "Allow"), "GET, HEAD, POST");
  EXPECT_EQ(header(refused, "Strict-Transport-Security"), "max-age=31536000");
}

TEST_F(ConsoleTest, FailedSignInsFromOneAddressWaitLongerEachTime) {
  const std::string wrong = "token=" + std::string(64, 'f');
  std::int64_t expected_wait = 1;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(post("/login", wrong).status, 401);
    const auto blocked = post("/login", "token=" + token_);
    EXPECT_EQ(blocked.status, 429) << "even the right token waits";
    EXPECT_EQ(header(blocked, "Retry-After"), std::to_string(expected_wait));
    EXPECT_EQ(post("/login", "token=" + token_, "", kOrigin, "10.0.0.2").status, 303) << "another address is not held up";
    now_ += std::chrono::seconds(expected_wait);
    expected_wait *= 2;
  }
  EXPECT_EQ(post("/login", "token=" + token_).status, 303);
  EXPECT_EQ(post("/login", wrong).status, 401) << "a success starts the count again";
  EXPECT_EQ(header(post("/login", wrong), "Retry-After"), "1");
}

TEST_F(ConsoleTest, ManyAddressesGuessingHoldBackEachOtherButNotTheOperator) {
  const std::string wrong = "token=" + std::string(64, 'f');
  for (int i = 0; i < 40; ++i) {
    post("/login", wrong, "", kOrigin, "10.9.0." + std::to_string(i));
    now_ += 5s;  // past every address's own wait
  }
  // The shared allowance is spent: a guesser that failed before waits even once its own
  // wait is over ...
  now_ += 300s - 5s * 40 + 1s;
  for (int i = 0; i < 25; ++i) post("/login", wrong, "", kOrigin, "10.8.0." + std::to_string(i));
  const auto held = post("/login", "token=" + token_, "", kOrigin, "10.9.0.1");
  EXPECT_EQ(held.status, 429) << "a guesser waits for the shared allowance";
  // ... while an address that never failed signs in at once.
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(post("/login", "token=" + token_, "", kOrigin, "10.7.0." + std::to_string(i)).status, 303) << i;
  }
}

TEST_F(ConsoleTest, ChangesNeedTheFormTokenAndThisSitesOrigin) {
  add_player("Mallory", festival_number_at(now_), 10);
  auto [cookie, csrf] = sign_in();
  const struct {
    const char* what;
    std::string body;
    const char* origin;
  } refused[] = {
      {"no form token", "name=Mallory&on=1", kOrigin},
      {"another session's token", "name=Mallory&on=1&csrf=" + std::string(64, '0'), kOrigin},
      {"posted from another site", "name=Mallory&on=1&csrf=" + csrf, "https://evil.example"},
      {"no origin at all", "name=Mallory&on=1&csrf=" + csrf, nullptr},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(post("/mask", c.body, cookie, c.origin).status, 403) << c.what;
    EXPECT_EQ(masks_named("Mallory"), std::vector<std::int64_t>{0}) << c.what;
  }
  EXPECT_EQ(post("/login", "token=" + token_, "", "https://evil.example").status, 403) << "sign-in from another site";
}

TEST_F(ConsoleTest, RankingListsTheFestivalsTopWithSharedRanksAndMasksByName) {
  const int today = festival_number_at(now_);
  add_player("Ann", today, 50);
  add_player("<b>Bob</b>", today, 70);
  add_player("Cid", today, 50);
  add_player("Ann", today - 1, 999);  // another festival, and a second record of that name
  add_player("Old", today - 8, 5000);
  auto [cookie, csrf] = sign_in();

  const auto page = get("/ranking", cookie);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body.find("<b>Bob</b>"), std::string::npos) << "names are shown as text";
  const auto bob = page.body.find("&lt;b&gt;Bob&lt;/b&gt;");
  const auto ann = page.body.find(">Ann<");
  const auto cid = page.body.find(">Cid<");
  ASSERT_NE(bob, std::string::npos);
  ASSERT_NE(ann, std::string::npos);
  ASSERT_NE(cid, std::string::npos);
  EXPECT_LT(bob, std::min(ann, cid)) << "highest score first";
  EXPECT_EQ(page.body.find("999"), std::string::npos) << "only today's festival";
  std::regex ranks("<tr><td class=\"num\">([0-9]+)</td>");
  std::vector<std::string> shown;
  for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), ranks); it != std::sregex_iterator(); ++it) {
    shown.push_back((*it)[1].str());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "2"}));

  EXPECT_NE(get("/ranking?festival=" + std::to_string(today - 1), cookie).body.find("999"), std::string::npos);
  EXPECT_EQ(get("/ranking?festival=" + std::to_string(today - 8), cookie).body.find("5000"), std::string::npos)
      << "only the last seven festivals";

  const auto masked = post("/mask", "name=Ann&on=1&back=%2Franking&csrf=" + csrf, cookie);
  EXPECT_EQ(masked.status, 303);
  EXPECT_EQ(header(masked, "Location"), "/ranking");
  EXPECT_EQ(masks_named("Ann"), (std::vector<std::int64_t>{1, 1})) << "every record of the name";
  EXPECT_NE(get("/ranking", cookie).body.find("masked"), std::string::npos);
  EXPECT_EQ(header(post("/mask", "name=Ann&on=0&back=%2F%2Fevil.example&csrf=" + csrf, cookie), "Location"), "/")
      << "never sent to another site";
  EXPECT_EQ(masks_named("Ann"), (std::vector<std::int64_t>{0, 0}));

  const auto search = get("/ranking?name=Cid", cookie);
  EXPECT_NE(search.body.find(">Cid<"), std::string::npos);
  EXPECT_EQ(search.body.find(">Ann<"), std::string::npos);
}

TEST_F(ConsoleTest, OnePlayersRecord) {
  const auto id = store_->create("bongaro_user", {{"name", "Dee"}, {"totalScore", 12}}).object_id;
  auto [cookie, csrf] = sign_in();
  const auto page = get("/player?id=" + id, cookie);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Dee"), std::string::npos);
  EXPECT_NE(page.body.find("totalScore"), std::string::npos);
  EXPECT_EQ(get("/player?id=nobody", cookie).status, 404);
}

TEST_F(ConsoleTest, TheVersionGateTakesExactLines) {
  auto [cookie, csrf] = sign_in();
  EXPECT_EQ(post("/versions/add", "line=1.0.3&csrf=" + csrf, cookie).status, 303);
  EXPECT_EQ(post("/versions/add", "line=1.0.4&csrf=" + csrf, cookie).status, 303);
  EXPECT_EQ(post("/versions/add", "line=1.0.3&csrf=" + csrf, cookie).status, 303);
  EXPECT_EQ(version_file(), "1.0.3\n1.0.4\n");
  for (const std::string& bad : std::vector<std::string>{"", "1.0%0A2.0", std::string(65, '9'), "1.0%0D"}) {
    EXPECT_EQ(post("/versions/add", "line=" + bad + "&csrf=" + csrf, cookie).status, 400) << bad;
  }
  EXPECT_EQ(post("/versions/remove", "line=1.0.3&csrf=" + csrf, cookie).status, 303);
  EXPECT_EQ(version_file(), "1.0.4\n");
  EXPECT_NE(get("/versions", cookie).body.find("<code>1.0.4</code>"), std::string::npos);
}

TEST_F(ConsoleTest, AdsShowTheirCountsAndSwitchOff) {
  auto [cookie, csrf] = sign_in();
  const auto page = get("/ads", cookie);
  EXPECT_NE(page.body.find("summer"), std::string::npos);
  EXPECT_NE(page.body.find("2024-05-01"), std::string::npos);
  EXPECT_EQ(post("/ads/switch", "id=summer&enabled=0&csrf=" + csrf, cookie).status, 303);
  EXPECT_FALSE(ads_[0].enabled);
  EXPECT_EQ(post("/ads/switch", "id=winter&enabled=0&csrf=" + csrf, cookie).status, 400);
}

TEST_F(ConsoleTest, OverviewCountsTodaysPlayersAndChartsUploads) {
  const int today = festival_number_at(now_);
  add_player("Eve", today, 1);
  add_player("Fay", today, 2);
  add_player("Gus", today - 1, 3);
  auto [cookie, csrf] = sign_in();
  const auto page = get("/", cookie);
  EXPECT_NE(page.body.find("Players active today</div><div class=\"value\">2<"), std::string::npos);
  EXPECT_NE(page.body.find("Records in all</div><div class=\"value\">3<"), std::string::npos);
  EXPECT_NE(page.body.find("<svg"), std::string::npos);
  EXPECT_EQ(page.body.find("http"), std::string::npos) << "nothing loaded from another site";
  EXPECT_NE(header(page, "Content-Security-Policy").find("default-src 'none'"), std::string::npos);
}

}  // namespace
}  // namespace server::console
