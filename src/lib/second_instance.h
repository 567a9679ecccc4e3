#pragma once
// A second launch of the program, handed to the running instance.
#include <string>
#include <vector>

#include "lib/lifecycle.h"
#include "shell/app.h"

namespace orbitdesk {

// Multi-window mode opens one more numbered window; otherwise the main window,
// when it exists, is brought back (unminimised, shown, focused) and the
// automatic first reveal is claimed. The launch's arguments and working
// folder are not used: the program has no command-line options. Runs on the
// single-instance service's thread; window work is carried to the GUI thread.
void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd,
                        const RevealClaimed& reveal_claimed, bool multi_window);

}  // namespace orbitdesk
