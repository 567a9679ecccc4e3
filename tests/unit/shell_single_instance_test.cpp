/*
 * Exercises the claim and hand-over of a single-instance name over D-Bus, with two connections to
 * a private bus daemon playing two processes. One connection claims the name through
 * InstanceListener; forward_launch on the other then delivers arguments and folder to the first
 * one's callback. The bus calls run off the GUI thread through off_gui, and Received carries each
 * delivery from the listener's thread back to the waiting test. The daemon lives for one test, and
 * the environment's own bus address is put back afterwards.
 */
#include <gtest/gtest.h>

#include "shell/plugins/instance_bus.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "shell/gui_thread.h"

namespace shell {
namespace {

// A private session bus for the test, and one connection per "process".
class InstanceBusTest : public ::testing::Test {
 protected:
  // The address is copied before the daemon starts, because g_test_dbus_up replaces
  // DBUS_SESSION_BUS_ADDRESS and the pointer from getenv may not outlive that.
  void SetUp() override {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address) saved_address_ = address;
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    if (!g_test_dbus_get_bus_address(bus_)) GTEST_SKIP() << "no dbus-daemon to run a private bus";
  }
  void TearDown() override {
    // The daemon goes down before the variable is restored: g_test_dbus_down unsets it, so the
    // reverse order would lose the saved value.
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    if (saved_address_)
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_address_->c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  // Opens a new connection on each call, where g_bus_get would return one shared by the process
  // and so one bus identity. MESSAGE_BUS_CONNECTION makes GLib register with the daemon, which
  // owning a name requires. On failure the holder is empty, so callers assert it.
  GObjectHolder<GDBusConnection> connect() {
    GError* error = nullptr;
    auto connection = adopt_ref(g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    EXPECT_TRUE(connection) << (error ? error->message : "");
    if (error) g_error_free(error);
    return connection;
  }

  GTestDBus* bus_ = nullptr;
  // Empty when the variable was not set at all, which TearDown tells apart from a variable set to
  // an empty string.
  std::optional<std::string> saved_address_;
};

// Launches handed to a listener, with the thread each arrived on.
struct Received {
  // Guards both vectors. They grow together under one lock, so an index names the same delivery in
  // each.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Launch> launches;
  std::vector<std::thread::id> threads;

  void add(Launch launch) {
    std::lock_guard lock(mutex);
    launches.push_back(std::move(launch));
    threads.push_back(std::this_thread::get_id());
    changed.notify_all();
  }
  // Counts launches that arrived before the call too, and gives false after 30 seconds. The lock
  // is released on return, so a reader must take it again.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return launches.size() >= count; });
  }
};

constexpr const char* app_name = "com.example.SingleInstanceTest";

// Runs `work` on a thread of its own, as the application does: the calls wait
// for the bus and refuse the GUI thread, which this test's thread may have
// become in an earlier test.
template <typename F>
auto off_gui(F&& work) {
  // get() blocks until the work ends, so the lambdas may capture the test's locals by reference.
  return std::async(std::launch::async, std::forward<F>(work)).get();
}

TEST_F(InstanceBusTest, ALaterLaunchReachesTheFirstOnItsServiceThread) {
  auto first_bus = connect();
  auto second_bus = connect();
  ASSERT_TRUE(first_bus && second_bus);
  Received received;

  // The callback refers to `received`, which is declared earlier and therefore destroyed after the
  // listener.
  auto first = off_gui([&] {
    return InstanceListener::claim(first_bus.get(), app_name, [&](Launch launch) { received.add(std::move(launch)); });
  });
  ASSERT_TRUE(first.has_value()) << first.error();
  // A claim has three outcomes: an error, a null listener when the name is taken, and a listener
  // when it is now held.
  ASSERT_NE(*first, nullptr);

  auto second = off_gui([&] {
    return InstanceListener::claim(second_bus.get(), app_name, [](Launch) { ADD_FAILURE() << "not the owner"; });
  });
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, nullptr);  // another process owns the name

