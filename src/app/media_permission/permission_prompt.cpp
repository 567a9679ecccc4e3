/*
 * Answers WebKit permission requests for camera, microphone and device labels. The handler
 * describes the request, lets decide_permission_request() choose, and then answers at once, opens
 * a modal question or returns the request to WebKit. An open question carries a context with the
 * memory key and the pending request; the dialog's response handler uses it to store the decision
 * and answer.
 */
#include "app/media_permission/permission_prompt.h"

#include <cstdlib>

#include "app/media_permission/media_request.h"
#include "app/media_permission/permission_memory.h"
#include "app/media_permission/prompt_texts.h"
#include "app/media_permission/request_host.h"
#include "util/ui_language.h"

namespace orbitdesk {
namespace {

MediaRequest describe_request(WebKitWebView* view, WebKitPermissionRequest* request) {
  MediaRequest described;
  // The top page's host judges every frame's request, so an embedded frame
  // of another site cannot earn its own answer.
  const char* uri = webkit_web_view_get_uri(view);
  // A view without an address gives null here, which becomes the empty text and so an empty host.
  described.host = request_host(uri ? uri : "");
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    described.kind = PermissionRequestKind::DeviceInfo;
  } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    described.kind = PermissionRequestKind::UserMedia;
    // g_object_get() writes a gboolean, which is an int, so a bool cannot be passed here: the
    // write would run past it.
    gboolean audio = FALSE;
    gboolean video = FALSE;
    g_object_get(request, "is-for-audio-device", &audio, "is-for-video-device", &video, nullptr);
    described.audio = audio;
    described.video = video;
  }
  return described;
}

GtkWindow* parent_window(WebKitWebView* view) {
  // A widget that is in no window is reported as its own toplevel, hence the type check; the
  // dialog then opens without a parent.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

void open_prompt(WebKitWebView* view, WebKitPermissionRequest* request, const MediaRequest& described) {
  MediaPromptTexts texts = media_prompt_texts(detect_chinese_locale(), described.host, described.audio, described.video);
  // The question goes through "%s": a host is never read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_window(view), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", texts.question.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), texts.deny_label.c_str(), GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), texts.allow_label.c_str(), GTK_RESPONSE_ACCEPT);
  // The dialog stays open after the signal handler has returned, so the context has to keep the
  // request alive and carry its own key.
  auto* context = new MediaPromptContext{media_decision_key(described.host, described.audio, described.video),
                                         shell::retain_ref(request), false};
  connect_permission_dialog_response(dialog, context);
  // The request stays pending until the answer; no nested loop is run.
  gtk_widget_show(dialog);
}

}  // namespace

gboolean on_webview_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  MediaRequest described = describe_request(view, request);
  switch (decide_permission_request(described, media_permission_memory())) {
    case PermissionAction::Allow:
      answer_permission_request(request, true);
      return TRUE;
    case PermissionAction::Deny:
      answer_permission_request(request, false);
      return TRUE;
    case PermissionAction::Prompt:
      open_prompt(view, request, described);
      return TRUE;
    case PermissionAction::LeaveToWebKit:
      return FALSE;
  }
  // All four actions return above, so only a value outside the enum gets here.
  std::abort();
}

void answer_permission_request(WebKitPermissionRequest* request, bool allow) {
  if (allow)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
}

void connect_permission_dialog_response(GtkWidget* dialog, MediaPromptContext* context) {
  // The destroy notify frees the context together with the handler's closure, so the response
  // handler must not delete it itself.
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_media_permission_response), context,
                        [](gpointer data, GClosure*) { delete static_cast<MediaPromptContext*>(data); },
                        static_cast<GConnectFlags>(0));
}

void on_media_permission_response(GtkDialog* dialog, gint response_id, gpointer data) {
  auto* context = static_cast<MediaPromptContext*>(data);
  // A request is answered once; a further response from the same dialog is ignored.
  if (context->handled) return;
  context->handled = true;
  if (response_id == GTK_RESPONSE_ACCEPT) {
    // An allow stored here also opens device labels to the host, because has_allowed() matches the
    // host part of this key.
    remember_media_permission(context->key, true);
    answer_permission_request(context->request.get(), true);
  } else if (response_id == GTK_RESPONSE_REJECT) {
    remember_media_permission(context->key, false);
    answer_permission_request(context->request.get(), false);
  } else {
    // Closing the question is no answer to remember: the next request asks again.
    answer_permission_request(context->request.get(), false);
  }
  // Comes last: the context belongs to the dialog's handler and must not be used once the dialog
  // is destroyed.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace orbitdesk
