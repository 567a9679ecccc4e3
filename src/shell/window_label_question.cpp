/*
 * Answers a page's prompt with the window's label when its message is the agreed question, and
 * returns false for other dialogs, leaving them untouched.
 */
#include "shell/window_label_question.h"

#include <webkit2/webkit2.h>

#include "shell/window.h"

namespace shell {

bool answer_window_label_question(const Window& window, WebKitScriptDialog* dialog) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT) return false;
  const char* message = webkit_script_dialog_get_message(dialog);
  // The string_view operand makes this a comparison of text, not of pointers.
  if (!message || message != window_label_question) return false;
  webkit_script_dialog_prompt_set_text(dialog, window.label().c_str());
  return true;
}

}  // namespace shell
