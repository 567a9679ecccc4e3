#pragma once
// Process-level start: the state every program built on the shell can rely on.

namespace shell {

// Ignores SIGPIPE (a closed peer must not kill the process), reopens any of
// the descriptors 0, 1 and 2 that is closed on /dev/null (so files opened
// later never land on them), then calls `body` and returns its status.
int start_process(int (*body)());

}  // namespace shell
