#include "lib/app_entry.h"

#include <cstdlib>

namespace orbitdesk {

void run() { std::exit(0); }

}  // namespace orbitdesk
