// Process entry of the program.
#include "lib/app_entry.h"
#include "shell/process_start.h"

int main() { return shell::start_process(orbitdesk::program_main); }
