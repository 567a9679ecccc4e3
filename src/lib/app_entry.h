#pragma once
// The program's entry chain: program_main → app_entry → run.

namespace orbitdesk {

// Called by the process start; does not return.
int program_main();
// Calls run().
void app_entry();
// Start-up: environment, configuration, context, shell, event loop. Never returns.
[[noreturn]] void run();

}  // namespace orbitdesk
