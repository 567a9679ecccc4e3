#include "app/window/page_script_plan.h"

#include "inject/scripts.h"

namespace orbitdesk {

std::vector<PlannedScript> page_script_plan(const LumoConfig& config) {
  const WindowConfig& window = config.windows.front();
  // The configuration and the link rules reach every frame, so that links
  // inside embedded frames follow the same policy; the rest serves the top
  // document only.
  std::vector<PlannedScript> plan = {
      {page_config_script_name, true}, {"link_policy", true},     {"auth_detect", true},
      {"frame_links", true},           {"native_handle", false}, {"inject_style", false},
  };
  if (window.enable_find) plan.push_back({"find", false});
  for (const char* name : {"toast", "fullscreen_polyfill", "event", "site_style", "theme_watch"})
    plan.push_back({name, false});

  const std::string user_script = config.user_script.value_or("");
  if (user_script.find("__SHELL_API__") != std::string::npos)
    plan.push_back({shell_api_alias_name, false});
  else if (window.url_type == "local")
    plan.push_back({local_shell_api_alias_name, false});

  plan.push_back({custom_script_name, false});
  return plan;
}

std::vector<shell::UserScript> page_scripts(const LumoConfig& config, const std::string& page_config) {
  std::vector<shell::UserScript> scripts;
  for (const PlannedScript& planned : page_script_plan(config)) {
    std::string source;
    if (planned.name == page_config_script_name)
      source = page_config;
    else if (planned.name == shell_api_alias_name)
      source = shell_api_alias_line;
    else if (planned.name == local_shell_api_alias_name)
      source = local_shell_api_alias_line;
    else if (planned.name == custom_script_name)
      source = config.user_script.value_or("");
    else
      source = std::string(inject_script(planned.name).value_or(""));
    scripts.push_back({std::move(source), planned.all_frames});
  }
  return scripts;
}

}  // namespace orbitdesk
