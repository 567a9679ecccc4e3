#pragma once
// The application's count on its launcher entry (the dock or panel icon),
// told to the desktop through the launcher-entry D-Bus protocol: a broadcast
// signal "Update" on com.canonical.Unity.LauncherEntry naming the
// application by its desktop entry. Launchers that do not listen show
// nothing, which is not an error.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "shell/types.h"

namespace shell {

class App;

inline constexpr const char* launcher_entry_interface = "com.canonical.Unity.LauncherEntry";

// "application://{identifier}.desktop": how launchers name the entry.
std::string launcher_entry_app_uri(const std::string& identifier);
// The object path the signal is sent from, unique per application.
std::string launcher_entry_object_path(const std::string& app_uri);

// Shows `count` on the application's launcher entry, or hides the count when
// none is given. From any thread; nothing waits for the bus. An error only
// when the event loop has ended; a signal that cannot be sent is reported on
// one "[shell] " line.
Status set_badge_count(App& app, std::optional<std::int64_t> count);

}  // namespace shell
