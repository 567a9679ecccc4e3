#pragma once
// The local-content scheme: "appasset://localhost/" serves the application's
// embedded asset set to its web views.
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell {

class Application;

inline constexpr std::string_view local_content_scheme = "appasset";
inline constexpr std::string_view local_content_host = "localhost";

// Registers the scheme on a web context; the application must outlive it.
void serve_local_content(WebKitWebContext* context, const Application& app);
// True for an address of the local-content scheme on its host.
bool is_local_content(std::string_view url);

}  // namespace shell
