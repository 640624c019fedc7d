/*
 * Drives the console through handle() with hand-built requests and checks the answers and what
 * ends up in the store, the version file or the ad list. The fixture gives each test its own
 * temporary folder, store, console and admin token, and a clock that stands still until the test
 * adds to now_. Tests that change something sign in first, take the session cookie and the form
 * token from the answers, and send both along. Tests of the sign-in limits post straight to /login
 * from made-up addresses.
 */
#include "server/console/console.h"

#include "server/console/admin_token.h"
#include "tests/server/support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <tuple>

namespace server::console {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

constexpr const char* kHost = "127.0.0.1:9443";
constexpr const char* kOrigin = "https://127.0.0.1:9443";

// The order of the members matters. store_ opens in dir_, so dir_ comes first, and console_ is
// built from store_, so it comes later and is destroyed earlier. The callbacks capture this and
// read ads_ and now_ when called, so a change a test makes to either shows in the next request.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() : store_(testing::open_store(dir_.path())) {
    ConsoleSources sources;
    sources.ad_creatives = [this] { return ads_; };
    // Returns false for an id that is not in ads_, which the console reports as status 400.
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
      // The second value runs from 0 to 6 and starts over, so the chart gets uneven data, zeros
      // included, for whatever n the page asks.
      for (int i = 0; i < n; ++i) m.push_back({28'000'000 + i, i % 7, 1.5, 4.0});
      return m;
    };
    console_ = std::make_unique<Console>(
        *store_, ConsoleSettings{dir_.path(), dir_.path() / "bongaro" / "version_and.txt", {}, [this] { return now_; }},
        sources);
    // The console already exists when the token is made, so signing in relies on the console
    // looking the token up later than its construction.
    token_ = create_admin_token(dir_.path());
  }

  ConsoleResponse get(const std::string& target, const std::string& cookie = "") {
    ConsoleRequest r{"GET", target, {{"host", kHost}}, "", "10.0.0.1"};
    if (!cookie.empty()) r.headers["cookie"] = cookie;
    return console_->handle(r);
  }
  // Passing nullptr as origin leaves the header out, which is a different case from sending a
  // foreign one. The address is what the sign-in limits count by, so tests vary it to act as
  // several clients.
  ConsoleResponse post(const std::string& target, const std::string& body, const std::string& cookie = "",
                       const char* origin = kOrigin, const std::string& address = "10.0.0.1") {
    ConsoleRequest r{"POST", target, {{"host", kHost}}, body, address};
    if (origin) r.headers["origin"] = origin;
    if (!cookie.empty()) r.headers["cookie"] = cookie;
    return console_->handle(r);
  }
  // Compares names in their exact case and returns the first match. An absent header gives an
  // empty string, so a comparison with an expected value fails instead of throwing.
  static std::string header(const ConsoleResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers) {
      if (n == name) return v;
    }
    return {};
  }
  // Signs in and returns the cookie and the page's form token.
  std::pair<std::string, std::string> sign_in() {
    // Problems are reported with EXPECT because ASSERT can only be used in functions returning
    // void. If the page holds no form token, the second value is empty.
    const auto r = post("/login", "token=" + token_);
    EXPECT_EQ(r.status, 303);
    const std::string set = header(r, "Set-Cookie");
    // A browser sends back only name=value, so the attributes from the first semicolon on are cut
    // off.
    const std::string cookie = set.substr(0, set.find(';'));
    const auto page = get("/", cookie);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(page.body, m, std::regex("name=\"csrf\" value=\"([0-9a-f]{64})\"")));
    return {cookie, m.size() > 1 ? m[1].str() : std::string()};
  }
  // Stores a record whose seven day and score slots are 0 except the festival's own, and returns
  // its object id. The mask field is left out when it is 0, so tests also cover records that never
  // had one.
  std::string add_player(const std::string& name, int festival, int score, int mask = 0) {
    nlohmann::json o = {{"name", name}, {"skin", 3}, {"kingCnt", 2}, {"straightwins", 1}, {"totalScore", score}};
    for (int k = 1; k <= 7; ++k) {
      o["day" + std::to_string(k)] = 0;
      o["score" + std::to_string(k)] = 0;
    }
    // The seven slots are used in turn: festival 7 goes to slot 7 and festival 8 to slot 1 again.
    // The festival must be at least 1, since 0 would give (0 - 1) % 7 + 1 = 0, a slot that does
    // not exist.
    const int k = (festival - 1) % 7 + 1;
    o["day" + std::to_string(k)] = festival;
    o["score" + std::to_string(k)] = score;
    if (mask) o["mask"] = mask;
    return store_->create("bongaro_user", o).object_id;
  }
  std::vector<std::int64_t> masks_named(const std::string& name) {
    std::vector<std::int64_t> out;
    Query q{"bongaro_user", {{"name", {{Op::eq, name}}}}, {}, 100, 0, false, std::nullopt};
    const auto answer = nlohmann::json::parse(store_->query_json(q));
    // A record without the field counts as 0. Results come newest first, and the expected lists in
    // the tests rely on that.
    for (const auto& o : answer["results"]) out.push_back(o.value("mask", 0));
    return out;
  }
  // The rows of a ranking page's table: rank, name as written in the page, score, masked.
  using RankingRow = std::tuple<std::string, std::string, std::string, bool>;
  // Reads the table back out of the HTML, keeping names escaped as the page wrote them. The
  // optional class attribute is the second group, and whether it matched tells if the row is
  // masked. A row whose markup differs from the pattern is left out, so a change to the table
  // needs the same change here.
  static std::vector<RankingRow> ranking_rows(const std::string& body) {
    static const std::regex row(
        "<tr><td class=\"num rank\">([^<]*)</td><td class=\"name\"><a href=\"/player\\?id=[^\"]*\"( class=\"masked\")?>"
        "([^<]*)</a>(?: <span class=\"badge off\">masked</span>)?</td><td class=\"num score\">(-?[0-9]+)</td>");
    std::vector<RankingRow> rows;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it) {
      rows.emplace_back((*it)[1].str(), (*it)[3].str(), (*it)[4].str(), (*it)[2].matched);
    }
    return rows;
  }
  // Returns the raw bytes, so tests also see the line ends. A file that does not exist reads as an
  // empty string.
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

