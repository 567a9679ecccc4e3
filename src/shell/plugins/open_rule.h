#pragma once
// What a page may ask the desktop to open: the address rule and the short list
// of programs an address may be handed to.
#include <string>
#include <string_view>

#include "shell/window.h"

namespace shell {

// Admits an absolute address that parses as one: http or https with a host
// (IPv6 literals included), or mailto or tel with something after the
// colon. The text must be valid UTF-8 without any control character or
// white space, so nothing can ride along after a good start (a second line,
// a second argument). Anything else is refused with an error naming the
// address.
Status check_open_address(std::string_view address);

// True for a bare program name on the openers' allow-list (no folder part).
bool is_allowed_opener(std::string_view program);

// The absolute file of an allowed opener found in PATH; an error when the name
// is not on the allow-list or the program is not installed.
std::expected<std::string, std::string> find_allowed_opener(std::string_view program);

}  // namespace shell
