// Process entry of the test program: the product program, except that its
// three documents are read at start from the files named by
// LUMO_TEST_APP_CONFIG, LUMO_TEST_BUILD_CONFIG and LUMO_TEST_CAPABILITY_CONFIG,
// so end-to-end tests can point it at a local server made at test time. The
// icons are the repository's. The product program never reads documents at
// run time; only this entry does.
//
// LUMO_TEST_SLOW_HIDE_MS=N makes every hiding of a top-level window take N ms
// longer on the GUI thread, as a loaded machine or a slow window manager
// would: a test's way to slow the window toggle down on purpose.
#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "lib/app_entry.h"
#include "lib/embedded_documents.h"
#include "shell/process_start.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "[Lumo] test entry: %s\n", message.c_str());
  std::exit(2);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_named_file(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') fail(std::string(variable) + " is not set");
  return read_file(path);
}

std::span<const unsigned char> bytes(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

gboolean slow_down_window_hide(GSignalInvocationHint*, guint, const GValue* values, gpointer delay_ms) {
  if (GTK_IS_WINDOW(g_value_get_object(&values[0])))
    g_usleep(static_cast<gulong>(GPOINTER_TO_UINT(delay_ms)) * 1000);
  return TRUE;  // stays for the whole run
}

void slow_down_window_hide_when_asked() {
  const char* delay = std::getenv("LUMO_TEST_SLOW_HIDE_MS");
  if (delay == nullptr || *delay == '\0') return;
  const unsigned delay_ms = static_cast<unsigned>(std::strtoul(delay, nullptr, 10));
  // The widget class must exist before its signal can be looked up; making
  // it needs no display.
  g_type_class_ref(GTK_TYPE_WIDGET);
  const guint hide = g_signal_lookup("hide", GTK_TYPE_WIDGET);
  if (hide == 0) fail("no hide signal to slow down");
  g_signal_add_emission_hook(hide, 0, slow_down_window_hide, GUINT_TO_POINTER(delay_ms), nullptr);
}

}  // namespace

namespace orbitdesk {

const EmbeddedDocuments& embedded_documents() {
  // Read once, on first use (start-up, before any other thread exists), and
  // kept for the life of the process like compiled-in data.
  static const std::string app_config = read_named_file("LUMO_TEST_APP_CONFIG");
  static const std::string build_config = read_named_file("LUMO_TEST_BUILD_CONFIG");
  static const std::string capability = read_named_file("LUMO_TEST_CAPABILITY_CONFIG");
  static const std::string window_icon = read_file(LUMO_TEST_WINDOW_ICON);
  static const std::string tray_icon = read_file(LUMO_TEST_TRAY_ICON);
  static const EmbeddedDocuments documents{app_config, build_config, capability, bytes(window_icon),
                                           bytes(tray_icon)};
  return documents;
}

}  // namespace orbitdesk

int main() {
  slow_down_window_hide_when_asked();
  return shell::start_process(orbitdesk::program_main);
}
