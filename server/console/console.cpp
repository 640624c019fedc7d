/*
 * Answers the web requests of the operators' console. Each request is parsed into a Context,
 * matched to a session by its cookie and passed through a fixed chain of checks in route, which
 * ends in one method per page or action. Pages build their HTML as a string from the data store,
 * the version file or the optional sources; actions change one of these and answer with a redirect
 * to a page. Sessions and the sign-in throttle are the state that lasts between requests. Whatever
 * the outcome, the response leaves through handle, which adds the same protective headers to it.
 */
#include "server/console/console.h"
#include "server/base/repeated_log.h"

#include "server/api/api.h"
#include "server/console/admin_token.h"
#include "server/console/html.h"
#include "server/data/data_store.h"
#include "server/base/key_files.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace server::console {

namespace {

// Browsers accept a cookie with the __Host- prefix only if it is Secure, has Path=/ and names no
// Domain, so both Set-Cookie headers below must keep these attributes.
constexpr const char* kCookie = "__Host-bongaro_console";
constexpr const char* kUserClass = "bongaro_user";
constexpr std::size_t kMaxFormBytes = 16 * 1024;
// Counted in bytes. The maxlength of the form in versions and the message in version_change state
// the same limit and must change with it.
constexpr std::size_t kMaxVersionLine = 64;

using Fields = std::map<std::string, std::string>;

// Rejects what a form field must never hold.
struct BadInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Goes through the Cookie header pair by pair and returns the first value with exactly this name.
// The result is empty when the header or the cookie is missing, which handle takes as signed out.
std::string cookie_value(const ConsoleRequest& r, const std::string& name) {
  const std::string* header = r.header("cookie");
  if (!header) return {};
  std::string_view rest = *header;
  while (!rest.empty()) {
    const auto semi = rest.find(';');
    std::string_view part = rest.substr(0, semi);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // The '=' must follow the name directly, or a cookie whose longer name merely starts the same
    // way would match. The size test comes first so that the index is valid.
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=') {
      return std::string(part.substr(name.size() + 1));
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return {};
}

// Status 303 makes the browser fetch the target with GET, so reloading the page after an action
// does not post the form again.
ConsoleResponse redirect(const std::string& to) {
  ConsoleResponse r;
  r.status = 303;
  r.body.clear();
  r.content_type = "text/plain; charset=utf-8";
  r.headers.emplace_back("Location", to);
  return r;
}

ConsoleResponse plain(int status, const std::string& text) {
  ConsoleResponse r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = text + "\n";
  return r;
}

// A path of this console to go back to; anything else (another site, "//host") goes to "/".
std::string local_path(const std::string& path) {
  // Browsers read a backslash here like a slash, so both are refused as the second character.
  if (path.empty() || path[0] != '/' || (path.size() > 1 && (path[1] == '/' || path[1] == '\\'))) return "/";
  // The result goes into a Location header, where a line break would end the header early.
  for (char ch : path) {
    if (static_cast<unsigned char>(ch) < 0x20) return "/";
  }
  return path;
}

// Accepts only text that is a number from 0 to 1,000,000,000 as a whole, a range that fits an int.
// "12abc" stops after 2 of 5 characters and gives the fallback; empty text and numbers too large
// for a long make stol throw and end there too.
int to_int(const std::string& text, int fallback) {
  try {
    std::size_t used = 0;
    const long v = std::stol(text, &used);
    if (used != text.size() || v < 0 || v > 1'000'000'000) return fallback;
    return static_cast<int>(v);
  } catch (const std::exception&) {
    return fallback;
  }
}

// A missing member, null or another type counts as 0, so a record without "mask" shows as unmasked
// and one without a score as 0.
std::int64_t json_int(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return 0;
  return it->get<std::int64_t>();
}

std::string json_text(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Returns an empty list when the file cannot be opened, which reads as "nothing blocked". Empty
// lines are dropped, and so vanish from the file the next time version_change writes it.
std::vector<std::string> read_version_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Seven slots are used in turn: festivals 1 to 7 take slots 1 to 7, and festival 8 takes slot 1
// again, as (8 - 1) % 7 + 1 = 1. A slot may therefore still hold an older festival, which is why
// queries also compare its day member with the festival number.
std::string slot_member(const char* what, int festival) { return what + std::to_string((festival - 1) % 7 + 1); }

// Takes minutes since the epoch and gives the time of day in UTC: minute 61 becomes 3660 seconds,
// shown as "01:01".
std::string format_minute(std::int64_t minute) {
  const std::time_t t = static_cast<std::time_t>(minute * 60);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[8];
  std::strftime(buffer, sizeof buffer, "%H:%M", &tm);
  return buffer;
}

}  // namespace

// What the handlers need to know about one request. It refers to the request instead of copying
// it, so it must not outlive the call to handle.
struct Console::Context {
  const ConsoleRequest& request;
  std::string path;
  Fields query;
  Fields form;
  std::string session_id;
  std::optional<Session> session;
  ConsoleClock::time_point now;
  const std::string& csrf() const {
    // The function returns a reference, so the empty text for signed-out requests has to outlive
    // the call.
    static const std::string none;
    return session ? session->csrf : none;
  }
};

// Festivals change at 15:00 UTC and are numbered from 1. The count starts again just after the
// later base: at exactly 15:00 on 31 August 2022 the earlier base still applies and 11 whole days
// give 12, while a second later the result is 1. From there, 15:00 on 1 September gives 2.
int festival_number_at(ConsoleClock::time_point now) {
  using namespace std::chrono;
  const sys_seconds base = sys_days{2022y / August / 31} + hours{15};
  const sys_seconds earlier = sys_days{2022y / August / 20} + hours{15};
  const auto from = now > base ? base : earlier;
  // Whole days, truncated toward zero, as the game counts.
  return static_cast<int>(duration_cast<days>(now - from).count()) + 1;
}

// The sessions are set up from settings_, because the parameter has been moved from by then. This
// needs settings_ to be declared before sessions_ in the class, as members are initialised in the
// order of declaration.
Console::Console(DataStore& store, ConsoleSettings settings, ConsoleSources sources)
    : store_(store), settings_(std::move(settings)), sources_(std::move(sources)), sessions_(settings_.sessions) {}

// A clock in the settings takes the place of the real one. handle reads the time once per request,
// so sessions, throttle and festival number agree on it within one answer.
ConsoleClock::time_point Console::now() const { return settings_.clock ? settings_.clock() : ConsoleClock::now(); }

// Standard exceptions become responses here: ApiError and BadInput mean a bad request, others a
// 500. BadInput is itself a std::exception, so its handler must stay ahead of the general one.
ConsoleResponse Console::handle(const ConsoleRequest& request) {
  ConsoleResponse response;
  try {
    Context c{request, {}, {}, {}, {}, {}, now()};
    const auto q = request.target.find('?');
    // Without a '?' q is npos, and substr then takes the whole target.
    c.path = request.target.substr(0, q);
    if (q != std::string::npos) c.query = decode_query(std::string_view(request.target).substr(q + 1));
    if (request.method == "POST") {
      if (request.body.size() > kMaxFormBytes) {
        // The response is set before the throw, which here serves only to leave the block. The
        // BadInput handler sees the 413 and keeps it instead of writing a 400 over it.
        response = plain(413, "form too large");
        throw BadInput("");
      }
      c.form = decode_query(request.body);
    }
    c.session_id = cookie_value(request, kCookie);
    // The session stays empty for a missing or unknown cookie, and route decides from that alone
    // whether someone is signed in.
    if (!c.session_id.empty()) c.session = sessions_.find(c.session_id, c.now);
    response = route(c);
  } catch (const ApiError&) {
    response = plain(400, "malformed request");
  } catch (const BadInput& e) {
    if (response.status != 413) response = plain(400, e.what());
  } catch (const std::exception& e) {
    // The log line leaves out the query, which can hold player names and ids, and cuts the path to
    // 128 characters. The client learns nothing of the cause.
    request_failures().report(spdlog::level::err, "console: " + failure_cause(e.what()),
                              fmt::format("console: {} {} failed: {}", request.method,
                                          request.target.substr(0, request.target.find('?')).substr(0, 128), e.what()));
    response = plain(500, "the console could not answer");
  }
  // Pages are never cached, framed or allowed to load anything from elsewhere.
  response.headers.emplace_back("Cache-Control", "no-store");
  // The console is served over TLS only: browsers need never try it in the clear.
  response.headers.emplace_back("Strict-Transport-Security", "max-age=31536000");
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.headers.emplace_back("X-Frame-Options", "DENY");
  // Must go on sending the Referer within this site, since route falls back on it when a form post
  // has no Origin.
  response.headers.emplace_back("Referrer-Policy", "same-origin");
  // With default-src 'none', a kind of resource without an entry of its own is blocked, so a page
  // that needs fonts or script requests needs a new entry here. Inline scripts do not run either;
  // script belongs in /console.js.
  response.headers.emplace_back(
      "Content-Security-Policy",
      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; form-action 'self'; "
      "frame-ancestors 'none'; base-uri 'none'");
  return response;
}

// The order of the checks matters: style and script first, as they are served without a session,
// then method, origin, sign-in, session and form token. An action added beside the others at the
// end of the POST branch is covered by all of them; one placed earlier is not.
ConsoleResponse Console::route(Context& c) {
  // HEAD is GET without the body, which the transport leaves out.
  const std::string method = c.request.method == "HEAD" ? "GET" : c.request.method;
  if (method == "GET" && c.path == "/console.css") {
    ConsoleResponse r;
    r.content_type = "text/css; charset=utf-8";
    r.body = std::string(html::kStyle);
    return r;
  }
  if (method == "GET" && c.path == "/console.js") {
    ConsoleResponse r;
    r.content_type = "text/javascript; charset=utf-8";
    r.body = std::string(html::kScript);
    return r;
  }
  if (method != "GET" && method != "POST") {
    ConsoleResponse r = plain(405, "method not allowed");
    r.headers.emplace_back("Allow", "GET, HEAD, POST");
    return r;
  }
  if (method == "POST") {
    // A form posted from another site is refused whatever it carries. Browsers send Origin with
    // every form post; without it (and without a same-site Referer) nothing changes.
    const std::string* host = c.request.header("host");
    const std::string* origin = c.request.header("origin");
    const std::string* referer = c.request.header("referer");
    const std::string self = host ? "https://" + *host : std::string();
    // Without a Host header there is nothing to compare with, and the post is refused. The Referer
    // counts only when Origin is absent, and the slash after the host keeps a longer host name
    // with the same beginning from matching.
    const bool same_origin = host && ((origin && *origin == self) ||
                                      (!origin && referer && referer->rfind(self + "/", 0) == 0));
    if (!same_origin) return plain(403, "cross-site request refused");
  }
  // Comes before the session check, which would otherwise redirect the sign-in page to itself.
  // There is no session token to ask for yet, so the sign-in form relies on the origin check
  // above.
  if (c.path == "/login") {
    if (method == "POST") return sign_in(c);
    if (c.session) return redirect("/");
    return sign_in_page(c, 200, {});
  }
  if (!c.session) {
    if (method == "GET") return redirect("/login");
    return plain(401, "sign in first");
  }
  if (method == "POST") {
    // The token must be the one of this session. Lengths are compared first because CRYPTO_memcmp
    // reads the same number of bytes from both sides; it takes equally long wherever the first
    // difference lies, so timing does not tell how much of a guess was right.
    const auto token = c.form.find("csrf");
    if (token == c.form.end() || token->second.size() != c.session->csrf.size() ||
        CRYPTO_memcmp(token->second.data(), c.session->csrf.data(), c.session->csrf.size()) != 0) {
      return plain(403, "the form is stale: reload the page");
    }
    if (c.path == "/logout") {
      sessions_.close(c.session_id);
      ConsoleResponse r = redirect("/login");
      // Max-Age=0 makes the browser drop the cookie. The other attributes are still needed, as a
      // browser ignores a __Host- cookie that lacks them, even one meant to delete.
      r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; Secure; HttpOnly; SameSite=Strict");
      return r;
    }
    if (c.path == "/mask") return mask(c);
    if (c.path == "/mask-name") return mask_name(c);
    if (c.path == "/versions/add") return version_change(c, true);
    if (c.path == "/versions/remove") return version_change(c, false);
    if (c.path == "/ads/switch") return ad_switch(c);
    return not_found(c, "There is no such action.");
  }
  if (c.path == "/") return overview(c);
  if (c.path == "/ranking") return ranking(c);
  if (c.path == "/player") return player(c);
  if (c.path == "/versions") return versions(c);
  if (c.path == "/ads") return ads(c);
  return not_found(c, "There is no such page.");
}

// The text is escaped here, so callers pass plain text, not markup.
ConsoleResponse Console::not_found(const Context& c, const std::string& what) {
  ConsoleResponse r;
  r.status = 404;
  r.body = html::page("Not found", "", "<p>" + html::escape(what) + "</p><p><a href=\"/\">Back to the overview</a> · "
                                           "<a href=\"/ranking\">Today's ranking</a></p>",
                      c.csrf());
  return r;
}

// Counts the records with exactly this name by taking "count" from the store's JSON answer, or 0
// if the answer has none.
std::int64_t Console::records_named(const std::string& name) {
  Query q{kUserClass, {{"name", {{Op::eq, name}}}}, {}, 1, 0, true, std::nullopt};
  return nlohmann::json::parse(store_.query_json(q)).value("count", std::int64_t{0});
}

// Serves the first visit as well as refused sign-ins, which differ only in status and message.
// Whether a token exists is looked up each time, so the hint goes away as soon as one has been
// made.
ConsoleResponse Console::sign_in_page(const Context& /*c*/, int status, const std::string& message) {
  std::string body = "<div class=\"login card\">";
  if (!message.empty()) body += "<p class=\"message error\">" + html::escape(message) + "</p>";
  if (!admin_token_exists(settings_.data_dir)) {
    body += "<p class=\"message\">No admin token is set yet. On the server, run<br><code>bongaro-server admin-token "
            "--data-dir DIR</code><br>and sign in with the token it prints.</p>";
  }
  body +=
      "<form method=\"post\" action=\"/login\"><label for=\"token\">Admin token</label>"
      "<input type=\"password\" id=\"token\" name=\"token\" autocomplete=\"current-password\" required autofocus>"
      "<button type=\"submit\">Sign in</button></form></div>";
  ConsoleResponse r;
  r.status = status;
  r.body = html::page("Sign in", "", body, "");
  return r;
}

// The throttle is asked before the token is looked at, so even the right token is refused while an
// address has to wait. Only a matching token gets past the next check, and the new session is
// opened last.
ConsoleResponse Console::sign_in(Context& c) {
  const std::string& address = c.request.remote_address;
  if (const auto wait = throttle_.wait_seconds(address, c.now); wait > 0) {
    ConsoleResponse r = sign_in_page(c, 429, "Too many failed sign-ins: try again in " + std::to_string(wait) + " s.");
    r.headers.emplace_back("Retry-After", std::to_string(wait));
    return r;
  }
  const auto token = c.form.find("token");
  // A form without a token field counts as a failed attempt as well.
  if (token == c.form.end() || !admin_token_matches(settings_.data_dir, token->second)) {
    throttle_.failed(address, c.now);
    spdlog::warn("console: failed sign-in from {}", address);
    return sign_in_page(c, 401, "That is not the admin token.");
  }
  throttle_.succeeded(address);
  if (c.session) sessions_.close(c.session_id);  // a new identifier at every sign-in
  const std::string id = sessions_.open(c.now);
  spdlog::info("console: signed in from {}", address);
  ConsoleResponse r = redirect("/");
  // The cookie need not outlast whichever session limit ends first: with an idle limit of 1800
  // seconds and a lifetime of 43200, Max-Age is 1800.
  const auto max_age = std::min(settings_.sessions.idle, settings_.sessions.lifetime).count();
  r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + id + "; Path=/; Max-Age=" +
                                           std::to_string(max_age) + "; Secure; HttpOnly; SameSite=Strict");
  return r;
}

ConsoleResponse Console::overview(const Context& c) {
  const int today = festival_number_at(c.now);
  // A player is active today if the slot's day holds today's number. In festival 10 that is day3 =
  // 10; a player last seen in festival 3 still has day3 = 3 and is not counted.
  Query active{kUserClass, {{slot_member("day", today), {{Op::eq, today}}}}, {}, 0, 0, true, std::nullopt};
  // The rank index may be unable to answer this query; the storage then counts the same condition
  // itself.
  const auto indexed = store_.rank_index().try_count(active);
  const std::int64_t active_today = indexed ? *indexed : store_.storage().count(active);
  // Sums all classes in the store, not just the players.
  std::int64_t records = 0;
  for (const auto& [name, n] : store_.class_counts()) records += n;

  std::string body = "<div class=\"cards\">";
  // Escapes label and value, so both are given as plain text.
  auto card = [&body](const std::string& label, const std::string& value) {
    body += "<div class=\"card\"><div>" + html::escape(label) + "</div><div class=\"value\">" + html::escape(value) +
            "</div></div>";
  };
  card("Records in all", std::to_string(records));
  card("Players active today", std::to_string(active_today));
  card("Today's festival", "No. " + std::to_string(today));
  if (sources_.upload_minutes) {
    const auto minutes = sources_.upload_minutes(60);
    // The last entry is shown as the current minute, so the source has to list the oldest first.
    // An empty list shows zeros.
    std::int64_t last = 0;
    double p50 = 0, p99 = 0;
    if (!minutes.empty()) {
      last = minutes.back().uploads;
      p50 = minutes.back().latency_ms_p50;
      p99 = minutes.back().latency_ms_p99;
    }
    card("Uploads this minute", std::to_string(last));
    std::ostringstream latency;
    // Three significant digits, not three decimals: 0.12345 is shown as 0.123 and 45.678 as 45.7.
    latency.precision(3);
    latency << p50 << " / " << p99 << " ms";
    card("Upload latency p50 / p99", latency.str());
    // Closes the cards before the chart; the other branch has to close them too.
    body += "</div>";
    std::vector<html::Bar> bars;
    for (const auto& m : minutes) bars.push_back({format_minute(m.minute), static_cast<double>(m.uploads)});
    body += html::bar_chart(bars, "Record uploads per minute, last hour (UTC)", "uploads");
  } else {
    body += "</div><p class=\"message\">This server keeps no request metrics.</p>";
  }
  ConsoleResponse r;
  r.body = html::page("Overview", "Overview", body, c.csrf());
  return r;
}

// Lists up to 100 records of one festival by score, for one exact name if given. The query sets no
// condition on "mask", so masked records appear too and can be unmasked from here.
ConsoleResponse Console::ranking(const Context& c) {
  const int today = festival_number_at(c.now);
  int festival = today;
  if (auto it = c.query.find("festival"); it != c.query.end()) festival = to_int(it->second, today);
  // Only the last seven festivals can be shown, as older slots are reused. With today at 10 the
  // range is 4 to 10; with today at 3 it is 1 to 3. Text that is no number has already become
  // today.
  festival = std::clamp(festival, std::max(1, today - 6), today);
  const std::string name = c.query.count("name") ? c.query.at("name") : std::string();
  const std::string day = slot_member("day", festival), score = slot_member("score", festival);

  Query q{kUserClass, {{day, {{Op::eq, festival}}}}, {{score, true}}, 100, 0, false, std::nullopt};
  if (!name.empty()) {
    q.where.push_back({"name", {{Op::eq, name}}});
    std::sort(q.where.begin(), q.where.end(), [](const auto& a, const auto& b) { return a.member < b.member; });
  }
  const auto results = nlohmann::json::parse(store_.query_json(q)).at("results");

  std::string body = "<form class=\"bar\" method=\"get\" action=\"/ranking\"><select name=\"festival\">";
  for (int f = today; f >= std::max(1, today - 6); --f) {
    body += "<option value=\"" + std::to_string(f) + "\"" + (f == festival ? " selected" : "") + ">No. " +
            std::to_string(f) + (f == today ? " (today)" : "") + "</option>";
  }
  body += "</select><input type=\"text\" name=\"name\" placeholder=\"exact name\" value=\"" + html::escape(name) +
          "\"><button type=\"submit\">Show</button></form>";
  body += "<div class=\"scroll\"><table class=\"ranking\"><thead><tr><th class=\"num\">Rank</th><th>Name</th><th class=\"num\">Score</th>"
          "<th class=\"num\">Skin</th><th class=\"num\">Streak</th><th class=\"num\">Champion</th><th></th></tr></thead><tbody>";
  // Where mask returns to afterwards, so that the operator sees the same festival and name again.
  // The name is encoded because it may hold '&' or other characters with a meaning in a query.
  const std::string back = "/ranking?festival=" + std::to_string(festival) +
                           (name.empty() ? std::string() : "&name=" + html::url_component(name));
  std::int64_t previous = -1, rank = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& o = results[i];
    const std::int64_t s = json_int(o, score.c_str());
    // Players with equal scores share a rank, as the game counts only higher scores.
    if (i == 0 || s != previous) rank = name.empty() ? static_cast<std::int64_t>(i) + 1 : 0;
    previous = s;
    const std::string player_name = json_text(o, "name");
    const bool masked = json_int(o, "mask") == 1;
    const std::string id = json_text(o, "objectId");
    body += "<tr><td class=\"num rank\">" + (rank > 0 ? std::to_string(rank) : std::string("–")) +
            "</td><td class=\"name\">";
    // The id is encoded for a query and the name for HTML; the two are not interchangeable.
    body += "<a href=\"/player?id=" + html::url_component(id) + "\"" +
            (masked ? " class=\"masked\"" : "") + ">" + html::escape(player_name) + "</a>";
    if (masked) body += " <span class=\"badge off\">masked</span>";
    body += "</td><td class=\"num score\">" + std::to_string(s) + "</td><td class=\"num stat\" data-label=\"skin\">" +
            std::to_string(json_int(o, "skin")) + "</td><td class=\"num stat\" data-label=\"streak\">" +
            std::to_string(json_int(o, "straightwins")) + "</td><td class=\"num stat\" data-label=\"champion\">" +
            std::to_string(json_int(o, "kingCnt")) + "</td><td class=\"act\">";
    // This record only; all records of a name are masked from the player's page.
    body += html::button_form("/mask", masked ? "Unmask" : "Mask", c.csrf(),
                              {{"id", id}, {"on", masked ? "0" : "1"}, {"back", back}}, !masked,
                              "Mask this record of \u201c" + player_name + "\u201d?");
    body += "</td></tr>";
  }
  if (results.empty()) body += "<tr><td colspan=\"7\">No player has a score in this festival.</td></tr>";
  body += "</tbody></table></div>";
  ConsoleResponse r;
  r.body = html::page("Festival No. " + std::to_string(festival), "Ranking", body, c.csrf());
  return r;
}

// Shows each member the stored record has, whatever it is called, so new members appear without a
// change here. A missing id is a 400, an unknown one a 404.
ConsoleResponse Console::player(const Context& c) {
  const auto id = c.query.find("id");
  if (id == c.query.end()) return plain(400, "which player? (id)");
  const auto text = store_.get_json(kUserClass, id->second);
  if (!text) return not_found(c, "There is no player with that id.");
  const auto o = nlohmann::json::parse(*text);
  const std::string name = json_text(o, "name");
  const bool masked = json_int(o, "mask") == 1;
  const std::string back = "/player?id=" + html::url_component(id->second);
  std::string body = "<div class=\"actions\">";
  // The button sends the state wanted, not "toggle", so posting it twice or from an old page gives
  // what its label said.
  body += html::button_form("/mask", masked ? "Unmask this record" : "Mask this record", c.csrf(),
                            {{"id", id->second}, {"on", masked ? "0" : "1"}, {"back", back}}, !masked,
                            "Mask this record of \u201c" + name + "\u201d?");
  // mask_name refuses an empty name, so a record without one gets no buttons for it.
  if (!name.empty()) {
    // Every record of the name: the default name is shared by thousands, so the count is named
    // before anything changes.
    const auto n = records_named(name);
    const std::string records = std::to_string(n) + (n == 1 ? " record" : " records");
    const std::string all = " all " + records + " named \u201c" + name + "\u201d";
    body += html::button_form("/mask-name", "Mask" + all, c.csrf(), {{"name", name}, {"on", "1"}, {"back", back}},
                              true, "Mask" + all + "?");
    body += html::button_form("/mask-name", "Unmask" + all, c.csrf(), {{"name", name}, {"on", "0"}, {"back", back}});
  }
  body += "</div><div class=\"scroll\"><table class=\"record\"><tbody>";
  for (const auto& [key, value] : o.items()) {
    body += "<tr><th>" + html::escape(key) + "</th><td>";
    if (key == "acl" && value.is_object() && !value.empty()) {
      // Each holder on a line of its own: "*" is everyone, other keys are user ids.
      body += "<ul>";
      for (const auto& [who, rights] : value.items()) {
        std::string granted;
        if (rights.is_object()) {
          for (const auto& [right, on] : rights.items()) {
            // Only a JSON true grants a right: {"read": true, "write": false} is listed as "read",
            // and a holder with no true entry as "nothing".
            if (on == true) granted += (granted.empty() ? "" : ", ") + right;
          }
        }
        body += "<li><code>" + html::escape(who == "*" ? "* (everyone)" : who) + "</code>: " +
                html::escape(granted.empty() ? "nothing" : granted) + "</li>";
      }
      body += "</ul>";
    } else if (key == "acl" && value.is_object()) {
      body += "none: every client may change this record";
    } else {
      // dump would put quotes around a string, so strings are taken out directly; numbers, lists
      // and objects appear as JSON text.
      body += html::escape(value.is_string() ? value.get<std::string>() : value.dump());
    }
    body += "</td></tr>";
  }
  body += "</tbody></table></div><a class=\"back\" href=\"/ranking\">\u2190 Ranking</a>";
  ConsoleResponse r;
  r.body = html::page("Player " + name, "Ranking", body, c.csrf());
  return r;
}

// Also serves as the error page of version_change: a message turns the status into 400 and is
// shown above the current list. The file is read on each call, so edits made outside the console
// show up.
ConsoleResponse Console::versions(const Context& c, const std::string& message) {
  std::string body;
  if (!message.empty()) body += "<p class=\"message error\">" + html::escape(message) + "</p>";
  body += "<p>A game whose version is one of these lines stops at the update dialog. Lines match exactly.</p>";
  body += "<div class=\"scroll\"><table><tbody>";
  const auto lines = read_version_lines(settings_.version_file);
  for (const auto& line : lines) {
    // The form carries the line's text, not its position, so the right line is removed even if the
    // file has changed since the page was shown.
    body += "<tr><td><code>" + html::escape(line) + "</code></td><td>" +
            html::button_form("/versions/remove", "Remove", c.csrf(), {{"line", line}}, true) + "</td></tr>";
  }
  if (lines.empty()) body += "<tr><td>No version is blocked.</td></tr>";
  body += "</tbody></table></div>";
  body += "<form class=\"bar\" method=\"post\" action=\"/versions/add\" style=\"margin-top:1rem\">"
          "<input type=\"hidden\" name=\"csrf\" value=\"" + html::escape(c.csrf()) + "\">"
          "<input type=\"text\" name=\"line\" placeholder=\"version, e.g. 1.0.3\" maxlength=\"64\" required>"
          "<button type=\"submit\">Block version</button></form>";
  ConsoleResponse r;
  r.status = message.empty() ? 200 : 400;
  r.body = html::page("Version gate", "Versions", body, c.csrf());
  return r;
}

// Reads the whole list, changes one line and writes it all back. Adding a line that is there or
// removing one that is not leaves the list as it was and still ends in the redirect.
ConsoleResponse Console::version_change(const Context& c, bool add) {
  const auto it = c.form.find("line");
  const std::string line = it == c.form.end() ? std::string() : it->second;
  // A line break inside the text would become two versions in the file, so control characters are
  // refused. Bytes from 0x80 up pass, which lets UTF-8 through.
  if (line.empty() || line.size() > kMaxVersionLine ||
      std::any_of(line.begin(), line.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; })) {
    return versions(c, "A version is one line of 1 to 64 characters.");
  }
  auto lines = read_version_lines(settings_.version_file);
  const auto found = std::find(lines.begin(), lines.end(), line);
  if (add && found == lines.end()) lines.push_back(line);
  // Takes out the first match only; a line that stands in the file twice has to be removed twice.
  if (!add && found != lines.end()) lines.erase(found);
  std::string content;
  for (const auto& l : lines) content += l + "\n";
  std::filesystem::create_directories(settings_.version_file.parent_path());
  // Mode 0644 lets other users read the list, unlike the token's hash, which is 0600.
  write_file_atomically(settings_.version_file, content, 0644);
  spdlog::info("console: version \"{}\" {}", line, add ? "blocked" : "unblocked");
  return redirect("/versions");
}

