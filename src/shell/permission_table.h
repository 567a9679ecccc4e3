#pragma once
// The shell's permission table: which commands a permission name stands for.
// resolve_permission (capability.h) reads it; this header adds what the
// capability set needs besides.
#include <string_view>

namespace shell {

// True for a permission that denies its commands ("deny-x", "core:window:deny-x").
bool is_deny_permission(std::string_view permission);

}  // namespace shell
