#pragma once
// The one question a document may have answered by the native side at once,
// before any of its own scripts runs: which window shows it. A popup runs its
// opener's page scripts (an engine rule), so those scripts cannot know their
// window otherwise; the engine's prompt is the one call from a page that the
// native side answers before the script goes on.
#include <string_view>

typedef struct _WebKitScriptDialog WebKitScriptDialog;

namespace shell {

class Window;

// `prompt(window_label_question)` in a document of any frame gives the label
// of the window that shows it. The label is no secret: any page may ask.
inline constexpr std::string_view window_label_question = "\x01shell:window-label";

// Answers the question for the view of `window`; false for every other
// dialog, which keeps the engine's own handling.
bool answer_window_label_question(const Window& window, WebKitScriptDialog* dialog);

}  // namespace shell