// Sets "mask" to 1 or 0 on one record. Values of "on" other than these two are refused, not taken
// as off.
ConsoleResponse Console::mask(const Context& c) {
  const auto id = c.form.find("id");
  const auto on = c.form.find("on");
  if (id == c.form.end() || id->second.empty() || on == c.form.end() || (on->second != "0" && on->second != "1")) {
    return plain(400, "mask needs a record's id and on=0 or 1");
  }
  // An unknown id ends here with a 404, before anything is written.
  if (!store_.get_json(kUserClass, id->second)) return not_found(c, "There is no player with that id.");
  store_.update(kUserClass, id->second, {{"mask", on->second == "1" ? 1 : 0}});
  spdlog::info("console: mask {} on one record", on->second == "1" ? "on" : "off");
  const auto back = c.form.find("back");
  // The path comes from the posted form, so local_path has to see it before it becomes a redirect.
  return redirect(local_path(back == c.form.end() ? std::string("/ranking") : back->second));
}

// Does for all records of a name what mask does for one. The store picks them when the form
// arrives, so the number changed can differ from the count on the button. The log gets that number
// but not the name.
ConsoleResponse Console::mask_name(const Context& c) {
  const auto name = c.form.find("name");
  const auto on = c.form.find("on");
  if (name == c.form.end() || name->second.empty() || on == c.form.end() || (on->second != "0" && on->second != "1")) {
    return plain(400, "mask-name needs a name and on=0 or 1");
  }
  const auto n = store_.set_member_where(kUserClass, "name", name->second, "mask", on->second == "1" ? 1 : 0);
  spdlog::info("console: mask {} on {} record(s) of one name", on->second == "1" ? "on" : "off", n);
  const auto back = c.form.find("back");
  return redirect(local_path(back == c.form.end() ? std::string("/ranking") : back->second));
}

