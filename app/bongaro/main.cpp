/*
 * Parses the command line, then runs the game with it; a bad command line prints the reason and
 * the usage text and exits with 2.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/bongaro/game_app.h"
#include "app/bongaro/options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = bongaro::app::parse_options(args);
  if (!parsed.error.empty()) {
    std::cerr << "bongaro: " << parsed.error << "\n\n" << bongaro::app::usage_text();
    return 2;
  }
  bongaro::app::GameApp app;
  return app.run(parsed.options);
}
