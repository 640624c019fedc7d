/*
 * Parses JSON jobs on one background thread, fed through a queue that the mutex guards together
 * with the stop flag. submit() starts the thread and wakes it, work() takes jobs in order, and
 * run() fills in the result and then sets done.
 */
#include "engine/platform/json_parse_worker.h"

#include <exception>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/platform/json_shape.h"

namespace engine::json {

ParseWorker::~ParseWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ParseWorker::submit(std::shared_ptr<ParseJob> job) {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable() && !inline_) {
      try {
        thread_ = std::thread([this] { work(); });
      } catch (const std::system_error&) {
        // No threads here (a browser page without workers): every job is parsed on the spot.
        inline_ = true;
      }
    }
    if (!inline_) {
      queue_.push_back(std::move(job));
      wake_.notify_one();
      return;
    }
  }
  // Reached only without a thread, after the lock is released.
  run(*job);
}

void ParseWorker::run(ParseJob& job) {
  job.error = check_shape(job.text, job.max_depth, job.max_values);
  if (job.error.empty()) {
    try {
      // With exceptions off, a syntax error yields a discarded value instead of a throw.
      auto value = std::make_shared<nlohmann::json>(nlohmann::json::parse(job.text, nullptr, /*allow_exceptions=*/false));
      if (value->is_discarded()) job.error = "the answer is not JSON";
      else job.value = std::move(value);
    } catch (const std::exception& e) {  // out of memory, at worst
      job.error = std::string("the answer cannot be parsed: ") + e.what();
    }
  }
  // Must come last: the release store publishes value and error to a thread that reads done with
  // acquire ordering.
  job.done.store(true, std::memory_order_release);
}

void ParseWorker::work() {
  for (;;) {
    std::shared_ptr<ParseJob> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // A count of 1 means only this local pointer still holds the job.
    if (job.use_count() == 1) continue;  // nobody waits for it any more
    run(*job);
  }
}

}  // namespace engine::json
