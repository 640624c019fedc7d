/*
 * Runs the ranking requests as coroutines: a query checks its preconditions, awaits the REST
 * client and hands the answer to a reader that gives a value or a reason. SetUser drives the
 * largest chain: it uploads the record, falls back to RegisterAgain when the player is disowned,
 * then starts RankCheck, which calls GetDailyFestivalRank for past festivals. The scores copied
 * into RankingDialogState::putScore just before a record is sent link the two halves, because rank
 * queries compare against that copy. Registration shares its two steps, sign-up and record
 * creation, between UserRegister and RegisterAgain.
 */
#include "src/online/online_bongaro.h"

#include <algorithm>
#include <set>
#include <utility>

#include "engine/core/clone_map.h"
#include "engine/core/log.h"
#include "engine/platform/network.h"
#include "engine/platform/preference_store.h"
#include "src/online/ncmb_client.h"
#include "src/online/online_bongaro_answer.h"
#include "src/online/online_bongaro_log.h"
#include "src/online/online_bongaro_record.h"
#include "src/online/online_session.h"
#include "src/online/ranking_dialog_state.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

namespace text = online::log_text;

// With a reason two warnings appear, the bare line and then the line with the reason; an empty
// reason gives the first alone.
void fail(const char* line, const std::string& why = {}) {
  engine::log::warn("{}", line);
  if (!why.empty()) engine::log::warn("{}: {}", line, why);
}

// Callers run this in the same stretch as building the record, with no await between, so the copy
// matches the scores being sent. Clearing first leaves 0 in slots the history does not reach, and
// the smaller of both sizes keeps the copy inside either array.
void take_snapshot() {
  const IntArray& scores = Key::historyScores();
  auto& snapshot = RankingDialogState::putScore;
  snapshot.fill(0);
  std::copy_n(scores.begin(), std::min(scores.size(), snapshot.size()), snapshot.begin());
}

}  // namespace

bool OnlineBongaro::online() const {
  // The null test has to stay first, since the next operand dereferences the client.
  return ncmbTest != nullptr && !ncmbTest->settings.apiHost.empty() && engine::network::reachable();
}

void OnlineBongaro::remap(const engine::CloneMap& map) { ncmbTest = map.map(ncmbTest); }

void OnlineBongaro::fail_once(std::string& last, const char* line, const std::string& why) {
  // What the platform reports of the network is part of the cause.
  std::string cause = std::string(line) + '\n' + why + (engine::network::reachable() ? "\nnetwork" : "\nnone");
  // Two offline failures in a row log once. If the network then comes back but no client is set,
  // the ending changes from "none" to "network" and the same line is logged again.
  if (cause == last) return;
  last = std::move(cause);
  fail(line, why);
}

engine::Routine OnlineBongaro::GetTotal(CountAction aaa) {
  if (!online()) {
    fail_once(lastCountFailure_, text::kOffline);
    co_yield false;
    co_return;
  }
  // The callback writes to these locals by reference, so they are declared before the routine that
  // carries it: locals are destroyed in reverse order, and the call goes first if this coroutine
  // is dropped while waiting.
  std::optional<int> count;
  std::string why;
  engine::Routine call = ncmbTest->GetParsed(
      "", className, 1, 0, "name", nullptr, [&](const nlohmann::json* j, std::string_view no) { count = online::count_answer(j, no, &why); }, "{}");
  // The request's own result decides: a value the callback left behind is discarded when the call
  // reports failure.
  if (!co_await call) count.reset();
  if (!count) {
    fail_once(lastCountFailure_, text::kCountFailed, why);
    co_yield false;
    co_return;
  }
  lastCountFailure_.clear();
  if (aaa) aaa(*count);
  co_yield true;
}

// A sign-up and the record after it can fail separately. When only the record failed, the session
// is already saved, so a later call that loads its token goes straight to CreatePlayerRecord.
engine::Routine OnlineBongaro::UserRegister() {
  if (!Key::userid().empty()) {
    co_yield true;
    co_return;
  }
  if (!online()) {
    fail_once(lastRegisterFailure_, text::kOffline);
    co_yield false;
    co_return;
  }
  // The anonymous user first: the record it creates then belongs to this installation alone.
  if (!online::load_session_token(ncmbTest->settings)) {
    std::string why;
    engine::Routine sign_up = SignUpAnonymously(&why);
    if (!co_await sign_up) {
      fail_once(lastRegisterFailure_, text::kUserFailed, why);
      co_yield false;
      co_return;
    }
  }
  std::string id, why;
  engine::Routine create = CreatePlayerRecord(false, &id, &why);
  if (!co_await create) {
    fail_once(lastRegisterFailure_, text::kUserFailed, why);
    co_yield false;
    co_return;
  }
  lastRegisterFailure_.clear();
  // The id is stored only once the record exists, because a non-empty id is what makes the next
  // call return true without a request.
  Key::SaveID(id);
  engine::log::info("{}", text::kUserSucceeded);
  co_yield true;
}

