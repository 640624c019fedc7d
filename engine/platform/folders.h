#pragma once
// Where the game keeps its files: the per-user data folder (the preference store lives there)
// and a temporary cache folder (screenshots to share and other throw-away files).
#include <filesystem>

namespace engine {

// The data folder: the one given to set_data_dir(), else $XDG_DATA_HOME/<app>, else
// ~/.local/share/<app>, <app> being application_name(). Folders it has to create are owner-only (0700); a folder that already
// exists keeps its permissions. A folder that cannot be created is logged; the path is still
// returned, so the store that opens a file there reports the failure.
std::filesystem::path data_dir();
// Where data_dir() is, without creating it (for tools that only look).
std::filesystem::path data_dir_location();
// Overrides the data folder (the --data-dir setting); an empty path goes back to the default.
void set_data_dir(const std::filesystem::path& dir);

// The temporary cache folder: the one given to set_cache_dir(), else "cache" inside an explicitly
// set data folder (so a run with --data-dir touches nothing else), else $XDG_CACHE_HOME/<app>,
// else ~/.cache/<app>. Created like data_dir().
std::filesystem::path cache_dir();
void set_cache_dir(const std::filesystem::path& dir);

// File name of the preference store inside data_dir().
inline constexpr const char* kPreferencesFileName = "preferences.sqlite3";
std::filesystem::path preferences_path();

}  // namespace engine
