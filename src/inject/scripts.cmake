# The product's page scripts, compiled in as orbitdesk::inject::<name>
# (inject/scripts.h); see cmake/page_scripts.cmake and shell/page_script.h
# for how they are joined and given values. Which of them a window gets, and
# in which order, is src/app/window/page_script_plan.cpp.

# The link and sign-in rules. Scripts of one frame cannot share a closure, and
# a global would be the page's to read or replace: each script that uses the
# rules gets its own copy, a few kilobytes parsed once per document.
lumo_page_script(inject link_policy PIECE FILES link_policy.js)
lumo_page_script(inject auth_detect PIECE FILES auth_detect.js)

# The frame link bridge (every frame): its proof, the window's secret, and
# the name of the page channel it posts on.
lumo_page_script(inject frame_links VALUES frameLinkProof frameLinkChannel
                 FILES link_policy.js auth_detect.js frame_links.js)
lumo_page_script(inject native_handle FILES native_handle.js)
lumo_page_script(inject inject_style FILES inject_style.js)
lumo_page_script(inject find FILES find.js)
lumo_page_script(inject toast FILES toast.js)
lumo_page_script(inject fullscreen_polyfill FILES fullscreen_polyfill.js)
# The main script of the top document: one file per concern, in this order.
lumo_page_script(inject event SCOPED
                 FILES link_policy.js auth_detect.js
                       event/shared.js
                       event/zoom_navigation.js
                       event/keys.js
                       event/window_keys.js
                       event/clipboard.js
                       event/drag_strip.js
                       event/downloads.js
                       event/links.js
                       event/main_frame.js
                       event/main_frame_downloads.js
                       event/main_frame_links.js
                       event/main_frame_context_menu.js
                       event/main_frame_listeners.js
                       event/notifications.js
                       event/badge.js
                       event/install.js)
lumo_page_script(inject site_style FILES site_style.js)
lumo_page_script(inject theme_watch FILES theme_watch.js)

# User code written for the shell's global page API finds the native handle
# under that name; without such code only local-content pages get it.
lumo_page_script(inject shell_api_alias FILES shell_api_alias.js)
lumo_page_script(inject local_shell_api_alias FILES local_shell_api_alias.js)

# Evaluated on demand, never installed: the home action's fallback.
lumo_page_script(inject go_home FILES go_home.js)
# Called by the page configuration script a popup may share with its opener.
lumo_page_script(inject in_popup FILES in_popup.js)