// The times sit on both sides of one change: 14:59:59 on September 1 still belongs to festival 1,
// and 15:00:00 starts festival 2. Six days later it is 8, so the number keeps counting and does
// not return to 1 after a week.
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
  // Without a session a page request is sent to /login, but a posted change gets a plain 401.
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
  // The value has the length of a real token, so it is refused for being unknown and not for its
  // shape.
  EXPECT_EQ(get("/", "__Host-bongaro_console=" + std::string(64, 'a')).status, 303) << "a made-up session";

  // The request after 29 minutes counts as a use, so the 31 minutes that follow are measured from
  // it and not from the sign-in.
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
  // The list mixes pages, the style sheet and a path that does not exist, so the header is checked
  // on error answers too.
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

// The waits are 1, 2, 4 and 8 seconds. Moving the clock by exactly the wait is enough for the next
// attempt to be judged again, with 401 and not 429. Four failures stay well below the shared
// allowance, so only the address's own wait is at work.
TEST_F(ConsoleTest, FailedSignInsFromOneAddressWaitLongerEachTime) {
  const std::string wrong = "token=" + std::string(64, 'f');
  std::int64_t expected_wait = 1;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(post("/login", wrong).status, 401);
    // An attempt made during the wait is turned away without counting as a failure: otherwise the
    // next wait would be more than double.
    const auto blocked = post("/login", "token=" + token_);
    EXPECT_EQ(blocked.status, 429) << "even the right token waits";
    EXPECT_EQ(header(blocked, "Retry-After"), std::to_string(expected_wait));
    // The success of the second address must not clear the first one's count, which goes on
    // doubling in the next round.
    EXPECT_EQ(post("/login", "token=" + token_, "", kOrigin, "10.0.0.2").status, 303) << "another address is not held up";
    now_ += std::chrono::seconds(expected_wait);
    expected_wait *= 2;
  }
  EXPECT_EQ(post("/login", "token=" + token_).status, 303);
  EXPECT_EQ(post("/login", wrong).status, 401) << "a success starts the count again";
  // This second wrong token is answered with 429, and the wait of 1 second shows that the count
  // began again after the success.
  EXPECT_EQ(header(post("/login", wrong), "Retry-After"), "1");
}

TEST_F(ConsoleTest, ManyAddressesGuessingHoldBackEachOtherButNotTheOperator) {
  const std::string wrong = "token=" + std::string(64, 'f');
  for (int i = 0; i < 40; ++i) {
    // Each address fails once and so earns a wait of 1 second. At one failure every 5 seconds the
    // shared allowance refills faster than it is spent, so this loop alone does not use it up.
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
  // Built after sign_in() because two of the cases carry the real form token, so that only the
  // origin can be what gets them refused.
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
    // The body gives a name where /mask wants a record id, which alone would be answered with 400.
    // The 403 therefore shows that form token and origin are checked before the fields are.
    EXPECT_EQ(post("/mask", c.body, cookie, c.origin).status, 403) << c.what;
    EXPECT_EQ(masks_named("Mallory"), std::vector<std::int64_t>{0}) << c.what;
  }
  EXPECT_EQ(post("/login", "token=" + token_, "", "https://evil.example").status, 403) << "sign-in from another site";
}

