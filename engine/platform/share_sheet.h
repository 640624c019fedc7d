#pragma once
// The share sheet: hands a file and a text to another app of the person's choosing. Going to the
// sheet leaves the app, so opening it sends the pause notifications a trip to the background does:
// paused when it opens, resumed when it answers (just before the answer).
//
//   engine::share::open({file, "Subject", "text", ""}, [](const engine::share::Result& r) { ... });
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::share {

enum class Outcome { shared, cancelled, failed };
// "shared", "cancelled", "failed".
const char* outcome_name(Outcome outcome);

struct Request {
  std::filesystem::path file;
  std::string subject;
  std::string text;
  std::string url;
};

struct Result {
  Outcome outcome = Outcome::failed;
  std::string target;  // what the person shared to; empty when nothing was chosen
};

using Done = std::function<void(const Result&)>;

// What shows the sheet. open() calls `done` exactly once, on the main thread (from the frame loop),
// when the person has chosen a target or given up.
class Sheet {
 public:
  virtual ~Sheet() = default;
  virtual void open(const Request& request, Done done) = 0;
  // Called once a frame; sheets that answer later do it from here.
  virtual void poll() {}
};

// Replaces the sheet (null: none; every share then fails at once).
void set_sheet(std::unique_ptr<Sheet> sheet);
Sheet* sheet();

// Opens the sheet with the round trip of pause notifications around it; true when it opened. A share
// with no sheet, or asked for while one is open, fails at once (`done` runs, no round trip) and
// gives false.
bool open(const Request& request, Done done);
bool is_open();
// The frame loop's call (platform::install).
void poll();

// For tests and scripted runs: answers each sheet on the next frame with the next queued result
// (cancelled when none is queued) and keeps every request it was given.
class ScriptedSheet : public Sheet {
 public:
  std::deque<Result> answers;
  std::vector<Request> opened;
  // Runs inside open(), while the sheet would be showing.
  std::function<void(const Request&)> on_open;

  void open(const Request& request, Done done) override;
  void poll() override;

 private:
  std::vector<Done> pending_;
};

}  // namespace engine::share
