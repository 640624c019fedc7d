#pragma once
// One thread that parses JSON text for the HTTP client, so that a large answer costs the frame
// loop no more than handing it over. The text is checked with json::check_shape first. Only the
// platform uses this thread; what it parses is handed back to the calling thread.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json_fwd.hpp>

namespace engine::json {

struct ParseJob {
  // Set before submit(); the worker only reads them.
  std::string text;
  std::size_t max_depth = 32;
  std::size_t max_values = 0;
  // Written by the worker before `done`; read by the submitter once `done` holds.
  std::shared_ptr<const nlohmann::json> value;  // null when the text was refused
  std::string error;
  std::atomic<bool> done{false};
};

class ParseWorker {
 public:
  ParseWorker() = default;
  ~ParseWorker();  // finishes the job under way, drops the others, joins
  ParseWorker(const ParseWorker&) = delete;
  ParseWorker& operator=(const ParseWorker&) = delete;

  // Queues the job; the thread starts with the first one. A job whose submitter dropped it
  // before its turn is skipped. Where no thread can start, the job is parsed before this returns.
  void submit(std::shared_ptr<ParseJob> job);

  // The parse itself, on the calling thread.
  static void run(ParseJob& job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<ParseJob>> queue_;
  bool stopping_ = false;
  bool inline_ = false;  // no thread could start: jobs run in submit()
  std::thread thread_;
};

}  // namespace engine::json
