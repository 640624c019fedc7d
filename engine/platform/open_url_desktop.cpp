/*
 * Starts xdg-open as a child process and collects its exit status on a detached thread, so the
 * caller never waits for it. Addresses report only whether the child started. Folders report
 * through `finish`, which is called directly when the start fails and otherwise posted to the main
 * thread once the child ends or the settle time runs out.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/main_thread.h"
#include "engine/platform/open_url.h"

extern char** environ;

// The desktop's handler of addresses and folders: xdg-open.
namespace engine {

bool open_with_desktop(const std::string& url) {
  std::string program = "xdg-open";
  // argv needs writable char pointers, hence the local copies; they only have to live until the
  // spawn call returns.
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp() returns the error number itself, so rc and not errno goes to strerror().
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log::error("open_url: cannot start xdg-open: {}", std::strerror(rc));
    return false;
  }
  // xdg-open hands the address over and exits; reap it so no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

void start_folder_viewer(const std::string& path, std::function<void(bool)> finish, std::chrono::milliseconds settle) {
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); rc != 0) {
    log::error("open_folder: cannot start xdg-open: {}", std::strerror(rc));
    finish(false);
    return;
  }
  // xdg-open's answer comes when it ends, which must not hold up the frame loop.
  std::thread([pid, settle, finish = std::move(finish)]() mutable {
    const auto until = std::chrono::steady_clock::now() + settle;
    int status = 0;
    pid_t got = 0;
    // With WNOHANG, waitpid() gives 0 while the child still runs, so this polls about every 20 ms
    // until the child ends or `until` passes.
    while ((got = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Stays true when the child is still running at the deadline; an exit code other than 0 or
    // death by a signal makes it false.
    bool ok = true;
    if (got == pid) {
      ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!ok) log::warn("open_folder: xdg-open could not show the folder (status {})", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    // Posted before the blocking wait below, which may last as long as the file manager stays
    // open.
    platform::post_to_main([finish = std::move(finish), ok]() mutable { finish(ok); });
    // Only a child that was still running is left to reap; otherwise its status was already
    // collected above.
    if (got == 0)
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
  }).detach();
}

}  // namespace engine
