#pragma once
// The player's progress: class-wide values loaded once from the preference store by Init and
// changed only through the Save operations, each of which writes its key(s) at once. Nothing
// here flushes the store; that happens where the game decides (going to the background,
// uploads, ad counters).
#include <cstdint>
#include <string>

#include "src/state/int_list.h"
#include "src/state/player_prefs_utility.h"

namespace bongaro {

class Key {
 public:
  Key() = delete;

  // Gorilla additions by advertisement allowed per festival day.
  static constexpr int addnokoriMax = 3;
  // Slots of the festival history ring.
  static constexpr int kHistoryLength = 7;

  // Copies every stored value into the fields; writes nothing.
  static void Init();

  static float fireV() { return s().fireV; }
  static int taru_gauge() { return s().taru_gauge; }
  static int distributeCnt() { return s().distributeCnt; }
  static int distributeFlag() { return s().distributeFlag; }
  static int skin() { return s().skin; }
  static int skin2() { return s().skin2; }
  static int skin3() { return s().skin3; }
  static const std::string& pauseTime() { return s().pauseTime; }
  static const std::string& firstTime() { return s().firstTime; }
  static const std::string& playername() { return s().playername; }
  static const std::string& userid() { return s().userid; }
  static const std::string& adTime() { return s().adTime; }
  static int today() { return s().today; }
  static int totalScore() { return s().totalScore; }
  static float dailyScoreF() { return s().dailyScoreF; }
  static int dailyScore() { return s().dailyScore; }
  static int volumeV2() { return s().volumeV2; }
  static int kingCnt() { return s().kingCnt; }
  static int straightwins() { return s().straightwins; }
  static float lvCnt() { return s().lvCnt; }
  static float gaugeValue() { return s().gaugeValue; }
  static int addnokori() { return s().addnokori; }
  static int option_skin() { return s().option_skin; }
  static int option_ranking() { return s().option_ranking; }
  static int option_camera() { return s().option_camera; }
  static const IntList& props() { return s().props; }
  static const IntList& skins() { return s().skins; }
  static const IntList& sounds() { return s().sounds; }
  static const IntList& tickets() { return s().tickets; }
  static int propid() { return s().propid; }
  static int skinid() { return s().skinid; }
  static int soundid() { return s().soundid; }
  static int ticketNum() { return s().ticketNum; }
  static const std::string& addTime() { return s().addTime; }
  static const std::string& maxTime() { return s().maxTime; }
  // Always kHistoryLength long.
  static const IntArray& historyScores() { return s().historyScores; }
  static const IntArray& historyDays() { return s().historyDays; }
  static const IntArray& historyRanks() { return s().historyRanks; }
  static const IntList& addSkins() { return s().addSkins; }

  static void SaveTicketNum(int v);
  static void SaveAddTime(const std::string& v);
  static void SaveMaxTime(const std::string& v);
  static void SaveOptionSkin(int v);
  static void SaveOptionRanking(int v);
  static void SaveOptionCamera(int v);
  static void SaveSkinID(int v);
  static void SaveSoundID(int v);
  static void SavePropID(int v);
  static void SaveDistributeFlag(int v);
  static void SaveDistributeCnt(int v);
  static void SaveAddSkins(int v);
  static void SaveAddSounds(int v);
  static void SaveAddProps(int v);
  static void SaveAddTickets(int v);
  static void SaveGaugeValue(float v);
  static void SaveLvCnt(float v);
  static void SaveFireV(float v);
  static void SaveAddnokori(int v);
  static void SaveTaruGauge(int v);
  static void InitZodezer();
  static void SaveAddZodezer(int skin);
  static void SaveBonusTime(const std::string& time);
  static void SaveAdTime(const std::string& time);
  // Records festival `day` (1 or more) in its slot (day - 1) mod 7.
  static void SaveAddHistory(int score, int rank, int day);
  // First slot holding festival `day`, or -1.
  static int GetDaysIndex(int day);
  // Index 0 to 6; any other index changes nothing.
  static void SaveRank(int rank, int index);
  static void SaveStraightwins(int v);
  static void SaveKingCnt(int v);
  static void SaveSkin(int skin, int skin2, int skin3);
  static void SaveVolume(int v);
  static void SaveToday(int v);
  static void SaveID(const std::string& v);
  static void SaveFirstTime(const std::string& v);
  // The day score of festival `today` (refused while today is below 1): its history slot and
  // "dailyScore" get the truncated value, "dailyScoreF" the value itself.
  static void SaveDailyScore(float v);
  static void SavePauseTime(const std::string& v);
  static void SaveName(const std::string& v);

 private:
  friend struct KeyTestAccess;

  // Member initialisers are the values before Init.
  struct Fields {
    float fireV = 0;
    int taru_gauge = 0;
    int distributeCnt = 0;
    int distributeFlag = 0;
    int skin = 0;
    int skin2 = 0;
    int skin3 = 0;
    std::string pauseTime;
    std::string firstTime;
    std::string playername = "ゴリラ";
    std::string userid;
    std::string adTime;
    std::string bonusTime;
    int today = 0;
    int totalScore = 0;
    float dailyScoreF = 0;
    int dailyScore = 0;
    int volumeV2 = 0;
    int kingCnt = 0;
    int straightwins = 0;
    float lvCnt = 0;
    float gaugeValue = 0;
    int addnokori = 0;
    int option_skin = 0;
    int option_ranking = 0;
    int option_camera = 0;
    IntList props;
    IntList skins;
    IntList sounds;
    IntList tickets;
    int propid = 0;
    int skinid = 0;
    int soundid = 0;
    int ticketNum = 0;
    std::string addTime;
    std::string maxTime;
    IntArray historyScores = IntArray(kHistoryLength, 0);
    IntArray historyDays = IntArray(kHistoryLength, 0);
    IntArray historyRanks = IntArray(kHistoryLength, 0);
    IntList addSkins;
  };

  static Fields& s();
};

}  // namespace bongaro
