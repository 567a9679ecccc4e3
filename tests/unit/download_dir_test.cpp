/*
 * Checks how the download folder setting becomes an existing directory, or an error text that the
 * user can be shown. The fixture points HOME and the configuration folder at a temporary
 * directory, so the lookups stay away from the real home. The last test takes the setting from the
 * application's managed state instead of passing it in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/window/download_folder.h"
#include "app/window/multi_window_state.h"
#include "download_test_support.h"
#include "shell/paths.h"
#include "util/download_dir.h"

namespace {

using download_test::ScopedEnv;
using download_test::TempDir;
using orbitdesk::download_dir_from_setting;
using orbitdesk::resolve_download_dir;

// A home folder with its own configuration folder; `downloads` names the
// user-dirs download entry, nothing writes no user-dirs file.
class DownloadDir : public ::testing::Test {
 protected:
  // paths_ is built with the fixture, before this runs, so the expected folders hold only if the
  // environment is read at lookup and not at construction.
  void SetUp() override {
    env_.set("HOME", home_.path().string());
    env_.set("XDG_CONFIG_HOME", (home_.path() / ".config").string());
    std::filesystem::create_directories(home_.path() / ".config");
  }
  void write_user_dirs(const std::string& downloads) {
    std::ofstream(home_.path() / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads << "\"\n";
  }
  std::expected<std::filesystem::path, std::string> resolve(const std::string& setting) {
    return download_dir_from_setting(setting, paths_);
  }

  TempDir home_;
  ScopedEnv env_;
  shell::PathResolver paths_{"test"};
};

TEST_F(DownloadDir, ResolvesAndCreatesTheFolder) {
  write_user_dirs("$HOME/Fetched");
  TempDir absolute;
  const auto home = home_.path();
  struct Case {
    std::string setting;
    std::filesystem::path expected;
  };
  // An empty setting means the user-dirs entry. The nested rows start with missing parents, so the
  // whole chain has to be created.
  const std::vector<Case> cases = {
      {"", home / "Fetched"},
      {"~", home},
      {"~/", home},
      {"~/Downloads/app", home / "Downloads" / "app"},
      {(absolute.path() / "a" / "b").string(), absolute.path() / "a" / "b"},
  };
  for (const auto& c : cases) {
    auto folder = resolve(c.setting);
    ASSERT_TRUE(folder) << c.setting << ": " << folder.error();
    EXPECT_EQ(*folder, c.expected) << c.setting;
    EXPECT_TRUE(std::filesystem::is_directory(*folder)) << c.setting;
  }
}

TEST_F(DownloadDir, RefusesSettingsOutsideTheRule) {
  const std::string not_absolute = "Download directory must be an absolute path or ~/path";
  struct Case {
    std::string setting;
    std::string error;
  };
  // After "~/" the setting "~//x" leaves "/x", and joining an absolute path to the home folder
  // would replace it. The explicit length 8 keeps the NUL inside the string; without it the row
  // would shrink to the valid path "/tmp/a".
  const std::vector<Case> cases = {
      {"~//x", "Download directory after ~/ must be relative to the home directory"},
      {"~other/x", not_absolute},
      {"relative/dir", not_absolute},
      {"downloads", not_absolute},
      {std::string("/tmp/a\0b", 8), not_absolute},
      {"", "unknown path"},  // no user-dirs file: no fall-back folder
  };
  for (const auto& c : cases) {
    auto folder = resolve(c.setting);
    ASSERT_FALSE(folder) << c.setting;
    EXPECT_EQ(folder.error(), c.error) << c.setting;
  }
}

TEST_F(DownloadDir, ReportsAFolderThatCannotBeCreated) {
  TempDir parent;
  std::ofstream(parent.path() / "file") << "x";
  // A regular file stands where a parent folder is needed, so creation fails whatever rights the
  // test runs with.
  const auto blocked = parent.path() / "file" / "sub";
  auto folder = resolve(blocked.string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Cannot create download directory " + blocked.string() + ": Not a directory");
}

TEST_F(DownloadDir, ReadsTheSettingFromTheApplication) {
  download_test::FakeApp app;
  // Nothing is managed yet, and that is an error of its own, not a reason to use a default folder.
  auto missing = resolve_download_dir(app);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Missing app download configuration");

  auto state = std::make_shared<orbitdesk::MultiWindowState>();
  state->lumo_config.download_dir = "~/Saved";
  app.manage(state);
  auto folder = resolve_download_dir(app);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, home_.path() / "Saved");
}

}  // namespace
