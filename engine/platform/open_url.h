#pragma once
// Opening an external address (store, social and other pages, mail) in the system's handler.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Only http, https (with a host) and mailto addresses without spaces or control characters.
bool is_openable_url(std::string_view url);

// Hands the address to the handler; false when the address is refused or the handler failed.
bool open_url(const std::string& url);

// Replaces the desktop handler (tests record the calls); an empty function restores it. The
// handler only ever sees addresses that passed is_openable_url().
using OpenUrlHandler = std::function<bool(const std::string& url)>;
void set_open_url_handler(OpenUrlHandler handler);

// The platform's handler: on the desktop, xdg-open with the address as its only argument (no
// shell); in a browser, a new tab.
bool open_with_desktop(const std::string& url);

// Shows an existing folder in the file manager (xdg-open with the path as its only argument); false
// when it is not a folder or the handler failed. Tests replace the handler as for addresses.
bool open_folder(const std::filesystem::path& folder);
void set_open_folder_handler(OpenUrlHandler handler);
// The same, telling whether a file manager took the folder: `done` runs later on the main thread,
// false when xdg-open could not start or ended with a failure (no file manager for folders), true
// when it ended well or is still running after `settle` (it runs the file manager itself). With a
// test handler, `done` gets the handler's answer at once.
void open_folder(const std::filesystem::path& folder, std::function<void(bool)> done,
                 std::chrono::milliseconds settle = std::chrono::seconds(3));

// The platform's folder viewer behind open_folder(.., done, settle), for an existing absolute path.
void start_folder_viewer(const std::string& path, std::function<void(bool)> finish, std::chrono::milliseconds settle);

// Percent-encodes `text` for a query value (UTF-8 bytes; unreserved characters stay).
std::string url_escape(std::string_view text);

}  // namespace engine
