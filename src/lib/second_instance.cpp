/*
 * Answers a repeated launch with a new window or the existing main one, depending on the window
 * mode.
 */
#include "lib/second_instance.h"

#include "app/window/new_window.h"
#include "app/window/window_labels.h"

namespace orbitdesk {

void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd,
                        const RevealClaimed& reveal_claimed, bool multi_window) {
  (void)args;
  (void)cwd;
  if (multi_window) {
    open_new_window(app);
    return;
  }
  auto main_window = app.get_window(main_window_label);
  if (!main_window) return;
  // Claimed first, so a load finishing meanwhile starts no second reveal.
  reveal_claimed->store(true);
  bring_window_forward(*main_window);
}

}  // namespace orbitdesk
