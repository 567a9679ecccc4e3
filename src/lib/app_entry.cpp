/*
 * Hands control to run, which never returns, so `return 0` is unreached.
 */
#include "lib/app_entry.h"

namespace orbitdesk {

int program_main() {
  app_entry();
  return 0;
}

void app_entry() { run(); }

}  // namespace orbitdesk
