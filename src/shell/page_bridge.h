#pragma once
// The page bridge: the shell's internal script that gives the top frame of
// every page `__SHELL_INTERNALS__`, and the native end that finds the
// calling view, admits its calls and hands them to the application.
//
// The engine makes a popup's view share its opener's content manager, so
// one script, and one message channel, serve a whole family of views. Calls
// carry the family's secret key, which only the script knows (embedded
// frames, which the engine also offers the channel, never get it), and the
// token of the calling document, which the native side maps to its view by
// asking each view's current document for its token when a document it does
// not know yet first calls.
#include <string>
#include <string_view>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace shell {

class Application;
class WebViewWindow;

// A fresh random secret (128 bits, hex).
std::string make_bridge_key();

// Compares secrets in time that does not depend on where they differ.
bool same_secret(std::string_view given, std::string_view expected);

// Adds the internal script (main frame, first) and the message channel to a
// new content manager, whose first view is labelled `label`.
void install_page_bridge(WebKitUserContentManager* manager, Application& app, std::string_view label);

// The window's view shows a new document: the former document's token no
// longer admits calls, and the new document learns its window's label.
void page_committed(WebViewWindow& window);

}  // namespace shell
