#include "shell/gui_thread.h"

#include <glib.h>


namespace shell {

namespace {

thread_local bool this_thread_is_gui = false;

gboolean run_queued(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_queued(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_gui_thread() { this_thread_is_gui = true; }

bool on_gui_thread() { return this_thread_is_gui; }

void queue_on_gui(std::function<void()> work) {
  // An idle source attached to the default context, never
  // g_main_context_invoke: that one runs the work on the calling thread when
  // it can acquire the context, which a worker can while the GUI thread is
  // between iterations.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_queued, new std::function<void()>(std::move(work)), delete_queued);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void on_gui(std::function<void()> work) {
  if (on_gui_thread()) {
    work();
    return;
  }
  queue_on_gui(std::move(work));
}

}  // namespace shell
