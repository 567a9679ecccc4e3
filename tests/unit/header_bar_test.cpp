/*
 * Checks what add_header_bar does to real GTK windows: under Wayland a decorated window without a
 * title bar gets a header bar that follows its title and resizable state, and under X11 nothing is
 * added. A test first names its backend through REQUIRE_DISPLAY, which also initialises GTK on
 * first use, so it has to come before the first widget. It then builds a TestWindow and reads the
 * title bar back from GTK. LogWatch turns library warnings into failures where a header bar has
 * been dropped.
 */
#include <gtest/gtest.h>

#include "app/window/header_bar.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace orbitdesk {
namespace {

// The process's display, opened once. The Wayland cases run when GTK comes
// up on a Wayland display (tests/wayland_run.sh starts a headless compositor
// and sets GDK_BACKEND=wayland), the X11 case under the usual virtual X
// display; each skips on the other.
std::string display_type() {
  // The lambda runs on the first call only, and later calls reuse the name. Without a display the
  // name is empty, which matches no backend, so the tests skip instead of failing.
  static const std::string type = [] {
    if (!gtk_init_check(nullptr, nullptr)) return std::string();
    GdkDisplay* display = gdk_display_get_default();
    return display ? std::string(G_OBJECT_TYPE_NAME(display)) : std::string();
  }();
  return type;
}

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper function the
// test body would carry on. The argument must be a string literal, since it is joined to the
// message at compile time.
#define REQUIRE_DISPLAY(type_name)                                                         \
  do {                                                                                     \
    if (display_type() != (type_name)) GTEST_SKIP() << "needs a display of " type_name;    \
  } while (0)

// A toplevel window destroyed with the test.
struct TestWindow {
  TestWindow() : widget(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {}
  // GTK itself holds the reference to a toplevel window, so destroying it is what releases it.
  ~TestWindow() { gtk_widget_destroy(widget); }
  // A copy would destroy the same widget a second time.
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  GtkWindow* window() const { return GTK_WINDOW(widget); }
  GtkWidget* widget;
};

// The colon parts the left end of the bar from the right. A window of fixed size has no maximize
// button.
std::string expected_layout(bool resizable) {
  return resizable ? "menu:minimize,maximize,close" : "menu:minimize,close";
}

// Building a std::string from null is undefined, so null becomes "". The two then look alike,
// which is why the test of an untitled window compares the raw pointer with nullptr.
std::string text_or_empty(const char* text) { return text ? text : ""; }

std::string layout_of(GtkWidget* header_bar) {
  return text_or_empty(gtk_header_bar_get_decoration_layout(GTK_HEADER_BAR(header_bar)));
}

// Iterates without blocking, so the deadline is checked even when no event arrives. The last call
// decides the result, so a condition met in the final iteration still counts.
bool wait_until(bool (*done)(GtkWidget*), GtkWidget* widget) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done(widget) && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done(widget);
}

TEST(HeaderBarWayland, DecoratedWindowGetsHeaderBarThatFollowsTitleAndResizable) {
  REQUIRE_DISPLAY("GdkWaylandDisplay");
  // Both starting states are tried, then flipped and flipped back, so the layout is seen changing
  // in either direction.
  for (bool resizable : {true, false}) {
    SCOPED_TRACE(resizable ? "resizable" : "fixed size");
    TestWindow window;
    gtk_window_set_title(window.window(), "Inbox - Lumo");
    gtk_window_set_resizable(window.window(), resizable);
    add_header_bar(window.window());

    GtkWidget* header_bar = gtk_window_get_titlebar(window.window());
    // Fatal, because the checks below cast and use this pointer.
    ASSERT_NE(header_bar, nullptr);
    ASSERT_TRUE(GTK_IS_HEADER_BAR(header_bar));
    EXPECT_EQ(text_or_empty(gtk_header_bar_get_title(GTK_HEADER_BAR(header_bar))), "Inbox - Lumo");
    EXPECT_TRUE(gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(header_bar)));
    EXPECT_TRUE(gtk_widget_get_visible(header_bar));
    EXPECT_EQ(layout_of(header_bar), expected_layout(resizable));

    gtk_window_set_title(window.window(), "Drafts - Lumo");
    EXPECT_EQ(text_or_empty(gtk_header_bar_get_title(GTK_HEADER_BAR(header_bar))), "Drafts - Lumo");
    gtk_window_set_resizable(window.window(), !resizable);
    // No main loop iteration runs between the change and this read, so the header bar has to be
    // updated within the setter call itself.
    EXPECT_EQ(layout_of(header_bar), expected_layout(!resizable));
    gtk_window_set_resizable(window.window(), resizable);
    EXPECT_EQ(layout_of(header_bar), expected_layout(resizable));

    // Shown on a real compositor, the window maps its header bar, and a
    // round trip surfaces any protocol error the title bar caused.
    gtk_widget_show(window.widget);
    EXPECT_TRUE(wait_until([](GtkWidget* widget) -> bool { return gtk_widget_get_mapped(widget); }, header_bar));
    gdk_display_sync(gtk_widget_get_display(window.widget));
  }
}

