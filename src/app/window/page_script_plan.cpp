#include "app/window/page_script_plan.h"

#include <nlohmann/json.hpp>

#include "inject/scripts.h"

namespace orbitdesk {

std::vector<PlannedScript> page_script_plan(const LumoConfig& config) {
  const WindowConfig& window = config.windows.front();
  // The configuration and the frame link bridge reach every frame, so that
  // links inside embedded frames follow the same policy; the rest serves the
  // top document only. The link rules travel inside the scripts that use them.
  std::vector<PlannedScript> plan = {
      {page_config_script_name, true},
      {"frame_links", true},
      {"native_handle", false},
      {"inject_style", false},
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

bool uses_shared_link_rules(std::string_view name) { return name == "frame_links" || name == "event"; }

std::string with_shared_link_rules(std::string_view script, std::string_view frame_link_proof) {
  // The scripts of one frame cannot share a closure, and any global would be
  // the page's to read or replace: each user of the rules gets its own copy,
  // a few kilobytes parsed once per document.
  std::string text = "(function () {\n";
  if (!frame_link_proof.empty()) {
    text += "const frameLinkProof = ";
    text += nlohmann::json(std::string(frame_link_proof)).dump();
    text += ";\n";
  }
  for (const char* shared : {"link_policy", "auth_detect"}) {
    text += inject_script(shared).value_or("");
    text += '\n';
  }
  text += script;
  text += "\n})();\n";
  return text;
}

std::vector<shell::UserScript> page_scripts(const LumoConfig& config, const std::string& page_config,
                                            std::string_view frame_link_proof) {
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
    else if (uses_shared_link_rules(planned.name))
      source = with_shared_link_rules(inject_script(planned.name).value_or(""),
                                      planned.name == "frame_links" ? frame_link_proof : std::string_view());
    else
      source = std::string(inject_script(planned.name).value_or(""));
    scripts.push_back({std::move(source), planned.all_frames});
  }
  return scripts;
}

}  // namespace orbitdesk
