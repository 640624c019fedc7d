/*
 * Keeps the player's saved state in one shared Fields object and mirrors it in the preference
 * store. Init() must run first: the list and history saves write the whole in-memory collection
 * back, so saving before loading would not carry over what was stored. After that the Save methods
 * change the field and the store together, under the same key that Init() reads. Festival results
 * sit in three parallel arrays used as a ring, with one slot index shared by day, score and rank.
 */
#include "src/state/key.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/preference_store.h"
#include "src/state/utc_time.h"

namespace bongaro {
namespace {

engine::PreferenceStore& prefs() { return engine::preferences(); }

constexpr const char* kBadFestivalNumber = "エラー　指定祭番号";

// Festivals 1 to 7 use slots 0 to 6, and festival 8 returns to slot 0. The number must be at least
// 1, since 0 would give -1; both callers check this first.
int history_slot(int festival) { return (festival - 1) % Key::kHistoryLength; }

// Length 0 (absent or undecodable) becomes 7 zeros. Any other length than 7 cannot come from
// this game; it is fitted to 7 so every slot index stays valid, and the stored text waits for
// the next save.
IntArray load_history(const std::string& key) {
  IntArray a = PlayerPrefsUtility::LoadArray(key);
  if (a.empty()) return IntArray(Key::kHistoryLength, 0);
  if (a.size() != static_cast<std::size_t>(Key::kHistoryLength)) {
    engine::log::warn("state: stored \"{}\" has {} slots instead of {}; fitted to {}", key, a.size(),
                      Key::kHistoryLength, Key::kHistoryLength);
    a.resize(Key::kHistoryLength, 0);
  }
  return a;
}

// Truncation toward zero, held inside the 32-bit range (the caller has ruled out NaN and infinity).
int truncate_score(float v) {
  // 2^31 is exact as a float while the largest int is not, so the upper test compares with this
  // value using >=. Exactly -2^31 passes both tests and converts without loss.
  constexpr float kTwoPow31 = 2147483648.0f;
  if (v >= kTwoPow31) return std::numeric_limits<int>::max();
  if (v < -kTwoPow31) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace

// The fields are created on the first call, so they exist whichever caller comes first, but they
// hold loaded values only after Init().
Key::Fields& Key::s() {
  static Fields fields;
  return fields;
}

void Key::Init() {
  Fields& f = s();
  // With no stored bonus time, the default lies half an hour before this call. It is worked out
  // again on each Init() until SaveBonusTime stores a real one.
  const std::string bonus_default = utc_text(engine::utc_now() - std::chrono::minutes(30));
  const auto& p = prefs();
  f.fireV = p.get_float("fireV", 0);
  f.taru_gauge = p.get_int("taru_gauge", 0);
  f.distributeCnt = p.get_int("distributeCnt", 0);
  f.distributeFlag = p.get_int("distributeFlag", 0);
  f.skin = p.get_int("skin", 0);
  f.skin2 = p.get_int("skin2", 0);
  f.skin3 = p.get_int("skin3", 0);
  f.pauseTime = p.get_string("pauseTime", "");
  f.firstTime = p.get_string("firstTime", "");
  f.playername = p.get_string("playername", "ゴリラ");
  f.userid = p.get_string("userid", "");
  f.adTime = p.get_string("adTime", "");
  f.bonusTime = p.get_string("bonusTime", bonus_default);
  // The default of -1 means no festival yet: SaveDailyScore refuses any number below 1.
  f.today = p.get_int("today", -1);
  f.totalScore = p.get_int("totalScore", 0);
  f.dailyScoreF = p.get_float("dailyScoreF", 0);
  f.dailyScore = p.get_int("dailyScore", 0);
  f.volumeV2 = p.get_int("volumeV2", 10);
  f.kingCnt = p.get_int("kingCnt", 0);
  f.straightwins = p.get_int("straightwins", 0);
  f.lvCnt = p.get_float("lvCnt", 0);
  f.gaugeValue = p.get_float("gaugeValue", 0);
  f.addnokori = p.get_int("addnokori", addnokoriMax);
  f.option_skin = p.get_int("option_skin", 0);
  f.option_ranking = p.get_int("option_ranking", 0);
  f.option_camera = p.get_int("option_camera", 0);
  f.props = PlayerPrefsUtility::LoadList("props");
  f.skins = PlayerPrefsUtility::LoadList("skins");
  f.sounds = PlayerPrefsUtility::LoadList("sounds");
  f.tickets = PlayerPrefsUtility::LoadList("tickets");
  f.propid = p.get_int("propid", 0);
  f.skinid = p.get_int("skinid", 0);
  f.soundid = p.get_int("soundid", 0);
  f.ticketNum = p.get_int("ticketNum", 2);
  f.addTime = p.get_string("addTime", "");
  f.maxTime = p.get_string("maxTime", "");
  // The three histories go through load_history so that each has the full number of slots, because
  // the save methods index them without checking their length.
  f.historyScores = load_history("historyScores");
  f.historyDays = load_history("historyDays");
  f.historyRanks = load_history("historyRanks");
  f.addSkins = PlayerPrefsUtility::LoadList("addSkins");
  engine::log::info("LOAD ゴリラの増援数 {}", f.addSkins.size());
}

// Like the other plain setters below, this updates memory and store side by side, so readers of
// the field see the new value without another Init(). The value is not range-checked here.
void Key::SaveTicketNum(int v) {
  s().ticketNum = v;
  prefs().set_int("ticketNum", v);
}

void Key::SaveAddTime(const std::string& v) {
  s().addTime = v;
  prefs().set_string("addTime", v);
}

void Key::SaveMaxTime(const std::string& v) {
  s().maxTime = v;
  prefs().set_string("maxTime", v);
}

void Key::SaveOptionSkin(int v) {
  s().option_skin = v;
  prefs().set_int("option_skin", v);
}

void Key::SaveOptionRanking(int v) {
  s().option_ranking = v;
  prefs().set_int("option_ranking", v);
}

void Key::SaveOptionCamera(int v) {
  s().option_camera = v;
  prefs().set_int("option_camera", v);
}

void Key::SaveSkinID(int v) {
  s().skinid = v;
  prefs().set_int("skinid", v);
}

void Key::SaveSoundID(int v) {
  s().soundid = v;
  prefs().set_int("soundid", v);
}

void Key::SavePropID(int v) {
  s().propid = v;
  prefs().set_int("propid", v);
}

void Key::SaveDistributeFlag(int v) {
  s().distributeFlag = v;
  prefs().set_int("distributeFlag", v);
}

void Key::SaveDistributeCnt(int v) {
  s().distributeCnt = v;
  prefs().set_int("distributeCnt", v);
}

// Appends to `skins`, not to `addSkins`, which SaveAddZodezer fills. Like the other list savers it
// does not look for duplicates, so a repeated id is stored twice.
void Key::SaveAddSkins(int v) {
  s().skins.add(v);
  PlayerPrefsUtility::SaveList("skins", s().skins);
}

void Key::SaveAddSounds(int v) {
  s().sounds.add(v);
  PlayerPrefsUtility::SaveList("sounds", s().sounds);
}

void Key::SaveAddProps(int v) {
  s().props.add(v);
  PlayerPrefsUtility::SaveList("props", s().props);
}

// Adds an entry to the ticket list only; the count in ticketNum is separate and changes through
// SaveTicketNum.
void Key::SaveAddTickets(int v) {
  s().tickets.add(v);
  PlayerPrefsUtility::SaveList("tickets", s().tickets);
}

void Key::SaveGaugeValue(float v) {
  s().gaugeValue = v;
  prefs().set_float("gaugeValue", v);
}

void Key::SaveLvCnt(float v) {
  s().lvCnt = v;
  prefs().set_float("lvCnt", v);
}

void Key::SaveFireV(float v) {
  s().fireV = v;
  prefs().set_float("fireV", v);
}

void Key::SaveAddnokori(int v) {
  s().addnokori = v;
  prefs().set_int("addnokori", v);
}

void Key::SaveTaruGauge(int v) {
  s().taru_gauge = v;
  prefs().set_int("taru_gauge", v);
}

// Empties the list and stores the empty state at once, so cleared helpers do not return at the
// next load. The list's capacity and change counter are kept.
void Key::InitZodezer() {
  s().addSkins.clear();
  PlayerPrefsUtility::SaveList("addSkins", s().addSkins);
}

// Each call adds one entry, so the same skin can appear several times and the list's size is the
// number of helpers.
void Key::SaveAddZodezer(int skin) {
  s().addSkins.add(skin);
  PlayerPrefsUtility::SaveList("addSkins", s().addSkins);
  engine::log::info("SAVE ゴリラの増援数 {}", s().addSkins.size());
}

void Key::SaveBonusTime(const std::string& time) {
  s().bonusTime = time;
  prefs().set_string("bonusTime", time);
}

void Key::SaveAdTime(const std::string& time) {
  s().adTime = time;
  prefs().set_string("adTime", time);
}

// Records a complete result for a festival, replacing whatever its slot held: day 8 overwrites day
// 1. A day below 1 is refused before anything changes, as it would give a negative slot.
void Key::SaveAddHistory(int score, int rank, int day) {
  if (day < 1) {
    engine::log::error("{}", kBadFestivalNumber);
    return;
  }
  Fields& f = s();
  const auto slot = static_cast<std::size_t>(history_slot(day));
  f.historyDays[slot] = day;
  f.historyScores[slot] = score;
  f.historyRanks[slot] = rank;
  // All three arrays are stored together, so a slot's day, score and rank stay matched after a
  // reload.
  PlayerPrefsUtility::SaveArray("historyScores", f.historyScores);
  PlayerPrefsUtility::SaveArray("historyDays", f.historyDays);
  PlayerPrefsUtility::SaveArray("historyRanks", f.historyRanks);
}

// Returns the slot holding this festival, or -1 once it has been overwritten or was never
// recorded. Unused slots hold 0, so asking for day 0 finds the first of those.
int Key::GetDaysIndex(int day) {
  const IntArray& days = s().historyDays;
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (days[i] == day) return static_cast<int>(i);
  }
  return -1;
}

// Changes the rank alone, in a slot such as GetDaysIndex returns. Its -1 for a missing festival is
// caught here, so it does no harm beyond a warning.
void Key::SaveRank(int rank, int index) {
  if (index < 0 || index >= kHistoryLength) {
    engine::log::warn("state: SaveRank ignored slot index {} (0 to {} exist)", index, kHistoryLength - 1);
    return;
  }
  s().historyRanks[static_cast<std::size_t>(index)] = rank;
  PlayerPrefsUtility::SaveArray("historyRanks", s().historyRanks);
}

void Key::SaveStraightwins(int v) {
  s().straightwins = v;
  prefs().set_int("straightwins", v);
}

void Key::SaveKingCnt(int v) {
  s().kingCnt = v;
  prefs().set_int("kingCnt", v);
}

// Sets three values that are separate from `skinid`, which SaveSkinID stores.
void Key::SaveSkin(int skin, int skin2, int skin3) {
  Fields& f = s();
  f.skin = skin;
  f.skin2 = skin2;
  f.skin3 = skin3;
  prefs().set_int("skin", skin);
  prefs().set_int("skin2", skin2);
  prefs().set_int("skin3", skin3);
}

void Key::SaveVolume(int v) {
  s().volumeV2 = v;
  prefs().set_int("volumeV2", v);
}

// SaveDailyScore picks its history slot from this number, so a new festival's number must be saved
// before its first score.
void Key::SaveToday(int v) {
  s().today = v;
  prefs().set_int("today", v);
}

void Key::SaveID(const std::string& v) {
  s().userid = v;
  prefs().set_string("userid", v);
}

void Key::SaveFirstTime(const std::string& v) {
  s().firstTime = v;
  prefs().set_string("firstTime", v);
}

// Stores the running score of the current festival in three places: its history slot, dailyScore
// and dailyScoreF. Both checks come before any change, so a refused call leaves memory and store
// as they were. The slot's day and rank are not touched.
void Key::SaveDailyScore(float v) {
  Fields& f = s();
  if (f.today < 1) {
    engine::log::error("{}", kBadFestivalNumber);
    return;
  }
  // A NaN or infinite score would stay in the accumulator for the rest of the day.
  if (!std::isfinite(v)) {
    engine::log::error("state: SaveDailyScore refused a score that is not a finite number");
    return;
  }
  // For 12.9 the history and dailyScore get 12. The finite check above has to come first, because
  // converting NaN to int is undefined.
  const int truncated = truncate_score(v);
  f.historyScores[static_cast<std::size_t>(history_slot(f.today))] = truncated;
  PlayerPrefsUtility::SaveArray("historyScores", f.historyScores);
  f.dailyScore = truncated;
  prefs().set_int("dailyScore", truncated);
  // The float keeps the fraction, so 12.9 stays 12.9 and small gains are not lost between saves.
  f.dailyScoreF = v;
  prefs().set_float("dailyScoreF", v);
}

void Key::SavePauseTime(const std::string& v) {
  s().pauseTime = v;
  prefs().set_string("pauseTime", v);
}

// The name is kept exactly as passed; trimming or limiting its length is up to the caller.
void Key::SaveName(const std::string& v) {
  s().playername = v;
  prefs().set_string("playername", v);
}

}  // namespace bongaro
