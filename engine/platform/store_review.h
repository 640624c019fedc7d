#pragma once
// The store's in-app review: first request a review flow, then launch it with what the request gave.
// Each step ends with success or an error text; whether a form was shown is the store's business.
//
//   engine::review::ReviewManager manager;
//   auto request = manager.request_review_flow();       // poll request->done() from a routine
//   if (request->ok()) auto launch = manager.launch_review_flow(request->info());
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace engine::review {

// What a granted request hands to the launch.
struct ReviewInfo {
  unsigned long id = 0;
};

// One step in flight. Finished once, on the main thread.
class Operation {
 public:
  bool done() const { return done_; }
  bool ok() const { return done_ && error_.empty(); }
  // Empty on success.
  const std::string& error() const { return error_; }
  const ReviewInfo& info() const { return info_; }

  // For facilities: ends the step; an empty error means success. Later calls change nothing.
  void finish(std::string error, ReviewInfo info = {});

 private:
  bool done_ = false;
  std::string error_;
  ReviewInfo info_;
};

// What stands for the store.
class Facility {
 public:
  virtual ~Facility() = default;
  virtual void request_review_flow(std::shared_ptr<Operation> op) = 0;
  virtual void launch_review_flow(const ReviewInfo& info, std::shared_ptr<Operation> op) = 0;
  // Called once a frame; facilities that answer later do it from here.
  virtual void poll() {}
};

// Replaces the facility (null: none; every request then ends with an error at once).
void set_facility(std::unique_ptr<Facility> facility);
Facility* facility();
// The frame loop's call (platform::install).
void poll();

class ReviewManager {
 public:
  std::shared_ptr<Operation> request_review_flow();
  std::shared_ptr<Operation> launch_review_flow(const ReviewInfo& info);
};

// For tests: answers each step on the next frame with the next queued error text ("" is success;
// success when none is queued) and counts the steps asked for.
class ScriptedFacility : public Facility {
 public:
  std::deque<std::string> request_answers;
  std::deque<std::string> launch_answers;
  int requests = 0;
  int launches = 0;

  void request_review_flow(std::shared_ptr<Operation> op) override;
  void launch_review_flow(const ReviewInfo& info, std::shared_ptr<Operation> op) override;
  void poll() override;

 private:
  std::vector<std::pair<std::shared_ptr<Operation>, std::string>> pending_;
};

}  // namespace engine::review
