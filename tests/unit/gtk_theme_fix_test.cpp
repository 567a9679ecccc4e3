/*
 * Exercises the theme search, the existence check, the dark-name fallback and the resulting change
 * to GtkSettings against theme folders built in a temporary tree. The fixture redirects the
 * environment before a test body runs, the body lays out folders with make_theme, and the
 * functions under test find them through the variables. The test of the settings also needs a
 * display and skips without one. The environment belongs to the whole process, so TearDown has to
 * put it back.
 */
#include <gtest/gtest.h>

#include "lib/gtk_theme_fix.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <unistd.h>

#include <gtk/gtk.h>

namespace orbitdesk {
namespace {

namespace fs = std::filesystem;

// Theme folders in a temporary tree: XDG_DATA_HOME, HOME and XDG_DATA_DIRS all
// point into it for the test, and come back afterwards. The names used are
// made up, so no installed or built-in theme can answer for them.
class ThemeFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side in separate trees; the removal
    // below clears what an aborted run with the same id left behind.
    root_ = fs::temp_directory_path() / ("lumo-theme-test-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* name : {"XDG_DATA_HOME", "HOME", "XDG_DATA_DIRS"}) {
      const char* value = std::getenv(name);
      // Copied, because the pointer from getenv may not survive the setenv calls below. An empty
      // optional means the variable was unset, which TearDown restores with unsetenv rather than
      // with an empty value.
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "sys1").string().append(":").append((root_ / "sys2").string()).c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    fs::remove_all(root_);
  }

  // Creates `theme_folder`/`sub`, and `sub`/gtk.css when asked.
  void make_theme(const fs::path& theme_folder, const std::string& sub, bool with_css = true) {
    fs::create_directories(theme_folder / sub);
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete before anything looks for it.
    if (with_css) std::ofstream(theme_folder / sub / "gtk.css") << "/* test */\n";
  }
  fs::path user_theme(const std::string& name) const { return root_ / "data/themes" / name; }

  fs::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(ThemeFolders, SearchOrderFollowsTheEnvironment) {
  // None of these folders exists yet, so the list comes from the variables alone. XDG_DATA_DIRS
  // holds "sys1:sys2" and gives one entry for each part.
  EXPECT_EQ(gtk_theme_folders(),
            (std::vector<fs::path>{root_ / "data/themes", root_ / "home/.themes", root_ / "sys1/themes",
                                   root_ / "sys2/themes", "/usr/share/themes"}));
}

TEST_F(ThemeFolders, OnlyAGtk3FolderWithGtkCssCounts) {
  make_theme(user_theme("Lt30"), "gtk-3.0");
  make_theme(user_theme("Lt320"), "gtk-3.20");
  make_theme(user_theme("LtNoCss"), "gtk-3.0", false);
  make_theme(user_theme("LtGtk4"), "gtk-4.0");
  // Here gtk.css is itself a folder, so a check for the bare name would wrongly accept the theme.
  make_theme(user_theme("LtCssDir"), "gtk-3.0", false);
  fs::create_directories(user_theme("LtCssDir") / "gtk-3.0/gtk.css");
  // The stylesheet lies in "real", which is no GTK 3 folder; the theme can count only if the link
  // in gtk-3.0 is followed.
  make_theme(user_theme("LtLinked"), "real", true);
  fs::create_directories(user_theme("LtLinked") / "gtk-3.0");
  fs::create_symlink(user_theme("LtLinked") / "real/gtk.css", user_theme("LtLinked") / "gtk-3.0/gtk.css");
  make_theme(root_ / "home/.themes/LtHome", "gtk-3.0");
  make_theme(root_ / "sys2/themes/LtSystem", "gtk-3.24");

  const std::map<std::string, bool> expected = {
      {"Lt30", true},     {"Lt320", true},    {"LtNoCss", false}, {"LtGtk4", false}, {"LtCssDir", false},
      {"LtLinked", true}, {"LtHome", true},   {"LtSystem", true}, {"LtMissing", false},
  };
  for (const auto& [name, exists] : expected) EXPECT_EQ(gtk_theme_exists(name), exists) << name;
}

TEST_F(ThemeFolders, DarkNameFallsBackToItsInstalledBase) {
  make_theme(user_theme("Lumotest"), "gtk-3.0");
  make_theme(user_theme("Lumoinstalled-dark"), "gtk-3.0");
  make_theme(user_theme("Lumodouble-dark"), "gtk-3.0");
  make_theme(root_ / "home/.themes/Lumohome", "gtk-3.20");

  struct Case {
    std::string configured;
    std::optional<std::string> base;
  };
  // "Lumotest-dark" loses its ending, and "Lumotest" is installed, so that is the base. A name
  // installed as it stands has no base, and "-dark" would leave an empty name.
  const std::vector<Case> cases = {
      {"Lumotest-dark", "Lumotest"},
      {"Lumotest-Dark", "Lumotest"},
      {"Lumohome-dark", "Lumohome"},
      {"Lumoinstalled-dark", std::nullopt},  // installed as it is
      {"Lumotest-DARK", std::nullopt},
      {"Lumotest", std::nullopt},
      {"-dark", std::nullopt},
      {"Lumodouble-dark-dark", "Lumodouble-dark"},  // one ending only
      {"Lumomissing-dark", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dark_theme_base(c.configured, gtk_theme_folders()), c.base) << c.configured;
}

TEST_F(ThemeFolders, FixSwitchesGtkSettingsToTheBase) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkSettings* settings = gtk_settings_get_default();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(gtk_theme_exists("Adwaita"));  // built into GTK, registered by gtk_init
  make_theme(user_theme("Lumotest"), "gtk-3.0");

  struct Case {
    std::string configured;
    std::string expected;
    bool dark;
  };
  const std::vector<Case> cases = {
      {"Lumotest-dark", "Lumotest", true},
      {"Lumomissing-dark", "Lumomissing-dark", false},
  };
  for (const auto& c : cases) {
    // The settings object is shared by the cases, so both properties are reset on each turn;
    // otherwise the dark flag set for the first case would still be on in the second.
    g_object_set(settings, "gtk-theme-name", c.configured.c_str(), "gtk-application-prefer-dark-theme", FALSE,
                 nullptr);
    fix_gtk_theme();
    gchar* name = nullptr;
    gboolean dark = FALSE;
    // g_object_get hands back a newly allocated string, which is why the loop frees it.
    g_object_get(settings, "gtk-theme-name", &name, "gtk-application-prefer-dark-theme", &dark, nullptr);
    EXPECT_STREQ(name, c.expected.c_str()) << c.configured;
    EXPECT_EQ(dark != FALSE, c.dark) << c.configured;
    g_free(name);
  }
}

}  // namespace
}  // namespace orbitdesk