  // Arguments are bytes, not necessarily UTF-8, and may be empty.
  const Launch launch{{"/usr/bin/app", "--flag", "", "caf\xe9 \xff"}, "/some/where \xfe"};
  ASSERT_TRUE(off_gui([&] { return forward_launch(second_bus.get(), app_name, launch); }).has_value());
  ASSERT_TRUE(off_gui([&] { return forward_launch(second_bus.get(), app_name, Launch{{}, "/"}); }).has_value());
  ASSERT_TRUE(received.wait_for(2));

  std::lock_guard lock(received.mutex);
  EXPECT_EQ(received.launches[0].args, launch.args);
  EXPECT_EQ(received.launches[0].cwd, launch.cwd);
  EXPECT_TRUE(received.launches[1].args.empty());
  // Both deliveries come on one thread, and it is not the test's, which was blocked in wait_for.
  EXPECT_NE(received.threads[0], std::this_thread::get_id());
  EXPECT_EQ(received.threads[0], received.threads[1]);
}

// Both connections stay open throughout, so the name becomes free because the listener ended and
// not because its connection closed.
TEST_F(InstanceBusTest, TheNameIsFreeAgainWhenTheFirstEnds) {
  auto first_bus = connect();
  auto second_bus = connect();
  ASSERT_TRUE(first_bus && second_bus);
  {
    auto first = off_gui([&] { return InstanceListener::claim(first_bus.get(), app_name, [](Launch) {}); });
    ASSERT_TRUE(first.has_value() && *first);
    // Ended off the GUI thread, where giving the name back is waited for.
    std::thread([listener = std::move(*first)]() mutable { listener.reset(); }).join();
  }
  // Nobody to hand it to.
  EXPECT_FALSE(off_gui([&] { return forward_launch(second_bus.get(), app_name, current_launch()); }).has_value());

  Received received;
  auto second = off_gui([&] {
    return InstanceListener::claim(second_bus.get(), app_name, [&](Launch launch) { received.add(std::move(launch)); });
  });
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_NE(*second, nullptr);
  // The roles are swapped: the connection that first held the name now sends to the other.
  ASSERT_TRUE(off_gui([&] { return forward_launch(first_bus.get(), app_name, current_launch()); }).has_value());
  EXPECT_TRUE(received.wait_for(1));
}

TEST_F(InstanceBusTest, AnIdentifierThatIsNoBusNameIsAnError) {
  auto connection = connect();
  ASSERT_TRUE(connection);
  // In turn: no dot, the form of a unique connection name, an empty element, and an element that
  // starts with a digit.
  for (const char* name : {"noseparator", ":1.5", "com..example", "com.example.1app"}) {
    auto claimed = off_gui([&] { return InstanceListener::claim(connection.get(), name, [](Launch) {}); });
    EXPECT_FALSE(claimed.has_value()) << name;
  }
}

TEST_F(InstanceBusTest, TheGuiThreadIsRefusedWithoutWaiting) {
  auto connection = connect();
  ASSERT_TRUE(connection);
  // The calls are made directly here, since off_gui would move them off the thread just marked. A
  // thread of its own keeps the mark from staying on the test's thread.
  std::thread([&] {
    mark_gui_thread();
    auto claimed = InstanceListener::claim(connection.get(), app_name, [](Launch) {});
    ASSERT_FALSE(claimed.has_value());
    EXPECT_NE(claimed.error().find("GUI thread"), std::string::npos) << claimed.error();
    auto handed = forward_launch(connection.get(), app_name, current_launch());
    ASSERT_FALSE(handed.has_value());
    EXPECT_NE(handed.error().message.find("GUI thread"), std::string::npos) << handed.error().message;
  }).join();
}

TEST(CurrentLaunch, HasThisProcessArgumentsAndFolder) {
  const Launch launch = current_launch();
  ASSERT_FALSE(launch.args.empty());
  // Ties the test to an executable whose path contains "unit_tests".
  EXPECT_NE(launch.args[0].find("unit_tests"), std::string::npos) << launch.args[0];
  EXPECT_EQ(launch.cwd, std::filesystem::current_path().string());
}

}  // namespace
}  // namespace shell
