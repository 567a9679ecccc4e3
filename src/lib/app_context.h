#pragma once
// The application context made from the compiled-in documents.
#include <expected>
#include <string>

#include "shell/context.h"

namespace orbitdesk {

// Builds the context from the embedded documents and the given asset set.
std::expected<shell::Context, std::string> generated_context(shell::AssetTable assets);

// Runs generated_context on a thread with an 8 MiB stack and waits for it.
// A thread that cannot be started, or a context that cannot be made, aborts.
shell::Context create_context_on_large_stack(shell::AssetTable assets);

}  // namespace orbitdesk