TEST(HeaderBarWayland, UntitledWindowGetsUntitledHeaderBar) {
  REQUIRE_DISPLAY("GdkWaylandDisplay");
  TestWindow window;
  add_header_bar(window.window());
  GtkWidget* header_bar = gtk_window_get_titlebar(window.window());
  ASSERT_TRUE(header_bar && GTK_IS_HEADER_BAR(header_bar));
  // The title must be null here, not merely empty.
  EXPECT_EQ(gtk_header_bar_get_title(GTK_HEADER_BAR(header_bar)), nullptr);
  gtk_window_set_title(window.window(), "Later - Lumo");
  EXPECT_EQ(text_or_empty(gtk_header_bar_get_title(GTK_HEADER_BAR(header_bar))), "Later - Lumo");
}

TEST(HeaderBarWayland, UndecoratedOrAlreadyTitledWindowIsLeftAlone) {
  REQUIRE_DISPLAY("GdkWaylandDisplay");
  TestWindow undecorated;
  gtk_window_set_decorated(undecorated.window(), FALSE);
  add_header_bar(undecorated.window());
  EXPECT_EQ(gtk_window_get_titlebar(undecorated.window()), nullptr);

  TestWindow titled;
  // A label rather than a header bar, so the pointer comparison below shows that the window's own
  // widget was kept.
  GtkWidget* own = gtk_label_new("own title bar");
  gtk_window_set_titlebar(titled.window(), own);
  add_header_bar(titled.window());
  EXPECT_EQ(gtk_window_get_titlebar(titled.window()), own);
}

// Counts criticals and warnings of GTK and GObject while it lives; a handler
// that reached a freed header bar would raise one.
class LogWatch {
 public:
  LogWatch() {
    for (const char* domain : kDomains)
      ids_.push_back(g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                       &LogWatch::count, &count_));
  }
  // ids_ was filled in the order of kDomains, so the same index gives the domain and handler id
  // that GLib needs together.
  ~LogWatch() {
    for (std::size_t i = 0; i < ids_.size(); ++i) g_log_remove_handler(kDomains[i], ids_[i]);
  }
  // The handlers hold the address of this object's count_, and a copy would also remove them
  // twice.
  LogWatch(const LogWatch&) = delete;
  LogWatch& operator=(const LogWatch&) = delete;
  int count() const { return count_; }

 private:
  static constexpr const char* kDomains[] = {"Gtk", "GLib-GObject"};
  // Static, because GLib takes a plain function pointer; the counter arrives as the user data.
  // ADD_FAILURE puts the message in the test output without stopping the test.
  static void count(const char*, GLogLevelFlags, const char* message, gpointer counter) {
    ADD_FAILURE() << message;
    ++*static_cast<int*>(counter);
  }
  std::vector<guint> ids_;
  int count_ = 0;
};

// Once the window drops the header bar, later title and resizable changes
// must not reach the freed widget.
TEST(HeaderBarWayland, DroppedHeaderBarIsNoLongerUpdated) {
  REQUIRE_DISPLAY("GdkWaylandDisplay");
  TestWindow window;
  gtk_window_set_title(window.window(), "Inbox - Lumo");
  add_header_bar(window.window());
  GtkWidget* header_bar = gtk_window_get_titlebar(window.window());
  ASSERT_TRUE(header_bar && GTK_IS_HEADER_BAR(header_bar));
  // GObject sets the variable to null when the widget goes away, so the check below can tell
  // whether the window held the last reference.
  g_object_add_weak_pointer(G_OBJECT(header_bar), reinterpret_cast<gpointer*>(&header_bar));

  GtkWidget* replacement = gtk_label_new("own title bar");
  gtk_window_set_titlebar(window.window(), replacement);
  ASSERT_EQ(header_bar, nullptr) << "the window kept the old header bar alive";

  // Starts after the swap, so only messages caused by the later title and resizable changes are
  // counted.
  LogWatch log;
  gtk_window_set_title(window.window(), "Drafts - Lumo");
  gtk_window_set_resizable(window.window(), FALSE);
  EXPECT_EQ(log.count(), 0);
  EXPECT_EQ(gtk_window_get_titlebar(window.window()), replacement);
}

TEST(HeaderBarX11, NothingIsAdded) {
  REQUIRE_DISPLAY("GdkX11Display");
  TestWindow window;
  // Titled and decorated like the window that gets a header bar under Wayland, so the display type
  // makes the difference.
  gtk_window_set_title(window.window(), "Inbox - Lumo");
  add_header_bar(window.window());
  EXPECT_EQ(gtk_window_get_titlebar(window.window()), nullptr);
}

}  // namespace
}  // namespace orbitdesk
