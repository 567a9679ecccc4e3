// The event loop: the set-up hook, the run events in their order and the
// process's exit status. Each scenario runs in a child process of its own,
// since the end of the loop ends the process.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

#include <glib.h>

#include "shell/app.h"
#include "shell/gui_thread.h"
#include "shell/window.h"

namespace {

// Carries the scenario's name from the parent test to the child process.
constexpr const char* scenario_variable = "SHELL_RUN_SCENARIO";

void print_event(const std::string& line) {
  // The prefix lets run_child tell these lines from the test framework's own output. The flush
  // matters because stdout is a pipe here and an abort would lose buffered lines.
  std::printf("event: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string describe(const shell::RunEvent& event) {
  // A request caused by closing the last window carries no code and prints none, while the Exit
  // event that follows has 0.
  std::string code = event.exit_code ? std::to_string(*event.exit_code) : "none";
  switch (event.kind) {
    case shell::RunEventKind::Ready:
      return "ready";
    case shell::RunEventKind::ExitRequested:
      return "exit-requested " + code;
    case shell::RunEventKind::Exit:
      return "exit " + code;
  }
  return "?";
}

[[noreturn]] void run_scenario(const std::string& scenario) {
  shell::Context context;
  context.identifier = "test.shell.run";
  shell::Builder builder;
  // Captures the scenario by value. An error returned from this hook is what makes the set-up
  // fail.
  builder.setup([scenario](shell::App& app) -> shell::Status {
    print_event("setup");
    if (scenario == "setup-fails") return std::unexpected(std::string("no luck this time"));
    // Closes the only window while still in set-up; the loop must nevertheless report ready before
    // it asks to exit.
    if (scenario == "last-window") {
      auto window = shell::WindowBuilder(app, "only", shell::ExternalUrl{"about:blank"}).visible(false).build();
      if (!window) return std::unexpected(window.error());
      return (*window)->close();
    }
    if (scenario == "signals") {
      // Raised away from the GUI thread, so the hook's report of its own thread proves that the
      // signal was handed over.
      std::thread([] { std::raise(SIGUSR1); }).detach();
      return {};
    }
    // Serves both prevented and exit-code, a name that is not tested for anywhere here. The
    // reference to app stays valid because the process ends with the loop.
    std::thread([&app, scenario] { app.exit(scenario == "prevented" ? 5 : 7); }).detach();
    return {};
  });
  if (scenario == "signals") {
    builder.on_signals({SIGUSR1, SIGHUP}, [](shell::App& app, int signal) {
      print_event(std::string(signal == SIGUSR1 ? "SIGUSR1" : "SIGHUP") +
                  (shell::on_gui_thread() ? " on the GUI thread" : " elsewhere"));
      // Raised from another thread, while the hook runs: handled after it.
      if (signal == SIGUSR1) std::thread([] { std::raise(SIGHUP); }).join();
      if (signal == SIGHUP) app.exit(3);
    });
  }
  auto built = builder.build(std::move(context));
  if (!built) {
    std::fprintf(stderr, "cannot build: %s\n", built.error().c_str());
    // Differs from every status the scenarios end with, so a failed build cannot pass for a
    // result.
    std::exit(90);
  }
  // Only the first request, with 5, is cancelled. The second, with 6, has to go through, or the
  // loop would never end.
  bool prevented_once = false;
  (*built)->run([&](shell::App& app, shell::RunEvent& event) {
    print_event(describe(event));
    if (scenario == "prevented" && event.kind == shell::RunEventKind::ExitRequested && !prevented_once) {
      prevented_once = true;
      event.prevent_exit();
      std::thread([&app] { app.exit(6); }).detach();
    }
  });
  std::abort();  // run never comes back
}

// The scenario itself, when this process was started for it.
TEST(ShellRun, Scenario) {
  const char* scenario = std::getenv(scenario_variable);
  // In a normal run the variable is unset and this test does nothing.
  if (!scenario) GTEST_SKIP() << "runs only as the child of another test";
  run_scenario(scenario);
}

// status stays -1 unless the child exited by itself, and signal stays 0 unless a signal ended it.
struct ChildResult {
  bool exited = false;
  int status = -1;
  int signal = 0;
  std::string events;
  std::string errors;
};

ChildResult run_child(const std::string& scenario) {
  gchar** environment = g_get_environ();
  // Changes a copy, so the parent's environment never names a scenario. The call may move the
  // array, hence the assignment.
  environment = g_environ_setenv(environment, scenario_variable, scenario.c_str(), TRUE);
  // Names the running test binary itself, wherever it was started from.
  std::string self = "/proc/self/exe";
  gchar* argv[] = {self.data(), const_cast<gchar*>("--gtest_filter=ShellRun.Scenario"), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  ChildResult result;
  if (!g_spawn_sync(nullptr, argv, environment, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait_status, &error)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  } else {
    result.exited = WIFEXITED(wait_status);
    result.status = result.exited ? WEXITSTATUS(wait_status) : -1;
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    std::istringstream lines(out ? out : "");
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("event: ")) result.events += line.substr(7) + "\n";
    result.errors = err ? err : "";
  }
  // Both are still null if the child could not be started, which g_free accepts.
  g_free(out);
  g_free(err);
  g_strfreev(environment);
  return result;
}

// Asked in the parent, so a machine without a display skips the test instead of seeing the child
// fail to build.
bool have_display() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

TEST(ShellRun, TheLoopEndsWithItsLastWindow) {
  if (!have_display()) GTEST_SKIP() << "no display";
  auto child = run_child("last-window");
  ASSERT_TRUE(child.exited) << child.errors;
  EXPECT_EQ(child.status, 0) << child.errors;
  EXPECT_EQ(child.events, "setup\nready\nexit-requested none\nexit 0\n");
}

TEST(ShellRun, ExitFromAnyThreadEndsWithItsStatus) {
  if (!have_display()) GTEST_SKIP() << "no display";
  auto child = run_child("exit-code");
  ASSERT_TRUE(child.exited) << child.errors;
  EXPECT_EQ(child.status, 7);
  EXPECT_EQ(child.events, "setup\nready\nexit-requested 7\nexit 7\n");
}

TEST(ShellRun, AnExitRequestCanBeCancelled) {
  if (!have_display()) GTEST_SKIP() << "no display";
  auto child = run_child("prevented");
  ASSERT_TRUE(child.exited) << child.errors;
  EXPECT_EQ(child.status, 6);
  // The cancelled request leaves no exit line; only the status that went through is reported and
  // returned.
  EXPECT_EQ(child.events, "setup\nready\nexit-requested 5\nexit-requested 6\nexit 6\n");
}

TEST(ShellRun, SignalsAreHandedToTheHookFromTheLoop) {
  if (!have_display()) GTEST_SKIP() << "no display";
  auto child = run_child("signals");
  ASSERT_TRUE(child.exited) << child.errors << " signal " << child.signal;
  EXPECT_EQ(child.status, 3);
  EXPECT_EQ(child.events,
            "setup\nready\nSIGUSR1 on the GUI thread\nSIGHUP on the GUI thread\nexit-requested 3\nexit 3\n");
}

TEST(ShellRun, AFailedSetUpStopsTheProcessWithoutExitEvents) {
  if (!have_display()) GTEST_SKIP() << "no display";
  auto child = run_child("setup-fails");
  EXPECT_FALSE(child.exited);
  EXPECT_EQ(child.signal, SIGABRT);
  EXPECT_EQ(child.events, "setup\n");
  // Any abort ends in SIGABRT, so the hook's own message is what ties this one to the failed
  // set-up.
  EXPECT_NE(child.errors.find("no luck this time"), std::string::npos) << child.errors;
}

}  // namespace
