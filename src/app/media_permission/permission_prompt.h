#pragma once
// The camera and microphone policy of every web view: remembered answers,
// else a modal question whose answer is kept for the rest of the run. Runs on
// the GUI thread only.
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gobject_holder.h"

namespace orbitdesk {

// What an open question owns until its dialog is destroyed.
struct MediaPromptContext {
  std::string key;
  shell::GObjectHolder<WebKitPermissionRequest> request;
  bool handled = false;
};

// "permission-request" handler: true when the request was answered here or a
// question that will answer it is open; false leaves it to WebKit.
gboolean on_webview_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer);

void answer_permission_request(WebKitPermissionRequest* request, bool allow);

// Connects the dialog's "response"; the context is freed with the dialog.
void connect_permission_dialog_response(GtkWidget* dialog, MediaPromptContext* context);

// Accept and reject are remembered and answer the request; any other response
// (Escape, the window's close button) denies this one request only. The
// dialog is destroyed.
void on_media_permission_response(GtkDialog* dialog, gint response_id, gpointer context);

}  // namespace orbitdesk
