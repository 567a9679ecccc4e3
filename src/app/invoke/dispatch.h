#pragma once
// The application's own page commands.
#include "shell/invoke.h"

namespace orbitdesk {

// The command handler the shell calls for every admitted page command that is
// not a plugin's. Returns false for a name it does not serve; the shell then
// answers the page that the command was not found.
bool handle_invoke(shell::Invoke& invoke);

}  // namespace orbitdesk
