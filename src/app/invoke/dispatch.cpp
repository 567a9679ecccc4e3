#include "app/invoke/dispatch.h"

namespace orbitdesk {

bool handle_invoke(shell::Invoke& invoke) {
  // No application command is served yet: downloads, notifications, the badge
  // and the window commands are added here with their own modules. Until then
  // every name is left to the shell's not-found answer.
  (void)invoke;
  return false;
}

}  // namespace orbitdesk
