/*
 * Hands the command line to shell_main, then exits with 0.
 */
#include "shell/startup.hpp"

int main(int argc, char** argv) {
  hv::shell_main(argc, argv);
  return 0;
}
