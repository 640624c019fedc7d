/*
 * Reads an input stream in numbered batches on worker threads and gives them back in order. A
 * worker reads its batch under the mutex, checks it without the lock and files it under its
 * number; next() waits for the number that is due. A failure travels inside its batch and is
 * thrown when that batch's turn comes. One condition variable wakes both sides, hence notify_all
 * throughout.
 */
#include "server/store/checked_lines.h"

#include "server/base/api_error.h"
#include "server/base/json_input.h"
#include "server/base/random.h"
#include "server/base/timestamp.h"

#include <algorithm>
#include <stdexcept>

namespace server {

namespace {
unsigned default_workers() {
  // One thread stores; a few more keep it fed, and more than that only compete with it.
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 for unknown, which gives one worker; 2 also gives one, and 8
  // gives 7 cut down to 4.
  return std::clamp(hardware > 1 ? hardware - 1 : 1u, 1u, 4u);
}
}  // namespace

CheckedLines::CheckedLines(std::istream& in, Options options)
    : in_(in), options_(options), worker_count_(options.workers > 0 ? options.workers : default_workers()) {
  workers_.reserve(worker_count_);
  try {
    for (unsigned i = 0; i < worker_count_; ++i) workers_.emplace_back([this] { work(); });
  } catch (...) {
    // The destructor does not run for a constructor that throws, and destroying a joinable thread
    // ends the process, so those already started are joined here.
    stop();
    throw;
  }
}

CheckedLines::~CheckedLines() { stop(); }

void CheckedLines::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a worker between testing its condition and falling asleep cannot
    // miss it. A worker busy checking finishes its batch before it sees the flag.
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
}

std::vector<CheckedLine>* CheckedLines::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return checked_.contains(handed_over_) || (input_ended_ && handed_over_ == batches_read_); });
  const auto it = checked_.find(handed_over_);
  if (it == checked_.end()) return nullptr;
  // The caller's pointer leads into current_, so the next call overwrites the lines handed out
  // before.
  current_ = std::move(it->second);
  checked_.erase(it);
  ++handed_over_;
  lock.unlock();
  changed_.notify_all();
  if (current_.failure) std::rethrow_exception(current_.failure);
  return &current_.lines;
}

void CheckedLines::work() {
  // Enough batches ahead of the caller to keep every worker busy, few enough to bound memory.
  const std::int64_t ahead = 2 * static_cast<std::int64_t>(worker_count_);
  for (;;) {
    Batch batch;
    std::int64_t number = 0;
    bool ended = false;
    {
      std::unique_lock lock(mutex_);
      // With 4 workers and 3 batches handed over, reading goes on while batches_read_ is below 11,
      // so a slow caller holds the workers back.
      changed_.wait(lock, [&] { return stopping_ || input_ended_ || batches_read_ < handed_over_ + ahead; });
      if (stopping_ || input_ended_) return;
      // The number is taken under the same lock as the reading, which is what makes batch numbers
      // follow the file.
      number = batches_read_++;
      try {
        ended = !read_batch(batch);
      } catch (...) {
        batch.failure = std::current_exception();
        ended = true;
      }
      // The last batch can be empty: 2048 lines fill two batches of 1024 before the end is
      // noticed, and a third holds nothing. The end is therefore nullptr from next(), not an empty
      // vector.
      input_ended_ = ended;
    }
    if (ended) changed_.notify_all();  // the other workers may stop waiting
    check(batch);
    {
      std::lock_guard lock(mutex_);
      checked_.emplace(number, std::move(batch));
    }
    changed_.notify_all();
  }
}

bool CheckedLines::read_batch(Batch& batch) {
  std::string line;
  while (batch.raw.size() < options_.batch_lines && std::getline(in_, line)) {
    // Counted before blank lines are skipped, so messages give the line's place in the file.
    ++line_number_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    batch.raw.emplace_back(line_number_, std::move(line));
  }
  if (in_.bad()) {
    batch.failure = std::make_exception_ptr(std::runtime_error(
        "reading failed after line " + std::to_string(line_number_) + "; nothing was imported"));
    return false;
  }
  return static_cast<bool>(in_);
}

namespace {
// The members an exported record carries beside its own: its id and dates, kept as they are.
void take_identity(nlohmann::json& members, CheckedLine& line) {
  if (const auto it = members.find("objectId"); it != members.end()) {
    if (!it->is_string() || !is_valid_object_id(it->get_ref<const std::string&>())) {
      throw errors::bad_json("objectId must be 1 to 64 letters and digits");
    }
    line.object_id = it->get<std::string>();
    line.own_id = true;
    members.erase(it);
  }
  for (auto [name, date] : {std::pair{"createDate", &line.create_date}, std::pair{"updateDate", &line.update_date}}) {
    const auto it = members.find(name);
    if (it == members.end()) continue;
    if (!it->is_string() || !parse_timestamp(it->get_ref<const std::string&>())) {
      throw errors::bad_json(std::string(name) + " must be a date as yyyy-MM-ddTHH:mm:ss.fffZ");
    }
    *date = it->get<std::string>();
    members.erase(it);
  }
  // A line with only createDate counts as last updated then, not at the time of the import.
  if (line.update_date.empty()) line.update_date = line.create_date;
}
}  // namespace

// Runs without the mutex, so it may touch only its own batch and the constant options.
void CheckedLines::check(Batch& batch) const {
  // A bad line read before a read failure is the one to name.
  const std::exception_ptr read_failure = batch.failure;
  batch.lines.reserve(batch.raw.size());
  for (const auto& [number, text] : batch.raw) {
    try {
      nlohmann::json members = parse_json_limited(text);
      CheckedLine line;
      line.line_number = number;
      if (members.is_object()) take_identity(members, line);
      check_members_body(members);
      if (options_.schema != nullptr) {
        const std::string class_name(options_.class_name);
        const auto mask = members.find("mask");
        if (line.own_id && mask != members.end() && options_.schema->has(class_name)) {
          // An exported record may carry the operator's mask, which the server sets and no
          // create may: it is checked apart and the rest as a create is.
          if (*mask != 0 && *mask != 1) throw errors::bad_json("mask must be 0 or 1");
          // Only the copy loses the mask; members keeps it for the stored text.
          nlohmann::json rest = members;
          rest.erase("mask");
          options_.schema->check(class_name, rest);
        } else {
          options_.schema->check(class_name, members);
        }
      }
      if (!members.contains("acl")) members["acl"] = nlohmann::json::object();
      // Bytes that are not valid UTF-8 are replaced, where dump would otherwise throw.
      line.members = members.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      if (!line.own_id) line.object_id = random_object_id();
      batch.lines.push_back(std::move(line));
    } catch (const ApiError& e) {
      batch.failure = std::make_exception_ptr(
          std::runtime_error("line " + std::to_string(number) + ": " + e.what() + "; nothing was imported"));
      return;
    } catch (...) {
      batch.failure = std::current_exception();
      return;
    }
  }
  // The raw text is freed now, since the batch may wait in checked_ for its turn.
  batch.raw.clear();
  batch.raw.shrink_to_fit();
}

}  // namespace server
