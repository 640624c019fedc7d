#pragma once
// A folder of files served read-only under one path prefix (the web game at /play/): the type
// from the name, gzip when the client takes it (compressed once, kept in memory), a strong ETag
// from the content, and nothing outside the folder, whatever the path or its symlinks say.

#include "server/http/http_front.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace server {

class StaticFiles {
 public:
  // prefix ends with '/' ("/play/"). A missing root is no error: every path then answers 404
  // saying that nothing is installed. generated: names below the prefix served from memory when
  // the folder has no such file (env.js with the server's keys).
  StaticFiles(std::string prefix, std::filesystem::path root, std::map<std::string, std::string> generated = {});
  ~StaticFiles();

  // Whether the target (path and query as received) is the prefix or below it.
  bool handles(std::string_view target) const;
  HttpResponse answer(const HttpRequest& request);

  bool available() const { return !root_.empty(); }

 private:
  struct Entry;
  std::shared_ptr<const Entry> load(const std::filesystem::path& file, const std::string& name);

  std::string prefix_;
  std::filesystem::path root_;  // canonical; empty when there is no folder
  std::map<std::string, std::shared_ptr<const Entry>> generated_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::shared_ptr<const Entry>> cache_;
};

// The Content-Type served for a file name.
std::string content_type_for(std::string_view name);
// Whether an Accept-Encoding value takes gzip (a q of 0 refuses it).
bool accepts_gzip(std::string_view accept_encoding);

}  // namespace server