// Leaving without a yield is how this routine and CreatePlayerRecord report false. If the request
// itself fails, nothing is parsed and the reason stays empty, so the caller logs just its general
// line.
engine::Routine OnlineBongaro::SignUpAnonymously(std::string* why) {
  std::string signed_up;
  engine::Routine sign_up =
      ncmbTest->SignUp(ncmb::random_anonymous_id(), nullptr, [&signed_up](const std::string& t) { signed_up = t; });
  const bool answered = co_await sign_up;
  const std::optional<online::Session> session = answered ? online::parse_sign_up(signed_up, why) : std::nullopt;
  if (!session) co_return;
  online::save_session(ncmbTest->settings, *session);
  co_yield true;
}

// Writes the id only on success, after parse_created_id has refused an id that is empty or unfit
// for a request path; callers may store it unchecked.
engine::Routine OnlineBongaro::CreatePlayerRecord(bool with_history, std::string* id, std::string* why) {
  take_snapshot();
  std::string answer;
  engine::Routine call = ncmbTest->SetData(RequestType::POST, "", className, online::player_record(with_history),
                                           nullptr, [&answer](const std::string& t) { answer = t; });
  const bool sent = co_await call;
  const std::optional<std::string> created = sent ? online::parse_created_id(answer, why) : std::nullopt;
  if (!created) co_return;
  *id = *created;
  co_yield true;
}

// Each attempt starts again from the sign-up, as the session is dropped first. The disowned mark
// is cleared only after the new id is stored and flushed, so a failed attempt ends before that
// step.
engine::Routine OnlineBongaro::RegisterAgain() {
  if (!disownedLogged_) engine::log::warn("{}", text::kDisowned);
  disownedLogged_ = true;
  // The stale token would only be refused again.
  online::forget_session();
  std::string id, why;
  engine::Routine sign_up = SignUpAnonymously(&why);
  bool made = co_await sign_up;
  if (made) {
    engine::Routine create = CreatePlayerRecord(true, &id, &why);
    made = co_await create;
  }
  if (!made) {
    fail(text::kUserFailed, why);
    co_yield false;
    co_return;
  }
  Key::SaveID(id);
  engine::preferences().flush();
  online::clear_player_disowned();
  disownedLogged_ = false;
  engine::log::info("{}{}", text::kRegisteredAgain, id);
  co_yield true;
}

engine::Routine OnlineBongaro::GetDailyFestivalRank(int festivalNum, CountAction successAction) {
  const int k = online::day_key(festivalNum);
  engine::log::info("{}{}", text::kRankFor, k);
  // Numbers below 1 have no history slot (and no snapshot to compare with).
  if (festivalNum < 1) {
    fail(text::kBadFestival);
    co_yield false;
    co_return;
  }
  if (!online()) {
    fail(text::kOffline);
    co_yield false;
    co_return;
  }
  if (Key::userid().empty()) {
    fail(text::kUnregistered);
    co_yield false;
    co_return;
  }
  // The slot key counts from 1 and the array from 0: key 3 sorts by "-score3" and reads
  // putScore[2]. The score comes from the snapshot, not the live history, which may have changed
  // since the upload.
  const int v = RankingDialogState::putScore[static_cast<std::size_t>(k - 1)];
  std::optional<int> count;
  std::string why;
  engine::Routine call = ncmbTest->GetParsed(
      "", className, 0, 0, "-score" + std::to_string(k), nullptr,
      [&](const nlohmann::json* j, std::string_view no) { count = online::count_answer(j, no, &why); }, online::rank_where(k, v, festivalNum));
  if (!co_await call) count.reset();
  if (!count) {
    fail(text::kRankFailed, why);
    co_yield false;
    co_return;
  }
  engine::log::info("{}", text::kRankSucceeded);
  // The callback must run before the yield: RankCheck reads the rank it stored as soon as its
  // await returns. A count of 0 is passed on as a success, and RankCheck saves it as -2 because 0
  // marks a fresh slot.
  if (successAction) successAction(*count);
  co_yield true;
}

