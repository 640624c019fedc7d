#pragma once
// The operator's web console: sign-in with the admin token, today's and the last seven festivals'
// rankings with masking, one player's record, the version gate and the house ads. Plain HTML and
// a little JavaScript, all served from here; nothing is loaded from another site.
//
// It is reached only through its own listener (loopback by default), never the game's.

#include "server/console/console_http.h"
#include "server/console/console_sources.h"
#include "server/console/sessions.h"

#include <filesystem>
#include <functional>

namespace server {
class DataStore;
}

namespace server::console {

struct ConsoleSettings {
  std::filesystem::path data_dir;      // holds admin_token.sha256
  std::filesystem::path version_file;  // the version gate's file
  SessionSettings sessions;
  std::function<ConsoleClock::time_point()> clock;  // empty: the system clock
};

class Console {
 public:
  Console(DataStore& store, ConsoleSettings settings, ConsoleSources sources = {});

  // Never throws: every failure is an answer.
  ConsoleResponse handle(const ConsoleRequest& request);

 private:
  struct Context;
  ConsoleResponse route(Context& c);
  ConsoleResponse sign_in_page(const Context& c, int status, const std::string& message);
  ConsoleResponse sign_in(Context& c);
  ConsoleResponse overview(const Context& c);
  ConsoleResponse ranking(const Context& c);
  ConsoleResponse player(const Context& c);
  ConsoleResponse versions(const Context& c, const std::string& message = {});
  ConsoleResponse ads(const Context& c, const std::string& message = {});
  ConsoleResponse mask(const Context& c);       // one record, by its id
  ConsoleResponse mask_name(const Context& c);  // every record of a name
  ConsoleResponse not_found(const Context& c, const std::string& what);
  std::int64_t records_named(const std::string& name);
  ConsoleResponse version_change(const Context& c, bool add);
  ConsoleResponse ad_switch(const Context& c);
  ConsoleClock::time_point now() const;

  DataStore& store_;
  ConsoleSettings settings_;
  ConsoleSources sources_;
  Sessions sessions_;
  SignInThrottle throttle_;
};

// The festival number at `now`: festival n is the n-th UTC day, changing at 15:00:00 UTC, counted
// from 2022-08-31 15:00:00 UTC (from 2022-08-20 before that instant), as the game counts.
int festival_number_at(ConsoleClock::time_point now);

}  // namespace server::console
