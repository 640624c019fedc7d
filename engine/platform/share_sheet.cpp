/*
 * Lets one share run at a time through the installed sheet. open() marks the share as open, pauses
 * the app and hands the sheet a wrapped answer, which undoes both before the caller's callback
 * runs. Sheets that answer later do so from poll(). Replacing the sheet raises the generation, so
 * an answer from the old one no longer matches.
 */
#include "engine/platform/share_sheet.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine::share {
namespace {

struct State {
  std::unique_ptr<Sheet> sheet;
  bool open = false;
  unsigned long generation = 0;  // which sheet an answer comes from
};

State& state() {
  static State s;
  return s;
}

}  // namespace

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::shared: return "shared";
    case Outcome::cancelled: return "cancelled";
    case Outcome::failed: return "failed";
  }
  return "failed";
}

void set_sheet(std::unique_ptr<Sheet> sheet) {
  state().sheet = std::move(sheet);
  state().open = false;
  ++state().generation;
}

Sheet* sheet() { return state().sheet.get(); }

bool is_open() { return state().open; }

bool open(const Request& request, Done done) {
  State& s = state();
  if (!s.sheet || s.open) {
    log::warn("share: {}", s.sheet ? "a share sheet is already open" : "no share sheet on this device");
    if (done) done({Outcome::failed, {}});
    return false;
  }
  // Set before the sheet's open() runs, so that a sheet answering from inside it gets past the
  // open check below.
  s.open = true;
  Sheet* shown = s.sheet.get();
  const unsigned long generation = s.generation;
  // The sheet covers the app from here on, as another app would.
  send_application_pause(true);
  shown->open(request, [generation, done = std::move(done)](const Result& result) {
    State& st = state();
    // An answer from a sheet that has since been replaced is dropped with it.
    if (st.generation != generation || !st.open) return;
    // Cleared before the callback, which may then start another share; a second answer to this one
    // stops at the check above.
    st.open = false;
    send_application_pause(false);
    if (done) done(result);
  });
  return true;
}

void poll() {
  if (state().sheet) state().sheet->poll();
}

void ScriptedSheet::open(const Request& request, Done done) {
  opened.push_back(request);
  if (on_open) on_open(request);
  pending_.push_back(std::move(done));
}

void ScriptedSheet::poll() {
  if (pending_.empty()) return;
  // Taken out first: a callback that opens another share adds to pending_, and that one waits for
  // the next poll.
  auto waiting = std::move(pending_);
  pending_.clear();
  for (auto& done : waiting) {
    Result r{Outcome::cancelled, {}};
    if (!answers.empty()) {
      r = answers.front();
      answers.pop_front();
    }
    done(r);
  }
}

}  // namespace engine::share
