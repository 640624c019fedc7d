#pragma once
// The version file lists, one per line, the app versions that must update before they may run.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/routine.h"

namespace bongaro {

inline constexpr const char* kVersionFilePath = "/bongaro/version_and.txt";

// Pieces between line feeds, empty ones kept (a carriage return stays part of its line).
std::vector<std::string> split_version_lines(const std::string& text);

struct VersionFetch {
  bool done = false;
  bool ok = false;
  std::string text;   // the answer, when ok
  std::string error;  // why not, otherwise
};

// GETs the version file from the configured host over plain HTTP and fills `into` when the
// request ends. `timeout_seconds` 0 waits as long as the transfer takes. No host configured counts
// as a failed request. A routine that is stopped cancels its request.
engine::Routine fetch_version_file(std::shared_ptr<VersionFetch> into, double timeout_seconds);

}  // namespace bongaro
