/*
 * Checks the autostart entry that maintain_login_item writes, updates or removes, from the text of
 * its lines to the file on disk. The first tests call the building blocks directly: the entry
 * text, the escaping of values and the choice of path. The LoginItemFile tests run the whole step
 * in a temporary folder, with the executable path and environment supplied through LoginItemHost,
 * and look at the file left behind and the messages printed. The last of them passes no host, so
 * the path and environment of the running process apply.
 */
#include <gtest/gtest.h>

#include "lib/login_item.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <fcntl.h>
#include <sys/stat.h>

namespace orbitdesk {
namespace {

namespace fs = std::filesystem;

// The value of the `key=` line of an entry text.
std::string field(const std::string& text, const std::string& key) {
  // The leading newline ties the key to the start of a line, so the same text inside another value
  // cannot match. A key on the very first line would not be found, but that line is the group
  // header.
  const auto start = text.find("\n" + key + "=");
  if (start == std::string::npos) return "(missing)";
  // Skips the newline, the key and the equals sign: for "Exec" the value starts 6 characters on.
  const auto value = start + key.size() + 2;
  return text.substr(value, text.find('\n', value) - value);
}

TEST(LoginItemEntryText, IsExactlySixLines) {
  EXPECT_EQ(login_item_entry_text("/opt/My App/app", "orbitdesk"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=orbitdesk\n"
            "Exec=\"/opt/My App/app\"\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(LoginItemEntryText, QuotesAndEscapesTheExecutablePath) {
  struct Case {
    std::string path;
    std::optional<std::string> exec;
  };
  // Two layers apply in turn. A quote in the path first becomes \" for the quoted argument, then
  // its backslash is doubled, giving \\"; one backslash thus ends up as four. A percent sign is
  // doubled because a lone one starts a field code, and such a path is run through /usr/bin/env. A
  // byte that is not UTF-8 becomes U+FFFD. The literal after \x7f is split because the "b" would
  // otherwise be read as another hex digit.
  const std::vector<Case> cases = {
      // A quoting backslash is doubled again by the string escaping.
      {R"(/opt/a"b/app)", R"("/opt/a\\"b/app")"},
      {"/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`")"},
      {R"(/opt/a\b)", R"("/opt/a\\\\b")"},
      {"/opt/100%/app", R"(/usr/bin/env -- "/opt/100%%/app")"},
      {"/opt/Caf\u00e9 \u00a0/app", "\"/opt/Caf\u00e9 \u00a0/app\""},
      {"/opt/\xff/app", "\"/opt/\ufffd/app\""},
      // Paths the Exec line cannot carry give no entry.
      {"/opt/a=b/app", std::nullopt},
      {"/opt/a\nb/app", std::nullopt},
      {"/opt/a\tb/app", std::nullopt},
      {"/opt/a\x7f" "b/app", std::nullopt},
      {"/opt/a\u0085b/app", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto text = login_item_entry_text(c.path, "orbitdesk");
    if (!c.exec) {
      EXPECT_EQ(text, std::nullopt) << c.path;
    } else {
      ASSERT_TRUE(text) << c.path;
      EXPECT_EQ(field(*text, "Exec"), *c.exec) << c.path;
    }
  }
}

TEST(LoginItemEntryText, NameDropsControlCharactersBeforeEscaping) {
  // Control characters are dropped, not escaped, so "My\tApp" gives "MyApp". U+0085 and U+009F are
  // controls as well, while U+00A0 lies just past their range and stays. A backslash is kept and
  // then doubled.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"My\tApp", "MyApp"},
      {R"(A\B)", R"(A\\B)"},
      {"Line\nBreak\r", "LineBreak"},
      {"Caf\u00e9\u0085\u009f\u00a0", "Caf\u00e9\u00a0"},
      {"Bad\xff", "Bad\ufffd"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(field(login_item_entry_text("/usr/bin/app", name).value(), "Name"), expected)
        << name;
  }
}

TEST(LoginItemEscaping, DoublesBackslashesFirst) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {R"(a\b)", R"(a\\b)"},
      {"a\nb\rc\td", R"(a\nb\rc\td)"},
      {R"(\n)", R"(\\n)"},
      {"\\\n", R"(\\\n)"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(escape_desktop_entry_value(text), expected) << text;
  }
}

TEST(LoginItemEntryPath, PrefersNonEmptyXdgConfigHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<fs::path> expected;
  };
  // An empty XDG_CONFIG_HOME counts as unset and HOME takes over; a relative one is used as it is.
  // With neither usable there is no path at all.
  const std::vector<Case> cases = {
      {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/autostart/id.desktop"},
      {{{"XDG_CONFIG_HOME", "rel/cfg"}}, "rel/cfg/autostart/id.desktop"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/autostart/id.desktop"},
      {{{"HOME", "/home/u"}}, "/home/u/.config/autostart/id.desktop"},
      {{{"XDG_CONFIG_HOME", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Returns an empty optional for a missing variable and "" for an empty one, so the function
    // under test sees the difference.
    const auto path = login_item_entry_path("id", [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(path, c.expected) << (c.expected ? c.expected->native() : "(none)");
  }
}

// Runs the step against a temporary folder with an injected executable path
// and environment.
class LoginItemFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the string
    // holds the real folder name afterwards.
    std::string pattern = ::testing::TempDir() + "login_item_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The folder is named but not created, which leaves it to the code under test to make it.
    env_["XDG_CONFIG_HOME"] = (root_ / "config").native();
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the step and returns what it printed to standard error.
  std::string run(bool launch_at_login,
                  const std::optional<std::string>& product_name = "orbitdesk") {
    // The callbacks read the fixture's members at call time, so a test can change executable_ or
    // env_ between two runs.
    LoginItemHost host{
        [this]() { return executable_; },
        [this](const char* name) -> std::optional<std::string> {
          auto it = env_.find(name);
          if (it == env_.end()) return std::nullopt;
          return it->second;
        }};
    ::testing::internal::CaptureStderr();
    maintain_login_item(ID, product_name, launch_at_login, host);
    return ::testing::internal::GetCapturedStderr();
  }

  fs::path entry() const { return root_ / "config" / "autostart" / (std::string(ID) + ".desktop"); }

  // A file that does not exist reads as empty text, so a missing entry shows up as a failed
  // comparison.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static constexpr const char* ID = "com.example.app";
  fs::path root_;
  // Assigning std::unexpected makes the next run see an executable path that could not be
  // resolved.
  std::expected<std::string, std::string> executable_ = "/opt/My App/app";
  std::map<std::string, std::string> env_;
};

TEST_F(LoginItemFile, WritesEntryCreatingMissingFolders) {
  // Without a product name the entry falls back to "Lumo", as the checks below expect.
  EXPECT_EQ(run(true, std::nullopt), "");
  const std::string text = read(entry());
  EXPECT_EQ(text, login_item_entry_text("/opt/My App/app", "Lumo"));
  EXPECT_EQ(field(text, "Name"), "Lumo");
}

TEST_F(LoginItemFile, RewritesOnlyWhenContentDiffers) {
  ASSERT_EQ(run(true), "");
  // Back-date the file so that a rewrite would show even on coarse clocks.
  const timespec old_times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, entry().c_str(), old_times, 0), 0);
  struct stat before{};
  ASSERT_EQ(stat(entry().c_str(), &before), 0);

  EXPECT_EQ(run(true), "");
  struct stat after{};
  ASSERT_EQ(stat(entry().c_str(), &after), 0);
  // A file replaced by a new one would normally show a different inode, and one rewritten in place
  // a newer time; checking both covers either way of writing.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, 1000);

  // Differing content has to be replaced as a whole, so the stale lines must be gone afterwards.
  std::ofstream(entry(), std::ios::trunc) << "[Desktop Entry]\nName=stale\n";
  EXPECT_EQ(run(true), "");
  EXPECT_EQ(read(entry()), login_item_entry_text("/opt/My App/app", "orbitdesk"));
}

TEST_F(LoginItemFile, SwitchOffRemovesEntryAndIsSilentWithoutOne) {
  ASSERT_EQ(run(true), "");
  EXPECT_EQ(run(false), "");
  EXPECT_FALSE(fs::exists(entry()));
  // The entry is already gone by now, and a missing one is not an error.
  EXPECT_EQ(run(false), "");
  EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(LoginItemFile, UnnameableExecutableRemovesExistingEntry) {
  // Each turn first writes a good entry, then switches to a path that no Exec line can carry.
  // Launching at login is still on, yet the old entry must go, and nothing is printed.
  for (const char* path : {"/opt/a=b/app", "/opt/a\nb/app"}) {
    executable_ = "/opt/app";
    ASSERT_EQ(run(true), "");
    ASSERT_TRUE(fs::exists(entry()));
    executable_ = path;
    EXPECT_EQ(run(true), "") << path;
    EXPECT_FALSE(fs::exists(entry())) << path;
  }
}

TEST_F(LoginItemFile, EmptyXdgConfigHomeFallsBackToHome) {
  env_["XDG_CONFIG_HOME"] = "";
  env_["HOME"] = (root_ / "home").native();
  EXPECT_EQ(run(true), "");
  EXPECT_TRUE(fs::exists(root_ / "home" / ".config" / "autostart" / "com.example.app.desktop"));
  // Had the empty value been ignored in favour of the fixture's usual folder, it would exist now.
  EXPECT_FALSE(fs::exists(root_ / "config"));
}

TEST_F(LoginItemFile, UnresolvedExecutableChangesNothing) {
  ASSERT_EQ(run(true), "");
  // Without a path the step stops before touching the file. That holds even for switching off, so
  // the entry written above must survive.
  executable_ = std::unexpected("No such file or directory");
  EXPECT_EQ(run(false),
            "[Lumo] Failed to resolve the executable for its login item: No such file or "
            "directory\n");
  EXPECT_TRUE(fs::exists(entry()));
}

TEST_F(LoginItemFile, ReportsFailedUpdateAndGoesOn) {
  const std::string prefix = "[Lumo] Failed to update the login item: ";
  // The configuration folder is a file: the folders cannot be made.
  std::ofstream(root_ / "config") << "x";
  std::string message = run(true);
  EXPECT_TRUE(message.starts_with(prefix)) << message;
  // One newline means that the whole failure is reported on a single line.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;

  // The entry is a folder with content: it cannot be removed.
  fs::remove(root_ / "config");
  // The inner folder keeps the one at the entry's path from being empty, so a plain remove of it
  // fails.
  fs::create_directories(entry() / "inside");
  message = run(false);
  EXPECT_TRUE(message.starts_with(prefix)) << message;
  EXPECT_TRUE(message.ends_with("\n")) << message;
}

TEST_F(LoginItemFile, RealProcessWritesItsOwnExecutable) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied before the setenv below, which may invalidate the pointer from getenv.
  const std::optional<std::string> saved_value =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("XDG_CONFIG_HOME", env_["XDG_CONFIG_HOME"].c_str(), 1);
  ::testing::internal::CaptureStderr();
  // No host is passed, so the step finds the executable and the variables by itself, which is why
  // the real environment is changed around this call.
  maintain_login_item(ID, "orbitdesk", true);
  const std::string message = ::testing::internal::GetCapturedStderr();
  // Restored before the checks, so that a failing one cannot leave the variable pointing at the
  // temporary folder.
  if (saved_value) {
    setenv("XDG_CONFIG_HOME", saved_value->c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_EQ(message, "");
  // On Linux this link names the running program, here the test binary itself.
  EXPECT_EQ(read(entry()), login_item_entry_text(fs::read_symlink("/proc/self/exe").native(),
                                                 "orbitdesk"));
}

}  // namespace
}  // namespace orbitdesk
