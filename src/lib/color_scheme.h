#pragma once
// Following the desktop's preferred colour scheme, as the desktop portal
// publishes it on the session bus, with the application-wide theme.
#include <cstdint>
#include <optional>

#include "shell/app.h"

typedef struct _GVariant GVariant;

namespace orbitdesk {

inline constexpr const char* COLOR_SCHEME_THREAD_NAME = "lumo-color-scheme";

// Starts the detached thread that reads the portal's setting once and then
// follows its changes. A thread that cannot start costs one line.
void start_color_scheme_follower(shell::App& app);

// The thread body: returns when the portal's signal stream ends or on the
// first error (one line on standard error).
void watch_color_scheme(shell::App& app);

// The portal's scheme number: a "u" value, or a variant directly holding one
// (the older Read reply). Anything else gives nothing.
std::optional<std::uint32_t> read_portal_color_scheme(GVariant* value);

// What a portal value asks of the application-wide theme. No preference at
// the first read leaves the windows as they were built; later it means
// "follow the system".
enum class PortalThemeAction { Keep, Dark, Light, FollowSystem };
PortalThemeAction portal_theme_action(std::optional<std::uint32_t> value, bool first_read);

void apply_portal_color_scheme(shell::App& app, std::optional<std::uint32_t> value, bool first_read);

}  // namespace orbitdesk
