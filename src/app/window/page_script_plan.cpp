/*
 * Builds a window's page scripts in two steps: page_script_plan settles the names, the frames and
 * the order, and page_scripts turns that plan into script texts. Both work from the first window
 * of the configuration, and a script the plan leaves out gets no text either. The user's own
 * script comes last, behind the API alias chosen for it.
 */
#include "app/window/page_script_plan.h"

#include "app/window/frame_link_channel.h"
#include "inject/scripts.h"

namespace orbitdesk {

namespace {

// The plan keeps a pointer to the script, not a copy, so the script has to outlive it;
// page_scripts also compares that address to recognise frame_links.
PlannedScript planned(const shell::EmbeddedScript& script, bool all_frames) {
  return {std::string(script.name), all_frames, &script};
}

}  // namespace

std::vector<PlannedScript> page_script_plan(const LumoConfig& config) {
  const WindowConfig& window = config.windows.front();
  // The configuration and the frame link bridge reach every frame, so that
  // links inside embedded frames follow the same policy; the rest serves the
  // top document only. The link rules travel inside the scripts that use them.
  std::vector<PlannedScript> plan = {
      {page_config_script_name, true},
      planned(inject::frame_links, true),
      planned(inject::native_handle, false),
      planned(inject::inject_style, false),
  };
  if (window.enable_find) plan.push_back(planned(inject::find, false));
  for (const shell::EmbeddedScript* script :
       {&inject::toast, &inject::fullscreen_polyfill, &inject::event, &inject::site_style, &inject::theme_watch})
    plan.push_back(planned(*script, false));

  const std::string user_script = config.user_script.value_or("");
  // At most one alias goes in, and the marker in the user's script is tested first: a "local"
  // window whose script contains __SHELL_API__ gets shell_api_alias, not local_shell_api_alias.
  if (user_script.find("__SHELL_API__") != std::string::npos)
    plan.push_back(planned(inject::shell_api_alias, false));
  else if (window.url_type == "local")
    plan.push_back(planned(inject::local_shell_api_alias, false));

  plan.push_back({custom_script_name, false});
  return plan;
}

std::vector<shell::UserScript> page_scripts(const LumoConfig& config, const std::string& page_config,
                                            std::string_view frame_link_proof) {
  std::vector<shell::UserScript> scripts;
  for (const PlannedScript& planned : page_script_plan(config)) {
    std::string source;
    if (planned.name == page_config_script_name)
      source = page_config;
    else if (planned.name == custom_script_name)
      source = config.user_script.value_or("");
    else if (planned.script == &inject::frame_links)
      source = shell::installed_text(inject::frame_links, {{"frameLinkProof", std::string(frame_link_proof)},
                                                           {"frameLinkChannel", frame_link_channel_name}});
    else
      source = shell::installed_text(*planned.script);
    scripts.push_back({std::move(source), planned.all_frames});
  }
  return scripts;
}

}  // namespace orbitdesk
