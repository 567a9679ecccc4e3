#pragma once
// Window and run events as the hooks and plugins see them.
#include <optional>

namespace shell {

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Resized, Moved, ThemeChanged };

struct WindowEvent {
  WindowEventKind kind;
  // CloseRequested only: cancel the close; the window stays.
  void prevent_close() { close_prevented = true; }
  bool close_prevented = false;
};

enum class RunEventKind {
  Ready,          // the loop has started; the set-up hook has run
  ExitRequested,  // the loop is about to end; cancellable
  Exit,           // the final event, just before the shell's clean-up
};

struct RunEvent {
  RunEventKind kind;
  std::optional<int> exit_code;  // ExitRequested: the status asked for
  void prevent_exit() { exit_prevented = true; }
  bool exit_prevented = false;
};

}  // namespace shell
