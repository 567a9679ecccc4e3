# The shell's own page scripts, compiled in as shell::scripts::<name>
# (shell/scripts/scripts.h); see cmake/page_scripts.cmake and
# shell/page_script.h for how they are joined and given values.

# New-tab links to the desktop, installed by the "shell" plugin (plugins/shell_open.cpp).
lumo_page_script(shell open_links FILES open_links.js)
# The page bridge: its internal script, first in every top document, and the
# calls that tell a document its window's label.
lumo_page_script(shell internals VALUES channelName familyKey initialLabel FILES internals.js)
lumo_page_script(shell ask_token FILES ask_token.js)
lumo_page_script(shell tell_label FILES tell_label.js)
