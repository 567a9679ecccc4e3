#pragma once
// The page scripts every web view gets, in their fixed order: which ones,
// for which frames, and their texts.
#include <string>
#include <string_view>
#include <vector>

#include "config/lumo_config.h"
#include "shell/window.h"

namespace orbitdesk {

struct PlannedScript {
  std::string name;  // a script of src/inject/, or one of the names below
  bool all_frames = false;
  bool operator==(const PlannedScript&) const = default;
};

// Names of the scripts that are not files of src/inject/.
inline constexpr const char* page_config_script_name = "page_config";
inline constexpr const char* shell_api_alias_name = "shell_api_alias";
inline constexpr const char* local_shell_api_alias_name = "local_shell_api_alias";
inline constexpr const char* custom_script_name = "custom";

// User code written for the shell's global page API finds the native handle
// under that name; without such code only local-content pages get it.
inline constexpr const char* shell_api_alias_line =
    "if (!window.__SHELL_API__) { window.__SHELL_API__ = window.__LUMO_NATIVE__; }";
inline constexpr const char* local_shell_api_alias_line =
    "if (!window.__SHELL_API__ && (location.protocol === 'appasset:' || location.hostname === "
    "'appasset.localhost')) { window.__SHELL_API__ = window.__LUMO_NATIVE__; }";

// The scripts for a window configured by config.windows[0] (which must exist).
std::vector<PlannedScript> page_script_plan(const LumoConfig& config);

// The page scripts that call the shared link and sign-in rules (link_policy
// and auth_detect, which are never installed on their own).
bool uses_shared_link_rules(std::string_view name);

// The text installed for such a script: one function scope holding
// `frameLinkProof` (the window's secret that the frame link bridge shows its
// channel; declared only when not empty), the shared rules and the script
// itself, so that none of their names is a global of the page.
std::string with_shared_link_rules(std::string_view script, std::string_view frame_link_proof);

// The plan with its texts: `page_config` is the page configuration script,
// `frame_link_proof` a fresh secret of the window, which only frame_links
// holds (see above); a script not compiled in yet is installed as the empty
// text.
std::vector<shell::UserScript> page_scripts(const LumoConfig& config, const std::string& page_config,
                                            std::string_view frame_link_proof);

}  // namespace orbitdesk
