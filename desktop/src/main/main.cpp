/*
 * Hands control to run() and reports status 0 after it returns.
 */
#include "quillet/lib/run.hpp"

int main() {
  quillet::run();
  return 0;
}
