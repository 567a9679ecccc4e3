/*
 * Checks which display variables are set or removed before the web engine starts, first as a pure
 * decision over a made-up snapshot and an engine version, then through the applier that changes
 * the real process environment. The tests in between cover the helpers for blank values, off
 * words, niri detection and desktop names. Most rules live in the decision table; the applier
 * tests show that its changes reach the environment.
 */
#include <gtest/gtest.h>

#include "lib/display_env.h"

#include <cstdlib>
#include <ostream>
#include <utility>
#include <vector>

namespace orbitdesk {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EnvChange; inside the unnamed namespace below it would not be found and failures would lose
// their readable text.
void PrintTo(const EnvChange& change, std::ostream* os) {
  *os << change.name << (change.value ? "=\"" + *change.value + "\"" : std::string(" removed"));
}

namespace {

// Owned, not a std::initializer_list: a table of cases outlives the braced
// lists it was built from, whose arrays end with the full expression.
using Vars = std::vector<std::pair<const char*, const char*>>;

// Names left out of the list get no entry at all, so the rows also show that a missing entry
// counts as an unset variable.
EnvSnapshot snapshot(const Vars& vars) {
  EnvSnapshot env;
  for (const auto& [name, value] : vars) env.values[name] = value;
  return env;
}

EnvChange set(const char* name, const char* value) { return {name, value}; }
// A change without a value means removal, which differs from setting the variable to an empty
// string.
EnvChange removed(const char* name) { return {name, std::nullopt}; }

constexpr const char* GDK = "GDK_BACKEND";
constexpr const char* DMABUF = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* COMPOSITING = "WEBKIT_DISABLE_COMPOSITING_MODE";
constexpr const char* SHM = "WEBKIT_DMABUF_RENDERER_FORCE_SHM";
constexpr const char* SAFE = "LUMO_LINUX_WEBKIT_SAFE_MODE";

// The expected changes are compared as a vector, so their order counts too: the back-end first,
// then DMABUF, then COMPOSITING.
struct DecisionCase {
  const char* label;
  Vars vars;
  int major;
  int minor;
  std::vector<EnvChange> expected;
};

TEST(DisplayEnvDecision, TableOfSessions) {
  // Without an override or niri, an engine before 2.52 gets DMABUF disabled, and COMPOSITING as
  // well on a Wayland session that is not forced to x11. From 2.52 on, FORCE_SHM is set instead,
  // unless the user already set one of these variables. The major number is compared first: 3.0 is
  // new although its minor number is below 52.
  const std::vector<DecisionCase> cases = {
      // GDK back-end
      {"blank backend on Wayland-only session becomes wayland",
       {{GDK, "   "}, {"WAYLAND_DISPLAY", "wayland-0"}}, 2, 50,
       {set(GDK, "wayland"), set(DMABUF, "1"), set(COMPOSITING, "1")}},
      {"x11 backend is kept and keeps compositing",
       {{GDK, "x11"}, {"WAYLAND_DISPLAY", "wayland-0"}}, 2, 50, {set(DMABUF, "1")}},
      {"a present DISPLAY leaves the backend unset",
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, 2, 50,
       {set(DMABUF, "1"), set(COMPOSITING, "1")}},
      {"a blank WAYLAND_DISPLAY is no Wayland session",
       {{"WAYLAND_DISPLAY", " "}}, 2, 50, {set(DMABUF, "1")}},

      // override: off words
      {"padded Native removes the user's DISABLE variables, after the backend rule",
       {{SAFE, " Native "}, {"WAYLAND_DISPLAY", "wayland-0"}, {DMABUF, "1"}, {COMPOSITING, "1"}},
       2, 52, {set(GDK, "wayland"), removed(DMABUF), removed(COMPOSITING)}},
      {"FALSE removes what is set and sets nothing", {{SAFE, "FALSE"}, {COMPOSITING, ""}}, 2, 40,
       {removed(COMPOSITING)}},
      {"off with Unicode white space around", {{SAFE, "\u3000off\t"}, {DMABUF, "0"}}, 2, 40,
       {removed(DMABUF)}},

      // override: safe mode
      {"1 disables both even on niri with a new engine",
       {{SAFE, "1"}, {"NIRI_SOCKET", "/run/niri.sock"}}, 2, 52,
       {set(DMABUF, "1"), set(COMPOSITING, "1")}},
      {"on disables compositing under X11 too", {{SAFE, "on"}, {GDK, "x11"}, {"DISPLAY", ":0"}}, 3,
       0, {set(DMABUF, "1"), set(COMPOSITING, "1")}},
      {"yes leaves a variable the user set", {{SAFE, "yes"}, {DMABUF, "0"}}, 2, 40,
       {set(COMPOSITING, "1")}},
      {"a blank override behaves as unset", {{SAFE, "   "}}, 2, 52, {set(SHM, "1")}},
      {"a non-UTF-8 override behaves as unset", {{SAFE, "\xff"}}, 2, 52, {set(SHM, "1")}},

      // niri
      {"GNOME:niri on Wayland keeps the engine's rendering",
       {{"XDG_CURRENT_DESKTOP", "GNOME:niri"}, {"WAYLAND_DISPLAY", "wayland-1"}}, 2, 40,
       {set(GDK, "wayland")}},
      {"NIRI session name with a new engine", {{"XDG_SESSION_DESKTOP", "NIRI"}}, 2, 52, {}},
      {"a niri socket alone is niri", {{"NIRI_SOCKET", "/run/niri.sock"}}, 2, 40, {}},
      {"niri-session is not niri", {{"DESKTOP_SESSION", "niri-session"}}, 2, 52, {set(SHM, "1")}},
      {"a non-UTF-8 desktop value is ignored", {{"XDG_CURRENT_DESKTOP", "niri:\xff"}}, 2, 40,
       {set(DMABUF, "1")}},

      // engine version
      {"2.52 forces shared memory only", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, 2,
       52, {set(SHM, "1")}},
      {"3.0 counts as new", {}, 3, 0, {set(SHM, "1")}},
      {"2.51 is old", {}, 2, 51, {set(DMABUF, "1")}},
      {"a user's FORCE_SHM of 0 stays", {{SHM, "0"}}, 2, 52, {}},
      {"a user's DISABLE_COMPOSITING_MODE sends a new engine down the disable path",
       {{COMPOSITING, "1"}, {"WAYLAND_DISPLAY", "wayland-0"}, {GDK, "wayland"}}, 2, 52,
       {set(DMABUF, "1")}},
      {"an empty DISABLE_DMABUF_RENDERER counts as set",
       {{DMABUF, ""}, {"WAYLAND_DISPLAY", "wayland-0"}, {GDK, "wayland"}}, 2, 52,
       {set(COMPOSITING, "1")}},
      {"a non-UTF-8 DISABLE_DMABUF_RENDERER counts as set", {{DMABUF, "\xfe"}}, 2, 52, {}},
      {"2.51 under a padded upper-case X11 backend",
       {{GDK, " X11 "}, {"WAYLAND_DISPLAY", "wayland-0"}}, 2, 51, {set(DMABUF, "1")}},
      {"2.51 without WAYLAND_DISPLAY", {{"DISPLAY", ":0"}}, 2, 51, {set(DMABUF, "1")}},
  };
  for (const auto& c : cases) {
    // The version is an argument, so the rows do not depend on the engine installed on the test
    // machine.
    EXPECT_EQ(decide_display_env(snapshot(c.vars), c.major, c.minor), c.expected) << c.label;
  }
}

TEST(DisplayEnvPresence, TrimsUnicodeWhiteSpaceAndRejectsInvalidUtf8) {
  // This check is stricter than the one for the user's DISABLE variables, where the table above
  // counts an empty or non-UTF-8 value as set.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {std::nullopt, false},
      {"", false},
      {" \t\r\n\v\f", false},
      {"\u3000\u00a0\u0085\u2028", false},
      {"\xff", false},
      {" x ", true},
      {"\u200b", true},  // zero-width space is a format character, not white space
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(env_value_present(value), expected) << (value ? *value : "(unset)");
  }
}

TEST(DisplayEnvSafeModeOff, MatchesOffWordsOnly) {
  // The trimmed value is compared as a whole and without regard to case, so "offline" and "0 0"
  // below do not match although they begin with an off word.
  for (const char* word : {"0", "false", "OFF", "No", " native ", "Disabled", "\toff\u2003"}) {
    EXPECT_TRUE(is_webkit_safe_mode_off(word)) << word;
  }
  for (const char* word : {"", "1", "on", "yes", "0 0", "offline", "n", "\xff"}) {
    EXPECT_FALSE(is_webkit_safe_mode_off(word)) << word;
  }
}

TEST(DisplayEnvNiri, SplitsDesktopValuesWithoutTrimming) {
  // Colon, semicolon, comma and space split the value, and one piece equal to "niri" in either
  // case is enough. A tab does not split and is not trimmed, so "niri\t" stays one piece and
  // fails.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"GNOME:niri", true}, {"NIRI", true},          {"a;b,Niri", true},   {"x niri", true},
      {"niri:", true},      {"niri-session", false}, {"niri\t", false},    {"", false},
      {":;, ", false},      {"niri2", false},
  };
  for (const auto& [value, expected] : cases) {
    // No socket is given, so the desktop names decide alone. The value sits between two unset ones
    // to show that a gap does not end the search.
    EXPECT_EQ(is_niri_session(std::nullopt, {std::nullopt, value, std::nullopt}), expected)
        << value;
  }
  // Text that is not blank is enough for the socket; "sock" names no real path.
  EXPECT_TRUE(is_niri_session("sock", {}));
  EXPECT_FALSE(is_niri_session(" ", {std::nullopt, std::nullopt, std::nullopt}));
}