// Lists each creative with its switch and daily figures, and serves as the error page of ad_switch
// in the way versions does for its own form.
ConsoleResponse Console::ads(const Context& c, const std::string& message) {
  std::string body;
  if (!message.empty()) body += "<p class=\"message error\">" + html::escape(message) + "</p>";
  // The source is an optional function; calling it while unset would throw, so it is tested first.
  if (!sources_.ad_creatives) {
    body += "<p class=\"message\">This server serves no ads.</p>";
  } else {
    const auto creatives = sources_.ad_creatives();
    if (creatives.empty()) body += "<p>No creative is configured.</p>";
    for (const auto& ad : creatives) {
      body += "<section class=\"card\" style=\"margin-bottom:1rem\"><h2 style=\"margin:0;font-size:1.1rem\">" +
              html::escape(ad.id) + " <span class=\"badge" + (ad.enabled ? "" : " off") + "\">" +
              (ad.enabled ? "on" : "off") + "</span></h2><p>" + html::escape(ad.kind) + ", weight " +
              std::to_string(static_cast<long long>(ad.weight)) + ", opens <code>" +
              html::escape(ad.click_url) + "</code></p>";
      body += html::button_form("/ads/switch", ad.enabled ? "Switch off" : "Switch on", c.csrf(),
                                {{"id", ad.id}, {"enabled", ad.enabled ? "0" : "1"}}, ad.enabled);
      body += "<div class=\"scroll\" style=\"margin-top:.6rem\"><table><thead><tr><th>Day</th><th class=\"num\">"
              "Impressions</th><th class=\"num\">Clicks</th><th class=\"num\">Rewards</th></tr></thead><tbody>";
      for (const auto& d : ad.days) {
        body += "<tr><td>" + html::escape(d.day) + "</td><td class=\"num\">" + std::to_string(d.impressions) +
                "</td><td class=\"num\">" + std::to_string(d.clicks) + "</td><td class=\"num\">" +
                std::to_string(d.rewards) + "</td></tr>";
      }
      // A creative without any days still gets its table, with one row that says so.
      if (ad.days.empty()) body += "<tr><td colspan=\"4\">Not shown yet.</td></tr>";
      body += "</tbody></table></div></section>";
    }
  }
  ConsoleResponse r;
  r.status = message.empty() ? 200 : 400;
  r.body = html::page("House ads", "Ads", body, c.csrf());
  return r;
}

// Passes the wanted state to the ad source, which reports with false that it does not know the id.
// Only a change that was accepted is logged and redirected.
ConsoleResponse Console::ad_switch(const Context& c) {
  const auto id = c.form.find("id");
  const auto enabled = c.form.find("enabled");
  // The order counts: the function must be set before it is called below, and both fields must be
  // found before enabled is read.
  if (!sources_.set_ad_enabled || id == c.form.end() || enabled == c.form.end() ||
      (enabled->second != "0" && enabled->second != "1")) {
    return ads(c, "Nothing to switch.");
  }
  if (!sources_.set_ad_enabled(id->second, enabled->second == "1")) return ads(c, "No such creative.");
  spdlog::info("console: ad creative {} switched {}", id->second, enabled->second == "1" ? "on" : "off");
  return redirect("/ads");
}

}  // namespace server::console
