#include "shell/plugins/webview_commands.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell/plugins/plugin_command.h"
#include "shell/plugins/window_commands.h"

namespace shell {

namespace {

void toggle_inspector(WebKitWebView* view) {
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector has a view of its own only while it is open.
  if (webkit_web_inspector_get_web_view(inspector))
    webkit_web_inspector_close(inspector);
  else
    webkit_web_inspector_show(inspector);
}

void print_page(WebKitWebView* view) {
  auto operation = adopt_ref(webkit_print_operation_new(view));
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  // Returns when the user has closed the dialog; printing goes on after.
  webkit_print_operation_run_dialog(operation.get(), parent);
}

// A command that runs `work` on the window's web view. The page has its
// answer before the print dialog, which keeps the GUI thread in the dialog
// until it is closed.
template <void (*work)(WebKitWebView*)>
void run_on_view(Invoke& invoke, const std::shared_ptr<Window>& window) {
  auto scheduled = window->with_webview([invoke](WebKitWebView* view) {
    invoke.resolve(nullptr);
    work(view);
  });
  refused(invoke, scheduled);
}

}  // namespace

bool WebviewCommandsPlugin::handle_command(const std::string& command, Invoke& invoke) {
  static constexpr WindowCommand commands[] = {
      {"internal_toggle_devtools", run_on_view<toggle_inspector>},
      {"print", run_on_view<print_page>},
  };
  return run_window_command(commands, command, invoke);
}

}  // namespace shell