TEST(DisplayEnvSessionValues, KeepsOrderEmptyValuesAndDropsInvalidOnes) {
  const auto values = collect_session_desktop_values(
      snapshot({{"DESKTOP_SESSION", ""}, {"XDG_CURRENT_DESKTOP", "\xff"}}));
  // The result keeps one place per variable: DESKTOP_SESSION comes last with its empty text, while
  // an invalid value looks the same as an unset one.
  const std::vector<std::optional<std::string>> expected = {std::nullopt, std::nullopt, ""};
  EXPECT_EQ(values, expected);
}

// Runs the real applier on the process environment, restoring it afterwards.
class DisplayEnvApply : public ::testing::Test {
 protected:
  // Saves before clearing, so that the session running the tests, with its own WAYLAND_DISPLAY for
  // instance, cannot sway the decision.
  void SetUp() override {
    saved_ = read_display_env();
    for (const auto& [name, value] : saved_.values) unsetenv(name.c_str());
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_.values) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        // An entry without a value was unset before the test, so whatever the test or the applier
        // put there has to go.
        unsetenv(name.c_str());
      }
    }
  }
  // Copies the text at once, because a later setenv may invalidate the pointer that getenv
  // returned.
  static std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  EnvSnapshot saved_;
};

TEST_F(DisplayEnvApply, SetsBackendAndRemovesOverriddenVariables) {
  setenv("WAYLAND_DISPLAY", "wayland-test", 1);
  setenv(SAFE, "off", 1);
  setenv(DMABUF, "1", 1);
  setenv(COMPOSITING, "1", 1);
  // The applier takes no version, so both tests set an override, whose result in the table above
  // is the same for old and new engines.
  apply_display_env_rules();
  EXPECT_EQ(env(GDK), "wayland");
  EXPECT_EQ(env(DMABUF), std::nullopt);
  EXPECT_EQ(env(COMPOSITING), std::nullopt);
}

TEST_F(DisplayEnvApply, SafeModeSetsBothDisableVariables) {
  setenv(SAFE, "1", 1);
  apply_display_env_rules();
  EXPECT_EQ(env(DMABUF), "1");
  EXPECT_EQ(env(COMPOSITING), "1");
  EXPECT_EQ(env(GDK), std::nullopt);
}

}  // namespace
}  // namespace orbitdesk
