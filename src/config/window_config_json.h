#pragma once
// The JSON form of a WindowConfig, as pages see it in window.lumoConfig.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "config/lumo_config.h"

namespace orbitdesk {

// The 32 fields under their JSON keys; the object keeps its keys sorted.
// Numbers of kind "number" stay doubles, so 1200 is written 1200.0.
std::expected<nlohmann::json, std::string> serialize_window_config(const WindowConfig& config);

}  // namespace orbitdesk
