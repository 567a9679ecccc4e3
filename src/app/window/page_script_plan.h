#pragma once
// The page scripts every web view gets, in their fixed order: which ones,
// for which frames, and their texts.
#include <string>
#include <string_view>
#include <vector>

#include "config/lumo_config.h"
#include "shell/page_script.h"
#include "shell/window.h"

namespace orbitdesk {

struct PlannedScript {
  std::string name;  // a script of src/inject/, or one of the names below
  bool all_frames = false;
  const shell::EmbeddedScript* script = nullptr;  // none for the names below
  bool operator==(const PlannedScript&) const = default;
};

// The scripts that are not files of src/inject/: the page configuration and
// the user's own script.
inline constexpr const char* page_config_script_name = "page_config";
inline constexpr const char* custom_script_name = "custom";

// The scripts for a window configured by config.windows[0] (which must exist).
std::vector<PlannedScript> page_script_plan(const LumoConfig& config);

// The plan with its texts: `page_config` is the page configuration script,
// `frame_link_proof` a fresh secret of the window, which only frame_links
// holds: the frame link bridge shows it on its channel to the native side.
std::vector<shell::UserScript> page_scripts(const LumoConfig& config, const std::string& page_config,
                                            std::string_view frame_link_proof);

}  // namespace orbitdesk
