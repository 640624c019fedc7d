#pragma once
// The browser page the engine runs in: what it knows of its own address, and its persistent
// folder (IndexedDB behind a folder of emscripten's file system).
#include <functional>
#include <optional>
#include <string>

namespace engine::web {

// "https://host:port" of the page; empty when the page has no origin of its own (file://).
std::string page_origin();

// A value of the page address's query (?name=value&...), decoded; nullopt when absent.
std::optional<std::string> query_value(const std::string& name);

// Mounts `folder` on the browser's IndexedDB and loads what it holds; `ready` runs once the files
// are there (false and a log line when the browser has no IndexedDB: the folder then lives in
// memory for this visit only).
void mount_persistent_folder(const std::string& folder, std::function<void(bool)> ready);

// Writes the persistent folder back to IndexedDB, in the background; the next call waits its turn.
void sync_persistent_folder();
// Writes still under way or waiting.
bool persistent_sync_pending();

}  // namespace engine::web
