#pragma once
// OnlineBongaro: the festival ranking service. It keeps the player's public record on the
// backend (one object per installation in "bongaro_user") and answers the ranking questions of
// the game: the record count, registration, the upload of the whole record followed by the
// seven-day rank check, the player's rank in a festival, a festival's ranking list and another
// player's profile.
//
// Every operation returns a routine whose result is true when the backend answered successfully
// and false when no request was made (offline, unregistered, bad festival number) or the
// request or its answer failed. Success data arrives through the callback, before the routine
// ends; failures only as the false result and a log line. There are no retries here: callers
// repeat uploads on their own cadence.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace bongaro {

class NCMBTest;

class OnlineBongaro : public engine::ComponentOf<OnlineBongaro> {
 public:
  using CountAction = std::function<void(int)>;
  // skin, name, totalScore, straightwins, kingCnt
  using UserAction = std::function<void(int, std::string, int, int, int)>;

  // The data-store class of the records.
  std::string className = "bongaro_user";
  // The REST client; set by the scene. Without one every operation fails as offline.
  NCMBTest* ncmbTest = nullptr;

  // The number of records in the class, to `aaa`.
  engine::Routine GetTotal(CountAction aaa);
  // Creates the player's record and stores its id (Key::SaveID). Yields true at once, without a
  // request, when the installation is already registered.
  // These two are the registration, which is tried again until it works: each logs a failure
  // only when its cause differs from that of its previous failure (or it succeeded since).
  engine::Routine UserRegister();
  // The player's rank in festival `festivalNum`: the number of records whose slot holds that
  // festival with at least the score last sent, the player's own record included (ties count
  // against the player).
  engine::Routine GetDailyFestivalRank(int festivalNum, CountAction successAction);
  // Flushes the preference store, uploads the whole record, then runs the rank check whatever
  // the upload's outcome. Yields whether the upload succeeded.
  engine::Routine SetUser();
  // The profile of record `id`, its name unmasked.
  engine::Routine GetUser(std::string id, UserAction successAction);
  // The 500 best of festival `festivalNum`, in ranking order: the lists are cleared and refilled
  // on success (entry i of each is the (i + 1)-th best), then `successAction` runs. Names flagged
  // by the operators are masked wherever they occur. The lists belong to the caller and must
  // outlive the routine (start it on their owner); a null list is left out.
  engine::Routine GetRanking(int festivalNum, std::vector<int>* orders, std::vector<int>* scores,
                             std::vector<std::string>* objids, std::vector<std::string>* names,
                             std::vector<int>* skins, std::function<void()> successAction);

  // The seven-day rank check that SetUser runs after each upload: settles the ranks of past
  // festivals in the history, repairs yesterday's slot when the app was not opened that day, and
  // derives the champion count and the straight-wins streak. `yesterdayIndex` -1: there is no
  // yesterday (festival numbers below 2), so only the settling runs.
  engine::Routine RankCheck(int today, int yesterdayIndex);

  void remap(const engine::CloneMap& map) override;

 private:
  // The platform reports a network and a backend is configured.
  bool online() const;
  // Logs a registration failure unless `last` holds the same cause already (the same line and
  // reason, with the same report of the network).
  static void fail_once(std::string& last, const char* line, const std::string& why = {});

  // A new user and a new record holding the player's state as it is now, for a player the server
  // no longer knows; the new ids and token are stored.
  engine::Routine RegisterAgain();
  // A new anonymous user whose session is kept; false, with why, when that failed.
  engine::Routine SignUpAnonymously(std::string* why);
  // A new record holding the player's state as it is now; false, with why, when that failed.
  engine::Routine CreatePlayerRecord(bool with_history, std::string* id, std::string* why);

  std::string lastCountFailure_;     // of GetTotal, since its last success
  bool disownedLogged_ = false;      // the loss is logged once, until the player is registered again
  std::string lastRegisterFailure_;  // of UserRegister, since its last success
};

}  // namespace bongaro
