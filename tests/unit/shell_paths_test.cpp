/*
 * Checks where the resolver finds the home, config, app data and download folders. The fixture
 * gives each test an empty temporary home and controls the environment variables; the tests then
 * change a variable or write a user-dirs.dirs file and ask again. The environment belongs to the
 * whole process, so these tests must not run at the same time as others in one process.
 */
#include <gtest/gtest.h>

#include "shell/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace shell {
namespace {

namespace fs = std::filesystem;

// A temporary home folder, and the environment variables the resolver reads,
// put back as they were afterwards.
class PathResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before anything is changed, so TearDown can restore the environment even when the rest
    // of the set-up fails.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      // Keeps an unset variable apart from an empty one, which decides between unsetenv and setenv
      // later.
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    // Has to be a writable array: mkdtemp replaces the X characters in place, and root_ is taken
    // from the result.
    char pattern[] = "/tmp/shell-paths-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = (root_ / "home").string();
    fs::create_directories(home_);
    set("HOME", home_);
    set("XDG_CONFIG_HOME", std::nullopt);
    set("XDG_DATA_HOME", std::nullopt);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) set(name.c_str(), value);
    fs::remove_all(root_);
  }

  static void set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  void write_user_dirs(const std::string& folder, const std::string& text) {
    fs::create_directories(folder);
    // Opening truncates the file, so each table row replaces the one before. The temporary stream
    // closes at the end of the statement, before the resolver reads.
    std::ofstream(folder + "/user-dirs.dirs") << text;
  }

  // Built before SetUp changes the environment, so the tests rely on it reading the variables at
  // each call and not in its constructor.
  PathResolver resolver_{"com.example.app"};
  fs::path root_;
  std::string home_;
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(PathResolverTest, XdgFoldersAreUsedOnlyWhenAbsolute) {
  struct Case {
    std::optional<std::string> config_home;
    std::optional<std::string> data_home;
    std::string config;
    std::string app_data;
  };
  const std::string h = home_;
  // Relative and empty values count as unset. A trailing slash is kept by config_dir but must not
  // be doubled once the identifier is appended.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, h + "/.config", h + "/.local/share/com.example.app"},
      {"/xdg/config", "/xdg/data", "/xdg/config", "/xdg/data/com.example.app"},
      {"relative/config", "relative/data", h + "/.config", h + "/.local/share/com.example.app"},
      {"", "", h + "/.config", h + "/.local/share/com.example.app"},
      {"/xdg/config/", "/xdg/data/", "/xdg/config/", "/xdg/data/com.example.app"},
  };
  for (const auto& c : cases) {
    set("XDG_CONFIG_HOME", c.config_home);
    set("XDG_DATA_HOME", c.data_home);
    const auto label = c.config_home.value_or("(unset)");
    EXPECT_EQ(resolver_.config_dir(), c.config) << label;
    // Adds the slash only where the folder lacks one: both /xdg/config and /xdg/config/ lead to
    // /xdg/config/com.example.app.
    EXPECT_EQ(resolver_.app_config_dir(), c.config + (c.config.ends_with('/') ? "" : "/") + "com.example.app")
        << label;
    EXPECT_EQ(resolver_.app_data_dir(), c.app_data) << label;
  }
}

TEST_F(PathResolverTest, HomeComesFromTheEnvironmentThenThePasswordDatabase) {
  EXPECT_EQ(resolver_.home_dir(), home_);
  set("HOME", std::nullopt);
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(resolver_.home_dir(), std::string(entry->pw_dir));
  // With XDG_CONFIG_HOME unset too, the config folder has to follow the home folder from the
  // password database.
  EXPECT_EQ(resolver_.config_dir(), std::string(entry->pw_dir) + "/.config");
}

TEST_F(PathResolverTest, DownloadFolderFromTheUserDirsFile) {
  struct Case {
    std::string file;
    std::optional<std::string> folder;  // nothing: "unknown path"
  };
  const std::string h = home_;
  // The value must be quoted on both sides and start with a slash or with $HOME as a whole word,
  // so $HOMEDIR does not count. The last entry wins, as $HOME/b does over $HOME/a. Backslash
  // escapes are undone: \"Files\" becomes "Files" and \$x becomes $x.
  const std::vector<Case> cases = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", h + "/Downloads"},
      {"# written by xdg-user-dirs-update\n"
       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "  XDG_DOWNLOAD_DIR = \"$HOME/Téléchargements\"  # trailing note\n"
       "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
       h + "/Téléchargements"},
      {"XDG_DOWNLOAD_DIR=\"/srv/downloads/\"\n", "/srv/downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\" \\\\ \\$x\"\n", h + "/My \"Files\" \\ $x"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", h},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", h + "/b"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/no newline at the end\"", h + "/no newline at the end"},
      // No usable entry: no fall-back folder.
      {"", std::nullopt},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"# XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR_OLD=\"$HOME/Old\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOMEDIR/Downloads\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\n", std::nullopt},
  };
  for (const auto& c : cases) {
    // Written to .config in the temporary home, where the resolver looks while XDG_CONFIG_HOME is
    // unset.
    write_user_dirs(h + "/.config", c.file);
    const auto found = resolver_.download_dir();
    if (c.folder)
      EXPECT_EQ(found, *c.folder) << c.file;
    else
      EXPECT_EQ(found, std::unexpected(std::string("unknown path"))) << c.file;
  }
}

TEST_F(PathResolverTest, DownloadFolderFileIsFoundInTheConfigFolder) {
  EXPECT_EQ(resolver_.download_dir(), std::unexpected(std::string("unknown path")));  // no file at all

  // Both files exist at once with different folders, so the answer shows which of them was read.
  const std::string xdg_config = (root_ / "xdg-config").string();
  write_user_dirs(xdg_config, "XDG_DOWNLOAD_DIR=\"$HOME/FromXdg\"\n");
  write_user_dirs(home_ + "/.config", "XDG_DOWNLOAD_DIR=\"$HOME/FromHome\"\n");
  set("XDG_CONFIG_HOME", xdg_config);
  EXPECT_EQ(resolver_.download_dir(), home_ + "/FromXdg");
  set("XDG_CONFIG_HOME", std::nullopt);
  // The same resolver now has to give the other answer, so a result remembered from the first call
  // would fail here.
  EXPECT_EQ(resolver_.download_dir(), home_ + "/FromHome");
}

}  // namespace
}  // namespace shell
