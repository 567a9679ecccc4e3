# The shell's own page scripts, compiled in as shell::scripts::<name>
# (shell/scripts/scripts.h); see cmake/page_scripts.cmake and
# shell/page_script.h for how they are joined and given values.

# The page's Notification, installed by the notification plugin.
lumo_page_script(shell notification VALUES initialPermission FILES notification.js)
# New-tab links to the desktop, installed by the opener plugin.
lumo_page_script(shell open_links FILES open_links.js)
