#pragma once
// The lines of an import file, checked like request bodies (and the class's schema) and made into the members' stored
// text on worker threads, handed over in file order. Parsing and dumping a line costs about as
// much as storing it, so the one thread that stores need not do it.

#include "server/store/record_schema.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <istream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace server {

struct CheckedLine {
  std::string members;    // the object's members as storage keeps them, "acl" included
  std::string object_id;  // the line's own, or a fresh random id (the caller draws another if taken)
  bool own_id = false;    // the line gave objectId (an exported record): it is kept, never redrawn
  std::string create_date;  // the line's own createDate and updateDate; empty: the import's
  std::string update_date;
  std::int64_t line_number = 0;
};

class CheckedLines {
 public:
  struct Options {
    unsigned workers = 0;          // 0: from the hardware, at least 1
    std::size_t batch_lines = 1024;
    // Checks every line against this schema's rules for the class, as a create would.
    const RecordSchema* schema = nullptr;
    std::string_view class_name{};  // outlives the object
  };

  // Starts reading `in`, which must outlive this object and is read by the workers only.
  CheckedLines(std::istream& in, Options options);
  explicit CheckedLines(std::istream& in) : CheckedLines(in, Options{}) {}
  ~CheckedLines();  // stops the workers, even halfway through the file

  CheckedLines(const CheckedLines&) = delete;
  CheckedLines& operator=(const CheckedLines&) = delete;

  // The next lines in file order (blank lines left out), or nullptr after the last. Throws
  // std::runtime_error naming the first bad line, or the read failure, once the lines before it
  // have been handed over.
  std::vector<CheckedLine>* next();

 private:
  struct Batch {
    std::vector<std::pair<std::int64_t, std::string>> raw;  // line number, text
    std::vector<CheckedLine> lines;
    std::exception_ptr failure;
  };

  void stop();
  void work();
  bool read_batch(Batch& batch);  // under mutex_; false once the input has ended
  void check(Batch& batch) const;

  std::istream& in_;
  const Options options_;
  const unsigned worker_count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t line_number_ = 0;   // the last line read
  std::int64_t batches_read_ = 0;  // batches taken by workers
  std::int64_t handed_over_ = 0;   // batches given to the caller
  bool input_ended_ = false;
  bool stopping_ = false;
  std::map<std::int64_t, Batch> checked_;  // done by a worker, not yet handed over
  Batch current_;
  std::vector<std::thread> workers_;
};

}  // namespace server
