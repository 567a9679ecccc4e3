/*
 * Checks how window states are kept: as JSON text, merged and selected by flags, filtered by
 * window label, and stored in a file. Each part of a WindowState is optional, and the tests keep
 * "not recorded" distinct from false throughout. full_state() supplies the fully recorded state
 * that the JSON, flag and file tests share. The file tests work in a temporary folder made for
 * each test.
 */
#include <gtest/gtest.h>

#include "shell/plugins/window_state.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace shell {
namespace {

namespace fs = std::filesystem;

// Sets all six parts and mixes true with false, so a part that was dropped cannot pass for one
// recorded as false. The negative x checks that positions, unlike sizes, may be below zero.
WindowState full_state() {
  WindowState state;
  state.size = WindowGeometrySize{1200, 780};
  state.position = WindowGeometryPosition{-40, 25};
  state.maximized = false;
  state.visible = true;
  state.decorated = false;
  state.fullscreen = true;
  return state;
}

TEST(WindowStateJson, RoundTripsEveryPart) {
  WindowStates states;
  states["main"] = full_state();
  states["main-2"].size = WindowGeometrySize{640, 480};  // partly recorded
  // A label with nothing recorded must survive the round trip as an entry of its own.
  states["empty"] = WindowState{};
  const auto read = window_states_from_json(window_states_to_json(states));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, states);
}

// Valid JSON is not enough: an array, string, number or null at the top level is an error as well.
TEST(WindowStateJson, ATextThatIsNoObjectIsAnError) {
  for (const char* text : {"", "{", "not json", "[]", "\"main\"", "42", "null"}) {
    EXPECT_FALSE(window_states_from_json(text).has_value()) << text;
  }
}

TEST(WindowStateJson, PartsOfTheWrongShapeAreSkippedAndTheRestKept) {
  // Width and height count only as a pair, as do x and y: "b" has a width but no height and so
  // gets no size. In "c" the zero width drops the size and 5.5 drops the position, while "d" loses
  // its size but keeps `decorated`.
  const auto read = window_states_from_json(R"({
    "a": {"width": 800, "height": 600, "x": 5, "y": 6, "maximized": true, "extra": [1]},
    "b": {"width": 800, "x": 5, "maximized": "yes", "visible": 1},
    "c": {"width": 0, "height": 600, "x": 5.5, "y": 6},
    "d": {"width": -3, "height": 600, "decorated": false},
    "e": {"width": 99999999999, "height": 600, "x": 18446744073709551615, "y": 0},
    "f": [1, 2],
    "g": "x"
  })");
  ASSERT_TRUE(read.has_value());
  WindowStates expected;
  expected["a"].size = WindowGeometrySize{800, 600};
  expected["a"].position = WindowGeometryPosition{5, 6};
  expected["a"].maximized = true;
  // An object with no usable part still leaves an empty entry, whereas "f" and "g", which are not
  // objects, leave none.
  expected["b"] = WindowState{};
  expected["c"] = WindowState{};
  expected["d"].decorated = false;
  expected["e"] = WindowState{};
  EXPECT_EQ(*read, expected);
}

TEST(WindowStateFlagsMask, MergeTakesOnlyFlaggedObservedParts) {
  WindowState stored;
  stored.size = WindowGeometrySize{100, 100};
  stored.position = WindowGeometryPosition{1, 1};
  stored.visible = false;
  stored.fullscreen = false;

  struct Case {
    std::uint32_t flags;
    WindowState expected;
  };
  // Built from the full state with the two unflagged parts set back to their stored values. 23 +
  // 32 = 55, and the 8 still lacking from 63 is the visible flag.
  WindowState with_23 = full_state();  // SIZE | POSITION | MAXIMIZED | DECORATIONS
  with_23.visible = false;
  with_23.fullscreen = false;
  WindowState with_32 = stored;  // FULLSCREEN alone
  with_32.fullscreen = true;
  const std::vector<Case> cases = {
      {23, with_23},
      {32, with_32},
      {63, full_state()},
      {0, stored},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, because the merge writes into its first argument.
    WindowState into = stored;
    merge_window_state(into, full_state(), WindowStateFlags{c.flags});
    EXPECT_EQ(into, c.expected) << c.flags;
  }
}