// Ann has two records, one for today and one for the festival before, so a mask set by name
// instead of by id would show up in the second. The festivals today - 1 and today - 8 share a day
// slot, so the number stored in the slot has to tell them apart.
TEST_F(ConsoleTest, RankingListsTheFestivalsTopWithSharedRanksAndMasksOneRecord) {
  const int today = festival_number_at(now_);
  const auto ann_today = add_player("Ann", today, 50);
  add_player("<b>Bob</b>", today, 70);
  add_player("Cid", today, 50);
  add_player("Ann", today - 1, 999);  // another festival, and a second record of that name
  add_player("Old", today - 8, 5000);
  auto [cookie, csrf] = sign_in();

  const auto page = get("/ranking", cookie);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body.find("<b>Bob</b>"), std::string::npos) << "names are shown as text";
  // Highest score first, equal scores share a rank, only today's festival.
  EXPECT_EQ(ranking_rows(page.body), (std::vector<RankingRow>{{"1", "&lt;b&gt;Bob&lt;/b&gt;", "70", false},
                                                              {"2", "Cid", "50", false},
                                                              {"2", "Ann", "50", false}}));
  EXPECT_EQ(ranking_rows(get("/ranking?festival=" + std::to_string(today - 1), cookie).body),
            (std::vector<RankingRow>{{"1", "Ann", "999", false}}));
  EXPECT_EQ(ranking_rows(get("/ranking?festival=" + std::to_string(today - 8), cookie).body), std::vector<RankingRow>{})
      << "only the last seven festivals";

  // The row's button masks its own record, and its question names the player.
  EXPECT_NE(page.body.find("name=\"id\" value=\"" + ann_today + "\""), std::string::npos);
  EXPECT_NE(page.body.find("data-confirm=\"Mask this record of \u201cAnn\u201d?\""), std::string::npos);
  // The back field is decoded and becomes the redirect target, here /ranking.
  const auto masked = post("/mask", "id=" + ann_today + "&on=1&back=%2Franking&csrf=" + csrf, cookie);
  EXPECT_EQ(masked.status, 303);
  EXPECT_EQ(header(masked, "Location"), "/ranking");
  EXPECT_EQ(masks_named("Ann"), (std::vector<std::int64_t>{0, 1})) << "that record alone (newest first)";
  // A masked record keeps its row and its rank here and is only marked, so the operator can find
  // it and undo the mask.
  EXPECT_EQ(ranking_rows(get("/ranking", cookie).body), (std::vector<RankingRow>{{"1", "&lt;b&gt;Bob&lt;/b&gt;", "70", false},
                                                                                {"2", "Cid", "50", false},
                                                                                {"2", "Ann", "50", true}}));
  // The back field decodes to //evil.example, which begins with a slash like a local path but
  // which a browser reads as another host. The console falls back to / and still carries out the
  // change, as the masks below show.
  EXPECT_EQ(header(post("/mask", "id=" + ann_today + "&on=0&back=%2F%2Fevil.example&csrf=" + csrf, cookie),
                   "Location"),
            "/")
      << "never sent to another site";
  EXPECT_EQ(masks_named("Ann"), (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(post("/mask", "name=Ann&on=1&csrf=" + csrf, cookie).status, 400) << "a name is not a record";
  EXPECT_EQ(post("/mask", "id=nobody&on=1&csrf=" + csrf, cookie).status, 404);
  EXPECT_EQ(masks_named("Ann"), (std::vector<std::int64_t>{0, 0}));

  EXPECT_EQ(ranking_rows(get("/ranking?name=Cid", cookie).body), (std::vector<RankingRow>{{"–", "Cid", "50", false}}))
      << "a search shows no rank";
}

TEST_F(ConsoleTest, OnePlayersRecordWithItsWholeAclAndMaskingEveryRecordOfItsName) {
  const nlohmann::json acl = {{"u1234", {{"read", true}, {"write", true}}}, {"*", {{"read", true}}}};
  // These records lack the day and score slots that add_player() fills, so the player page must
  // manage without them. Deena is there to show that a name has to match in full, not just at its
  // start.
  const auto id = store_->create("bongaro_user", {{"name", "Dee"}, {"totalScore", 12}, {"acl", acl}}).object_id;
  store_->create("bongaro_user", {{"name", "Dee"}, {"totalScore", 3}});
  store_->create("bongaro_user", {{"name", "Dee"}, {"totalScore", 4}});
  store_->create("bongaro_user", {{"name", "Deena"}, {"totalScore", 5}});
  auto [cookie, csrf] = sign_in();
  const auto page = get("/player?id=" + id, cookie);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("totalScore"), std::string::npos);
  EXPECT_NE(page.body.find("<li><code>u1234</code>: read, write</li>"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("<li><code>* (everyone)</code>: read</li>"), std::string::npos);
  // Masking the name is its own action and says how many records it changes.
  const std::string all = "Mask all 3 records named \u201cDee\u201d";
  EXPECT_NE(page.body.find(">" + all + "</button>"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("data-confirm=\"" + all + "?\""), std::string::npos);
  // The back field carries a query string of its own, so its question mark and equals sign are
  // percent-encoded to survive as part of one form value.
  EXPECT_EQ(header(post("/mask-name", "name=Dee&on=1&back=%2Fplayer%3Fid%3D" + id + "&csrf=" + csrf, cookie),
                   "Location"),
            "/player?id=" + id);
  EXPECT_EQ(masks_named("Dee"), (std::vector<std::int64_t>{1, 1, 1}));
  EXPECT_EQ(masks_named("Deena"), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(post("/mask-name", "name=Dee&on=0&csrf=" + csrf, cookie).status, 303);
  EXPECT_EQ(masks_named("Dee"), (std::vector<std::int64_t>{0, 0, 0}));
}

TEST_F(ConsoleTest, PagesThatDoNotExistLeadBack) {
  auto [cookie, csrf] = sign_in();
  for (const std::string target : {"/player?id=nobody", "/nowhere"}) {
    const auto r = get(target, cookie);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_NE(r.body.find("<a href=\"/\">Back to the overview</a>"), std::string::npos) << target;
    EXPECT_NE(r.body.find("<nav>"), std::string::npos) << "with the console's navigation";
  }
}

TEST_F(ConsoleTest, TheVersionGateTakesExactLines) {
  auto [cookie, csrf] = sign_in();
  EXPECT_EQ(post("/versions/add", "line=1.0.3&csrf=" + csrf, cookie).status, 303);
  EXPECT_EQ(post("/versions/add", "line=1.0.4&csrf=" + csrf, cookie).status, 303);
  // Adding a line that is already there succeeds, but the file keeps one copy and its order.
  EXPECT_EQ(post("/versions/add", "line=1.0.3&csrf=" + csrf, cookie).status, 303);
  EXPECT_EQ(version_file(), "1.0.3\n1.0.4\n");
  // %0A and %0D decode to a line feed and a carriage return. With one line for each version, an
  // accepted line feed would turn a single entry into two. The others are an empty line and one of
  // 65 characters.
  for (const std::string& bad : std::vector<std::string>{"", "1.0%0A2.0", std::string(65, '9'), "1.0%0D"}) {
    EXPECT_EQ(post("/versions/add", "line=" + bad + "&csrf=" + csrf, cookie).status, 400) << bad;
  }
  EXPECT_EQ(post("/versions/remove", "line=1.0.3&csrf=" + csrf, cookie).status, 303);
  // The whole file is compared, so this also shows that none of the refused lines was written.
  EXPECT_EQ(version_file(), "1.0.4\n");
  EXPECT_NE(get("/versions", cookie).body.find("<code>1.0.4</code>"), std::string::npos);
}

TEST_F(ConsoleTest, AdsShowTheirCountsAndSwitchOff) {
  auto [cookie, csrf] = sign_in();
  const auto page = get("/ads", cookie);
  EXPECT_NE(page.body.find("summer"), std::string::npos);
  EXPECT_NE(page.body.find("2024-05-01"), std::string::npos);
  EXPECT_EQ(post("/ads/switch", "id=summer&enabled=0&csrf=" + csrf, cookie).status, 303);
  // The console holds no list of its own to check here: the switch went through the callback into
  // ads_, which the test reads directly.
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
  // The < after the number closes the match, so 20 or 25 would not pass for 2. Gus played the day
  // before and counts only in the total of 3.
  EXPECT_NE(page.body.find("Players active today</div><div class=\"value\">2<"), std::string::npos);
  EXPECT_NE(page.body.find("Records in all</div><div class=\"value\">3<"), std::string::npos);
  EXPECT_NE(page.body.find("<svg"), std::string::npos);
  // Looks for the bare text http, so even an xmlns address on the svg element would fail here, as
  // would an absolute link.
  EXPECT_EQ(page.body.find("http"), std::string::npos) << "nothing loaded from another site";
  EXPECT_NE(header(page, "Content-Security-Policy").find("default-src 'none'"), std::string::npos);
}

}  // namespace
}  // namespace server::console
