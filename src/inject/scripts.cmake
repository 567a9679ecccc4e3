# The product's page scripts, compiled in as orbitdesk::inject::<name>
# (inject/scripts.h); see cmake/page_scripts.cmake and shell/page_script.h
# for how they are joined and given values. Which of them a window gets, and
# in which order, is src/app/window/page_script_plan.cpp.

# The link and sign-in rules, joined into the scripts that use them.
lumo_page_script(inject link_policy PIECE FILES link_policy.js)
lumo_page_script(inject auth_detect PIECE FILES auth_detect.js)

lumo_page_script(inject frame_links FILES frame_links.js)
lumo_page_script(inject native_handle FILES native_handle.js)
lumo_page_script(inject inject_style FILES inject_style.js)
lumo_page_script(inject find FILES find.js)
lumo_page_script(inject toast FILES toast.js)
lumo_page_script(inject fullscreen_polyfill FILES fullscreen_polyfill.js)
lumo_page_script(inject event FILES event.js)
lumo_page_script(inject site_style FILES site_style.js)
lumo_page_script(inject theme_watch FILES theme_watch.js)

# Evaluated on demand, never installed: the home action's fallback.
lumo_page_script(inject go_home FILES go_home.js)
