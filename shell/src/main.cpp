/*
 * Starts the shell by calling its run routine, then exits with status zero.
 */
#include "lib/run.hpp"

int main() {
  morlix::shell::run();
  return 0;
}
