#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "shell/gui_thread.h"
#include "shell/session_bus.h"
#include "shell_gui_support.h"

namespace {

using shell_test::wait_until;

// The session bus is a private one (GTestDBus) and this test's thread is the
// GUI thread, whose loop delivers the answers.
class SessionBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    if (!g_test_dbus_get_bus_address(bus_)) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    shell::mark_gui_thread();
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  GTestDBus* bus_ = nullptr;
};

shell::BusMethod bus_daemon(const char* method) {
  return {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, nullptr};
}

TEST_F(SessionBusTest, ACallLargerThanAMessageMayBeIsRefusedAndTheBusStaysUsable) {
  // More than the 128 MiB a D-Bus message may carry: sent, it would make the
  // bus daemon drop the connection that every call of the process shares.
  std::optional<shell::Status> big_sent;
  bool big_answered = false;
  shell::call_session_bus(
      bus_daemon("GetId"),
      [] {
        std::vector<guchar> bytes(129u << 20, 'x');
        return g_variant_new("(@ay)", g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1));
      },
      [&](shell::Status sent) { big_sent = std::move(sent); }, [&](shell::BusReply) { big_answered = true; });
  ASSERT_TRUE(wait_until([&] { return big_sent.has_value(); }));
  ASSERT_FALSE(big_sent->has_value());
  EXPECT_NE(big_sent->error().find("larger than a D-Bus message"), std::string::npos) << big_sent->error();

  // Calls made after it still leave and are answered, in the order made.
  std::vector<std::string> answers;
  for (const char* method : {"GetId", "ListNames"}) {
    shell::call_session_bus(
        bus_daemon(method), [] { return static_cast<GVariant*>(nullptr); }, {},
        [&, method](shell::BusReply reply) {
          EXPECT_TRUE(reply.has_value()) << method << ": " << reply.error();
          EXPECT_TRUE(shell::on_gui_thread());
          answers.push_back(method);
        });
  }
  ASSERT_TRUE(wait_until([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"GetId", "ListNames"}));
  EXPECT_FALSE(big_answered);
}

}  // namespace
