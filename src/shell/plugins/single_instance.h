#pragma once
// Single instance: the first process of an application owns its identifier
// as a name on the D-Bus session bus; a later launch hands its arguments and
// working folder to it and exits with status 0.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace shell {

class App;

// Gets a later launch's argument list (its program first) and working folder.
// It runs on the single-instance service's own thread, not on the GUI thread;
// window operations are carried to the GUI thread by the shell as from any
// other thread.
using SecondInstanceCallback = std::function<void(App& app, std::vector<std::string> args, std::string cwd)>;

// The plugin "single-instance", keyed on the context's identifier. Once the
// application runs, and before its set-up hook, it either becomes the running
// instance or, when one already runs, hands this launch over and ends the
// process with status 0; the bus is asked off the GUI thread.
// Without a session bus it says so on one "[shell] " line and the
// application runs on its own. It has no page commands.
std::unique_ptr<Plugin> single_instance_plugin(SecondInstanceCallback callback);

}  // namespace shell