engine::Routine OnlineBongaro::SetUser() {
  // Whatever happens to the upload, the progress it describes is on disk first.
  engine::preferences().flush();
  if (Key::userid().empty()) {
    fail(text::kUnregistered);
    co_yield false;
    co_return;
  }
  if (!online()) {
    fail(text::kOffline);
    co_yield false;
    co_return;
  }
  engine::WeakRef<OnlineBongaro> self(this);
  engine::log::info("{}{}", text::kUploadIndex, (Key::today() - 1) % Key::kHistoryLength);
  nlohmann::ordered_json record = online::player_record(true);
  // Has to run before the record is moved into the request. The record must hold score1 to score7
  // as numbers, since a missing key would be inserted as null and the conversion to int would
  // fail.
  for (int i = 0; i < Key::kHistoryLength; ++i)
    engine::log::info("score{}_{}", i, record["score" + std::to_string(i + 1)].get<int>());
  take_snapshot();

  // A player already known to be disowned skips the PUT. The mark is read again afterwards because
  // it may have been set while the PUT waited; an ordinary failure leaves it unset and does not
  // register anew.
  bool sent = false;
  if (!online::player_disowned()) {
    engine::Routine call = ncmbTest->SetData(RequestType::PUT, Key::userid(), className, std::move(record), nullptr, nullptr);
    sent = co_await call;
  }
  if (!sent && online::player_disowned()) {
    // The new record carries the whole state, so it stands for this upload.
    engine::Routine again = RegisterAgain();
    sent = co_await again;
  }
  if (sent)
    engine::log::info("{}", text::kUserSucceeded);
  else
    fail(text::kUserFailed);
  // RankCheck is a member, so it must not start once the component is gone; the upload's outcome
  // is still reported.
  if (!self) {
    co_yield sent;
    co_return;
  }

  // Read after the wait, as a new festival may have begun during the upload. With seven slots,
  // festival 8 uses index 0 and its yesterday is (8 - 2) % 7 = 6, the last slot.
  const int today = Key::today();
  // Festivals 1 and below have no yesterday in the history.
  const int y = today >= 2 ? (today - 2) % Key::kHistoryLength : -1;
  engine::log::info("{}", text::kSeparator);
  engine::log::info("{}{}", text::kStreakToday, today);
  if (y >= 0)
    engine::log::info("{}{} index={}", text::kYesterday, Key::historyDays()[static_cast<std::size_t>(y)], y);
  engine::Routine check = RankCheck(today, y);
  co_await check;
  engine::log::info("{}{}", text::kKingCount, Key::kingCnt());
  co_yield sent;
}

engine::Routine OnlineBongaro::GetUser(std::string id, UserAction successAction) {
  if (!online()) {
    fail(text::kOffline);
    co_yield false;
    co_return;
  }
  std::optional<UserData> user;
  std::string why;
  engine::Routine call = ncmbTest->GetParsed(
      std::move(id), className, 1, 0, "", nullptr, [&](const nlohmann::json* j, std::string_view no) { user = online::user_answer(j, no, &why); },
      "{}");
  if (!co_await call) user.reset();
  if (!user) {
    fail(text::kProfileFailed, why);
    co_yield false;
    co_return;
  }
  engine::log::info("{}", text::kProfileSucceeded);
  // Only the name is moved and the other arguments are separate ints, so their evaluation order
  // does not matter.
  if (successAction) successAction(user->skin, std::move(user->name), user->totalScore, user->straightwins, user->kingCnt);
  co_yield true;
}

engine::Routine OnlineBongaro::GetRanking(int festivalNum, std::vector<int>* orders, std::vector<int>* scores,
                                          std::vector<std::string>* objids, std::vector<std::string>* names,
                                          std::vector<int>* skins, std::function<void()> successAction) {
  if (festivalNum < 1) {
    fail(text::kBadFestival);
    co_yield false;
    co_return;
  }
  if (!online()) {
    fail(text::kOffline);
    co_yield false;
    co_return;
  }
  const int k = online::day_key(festivalNum);
  // Read where it lies: a copy of a large answer would cost the frame what the parse saved.
  std::optional<online::RankingAnswer> ranking;
  std::string why;
  engine::Routine call = ncmbTest->GetParsed("", className, online::kRankingLimit, 0, "-score" + std::to_string(k),
                                             nullptr,
                                             [&](const nlohmann::json* j, std::string_view no) { ranking = online::ranking_answer(j, no, &why); },
                                             online::ranking_where(k, festivalNum));
  const bool sent = co_await call;
  if (!sent) ranking.reset();
  if (!ranking) {
    // The lists keep what they showed.
    fail(text::kRankingFailed, why);
    co_yield false;
    co_return;
  }
  // Two loops because a braced list needs a single element type. Clearing waits until the answer
  // has been read in full.
  for (auto* list : {orders, scores, skins})
    if (list) list->clear();
  for (auto* list : {objids, names})
    if (list) list->clear();

  // Masking goes by name: a name flagged on any record hides every entry that carries it.
  std::set<std::string> masked;
  // This pass has to finish before the lists are filled: a flag on entry 40 must also hide an
  // entry 3 with the same name.
  for (const UserData_force& f : ranking->force.results) {
    if (f.mask != 1) continue;
    engine::log::info("{}{}", text::kMask, f.name);
    masked.insert(f.name);
  }
  const auto slot = static_cast<std::size_t>(k - 1);
  for (const UserData& u : ranking->users.results) {
    // A 0 per entry keeps this list as long as the others; the place itself is given by the index.
    if (orders) orders->push_back(0);
    if (scores) scores->push_back(u.score[slot]);
    if (skins) skins->push_back(u.skin);
    if (names) names->push_back(masked.count(u.name) ? online::masked_name(u.name) : u.name);
  }
  if (objids)
    for (const UserData& u : ranking->users.results) objids->push_back(u.objectId);
  engine::log::info("{}", text::kRankingSucceeded);
  if (successAction) successAction();
  co_yield true;
}

}  // namespace bongaro