TEST(WindowStateFlagsMask, AnUnobservedPartKeepsTheStoredOne) {
  // A maximized window reports no size or position of its own: the user's
  // last normal geometry must survive.
  WindowState stored = full_state();
  WindowState observed;
  observed.maximized = true;
  // All flags are set, so what protects the stored size and position is only that `observed`
  // leaves them empty.
  merge_window_state(stored, observed, WindowStateFlags{window_state_all});
  EXPECT_EQ(stored.size, full_state().size);
  EXPECT_EQ(stored.position, full_state().position);
  EXPECT_EQ(stored.maximized, true);
}

// Parts without a flag come out empty here, while a merge leaves the stored value in place.
TEST(WindowStateFlagsMask, SelectKeepsOnlyFlaggedParts) {
  const WindowState selected = select_window_state(full_state(), WindowStateFlags::SIZE | WindowStateFlags::FULLSCREEN);
  WindowState expected;
  expected.size = full_state().size;
  expected.fullscreen = true;
  EXPECT_EQ(selected, expected);
  EXPECT_EQ(select_window_state(full_state(), WindowStateFlags{window_state_all}), full_state());
}

TEST(WindowStateTracking, FilterAndDenyList) {
  WindowStateOptions options;
  EXPECT_TRUE(window_state_tracks(options, "anything"));  // no filter: every label

  // The filter and the deny list must both let a label through: "app-secret" passes the filter and
  // is still refused. "app-popup" is tracked because it lacks the final dash of the prefix.
  options.label_filter = [](const std::string& label) { return !label.starts_with("app-popup-"); };
  options.denylist = {"app-secret"};
  struct Case {
    const char* label;
    bool tracked;
  };
  for (const Case& c : {Case{"app", true}, Case{"app-3", true}, Case{"app-popup-1", false}, Case{"app-secret", false},
                        Case{"app-popup", true}}) {
    EXPECT_EQ(window_state_tracks(options, c.label), c.tracked) << c.label;
  }
}

class WindowStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, since mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/shell-window-state-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(WindowStateFileTest, WritesIntoAFolderItCreatesAndReadsBack) {
  // Neither folder below root_ exists yet, so the write has to create both levels.
  const fs::path file = root_ / "config" / "com.example.app" / default_window_state_file;
  EXPECT_EQ(read_window_state_file(file.string()), WindowStates{});  // no file yet: empty

  WindowStates first;
  first["main"] = full_state();
  ASSERT_TRUE(write_window_state_file(file.string(), first).has_value());
  WindowStates second;
  // Has no "main" entry, so reading back exactly `second` shows that a write replaces the whole
  // file and does not merge into it.
  second["other"].maximized = true;
  ASSERT_TRUE(write_window_state_file(file.string(), second).has_value());

  EXPECT_EQ(read_window_state_file(file.string()), second);
  // Replaced by rename: no temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{default_window_state_file});
}

TEST_F(WindowStateFileTest, ACorruptFileIsAnErrorNamingIt) {
  const fs::path file = root_ / "state.json";
  // The temporary stream closes at the end of this statement, so the cut-off text is on disk
  // before the read.
  std::ofstream(file) << "{\"main\": {\"width\": 800,";
  const auto read = read_window_state_file(file.string());
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().find(file.string()), std::string::npos) << read.error();
}

TEST_F(WindowStateFileTest, AnUnwritableFolderIsAnError) {
  // A regular file in the folder's place makes the write fail even for root, whom permission bits
  // would not stop.
  const fs::path blocker = root_ / "not-a-folder";
  std::ofstream(blocker) << "x";
  EXPECT_FALSE(write_window_state_file((blocker / "state.json").string(), WindowStates{}).has_value());
}

}  // namespace
}  // namespace shell
