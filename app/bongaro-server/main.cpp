/*
 * Hands the command line unchanged to server::run_cli and exits with its result.
 */
#include "server/cli.h"

int main(int argc, char** argv) { return server::run_cli(argc, argv); }
