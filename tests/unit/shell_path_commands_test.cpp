/*
 * Pins down the path functions that pages can call. Splitting, normalizing, joining and resolving
 * work on text, with the working folder passed in as an argument, so made-up paths serve as input.
 * The last test covers the numbers that stand for base folders, and has to change the process
 * environment for it.
 */
#include <gtest/gtest.h>

#include "shell/plugins/path_commands.h"
#include "shell/plugins/path_text.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace shell {
namespace {

TEST(PathText, ElementsOfAPath) {
  struct Case {
    const char* path;
    const char* basename;
    const char* dirname;
    const char* extname;
  };
  // Trailing slashes are dropped before splitting, so /home/user/ gives user and /home. A leading
  // dot starts no extension: .profile has none, .profile.bak has .bak.
  const std::vector<Case> cases = {
      {"/home/user/report.pdf", "report.pdf", "/home/user", ".pdf"},
      {"/home/user/", "user", "/home", ""},
      {"dir//file.tar.gz", "file.tar.gz", "dir", ".gz"},
      {"file", "file", ".", ""},
      {"/file", "file", "/", ""},
      {"/", "", "/", ""},
      {"", "", ".", ""},
      {".profile", ".profile", ".", ""},
      {"a/.profile.bak", ".profile.bak", "a", ".bak"},
      {"name.", "name.", ".", "."},
      {"a/..", "..", "a", ""},
      {"//a//b//", "b", "//a", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_basename(c.path), c.basename) << c.path;
    EXPECT_EQ(path_dirname(c.path), c.dirname) << c.path;
    EXPECT_EQ(path_extname(c.path), c.extname) << c.path;
  }
  EXPECT_EQ(path_basename("/a/report.pdf", ".pdf"), "report");
  EXPECT_EQ(path_basename("/a/.pdf", ".pdf"), ".pdf");  // never to nothing
  EXPECT_EQ(path_basename("/a/report.pdf", ".txt"), "report.pdf");
  EXPECT_TRUE(path_is_absolute("/a"));
  EXPECT_FALSE(path_is_absolute("a/b"));
  EXPECT_FALSE(path_is_absolute(""));
}

TEST(PathText, Normalize) {
  struct Case {
    const char* path;
    const char* normal;
  };
  // A ".." at the root is dropped, but a relative path keeps those it cannot cancel: in
  // ../a/../../b only a goes, leaving ../../b. A trailing slash survives.
  for (const Case& c : {Case{"/a/./b/../c", "/a/c"}, Case{"a//b///c", "a/b/c"}, Case{"/../..", "/"},
                        Case{"../a/../../b", "../../b"}, Case{"a/..", "."}, Case{"a/../", "./"}, Case{"", "."},
                        Case{"/a/b/", "/a/b/"}, Case{"./", "./"}, Case{"//", "/"}}) {
    EXPECT_EQ(path_normalize(c.path), c.normal) << c.path;
  }
}

TEST(PathText, JoinAndResolve) {
  EXPECT_EQ(path_join({"/a", "b/", "../c", "d.txt"}), "/a/c/d.txt");
  // Unlike in path_resolve, a later part with a leading slash does not start over, and empty parts
  // add nothing.
  EXPECT_EQ(path_join({"a", "", "/b"}), "a/b");
  EXPECT_EQ(path_join({}), ".");
  EXPECT_EQ(path_join({"", ""}), ".");

  EXPECT_EQ(path_resolve({"a", "b"}, "/work"), "/work/a/b");
  // The last absolute part wins: /z discards /x, y and the working folder. The trailing slash of
  // w/ is dropped.
  EXPECT_EQ(path_resolve({"/x", "y", "/z", "w/"}, "/work"), "/z/w");
  EXPECT_EQ(path_resolve({"../../../.."}, "/work/d"), "/");
  EXPECT_EQ(path_resolve({}, "/work/"), "/work");
  EXPECT_EQ(path_resolve({"a", ""}, "/work"), "/work/a");
}

TEST(PathBaseDirectory, NumbersNameTheResolversFolders) {
  const char* saved_home = std::getenv("HOME");
  // Copied into a string, since the pointer from getenv may not survive the setenv below.
  const std::optional<std::string> home = saved_home ? std::optional<std::string>(saved_home) : std::nullopt;
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> config = saved_config ? std::optional<std::string>(saved_config) : std::nullopt;
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/nonexistent-config", 1);

  const PathResolver resolver("com.example.app");
  EXPECT_EQ(base_directory(resolver, 0), "/home/someone");
  EXPECT_EQ(base_directory(resolver, 1), "/nonexistent-config");
  EXPECT_EQ(base_directory(resolver, 2), "/nonexistent-config/com.example.app");
  // Compared with the resolver, because XDG_DATA_HOME keeps whatever value the machine has.
  EXPECT_EQ(base_directory(resolver, 3), resolver.app_data_dir());
  EXPECT_EQ(base_directory(resolver, 4), std::unexpected(std::string("unknown path")));  // no user-dirs file
  EXPECT_EQ(base_directory(resolver, 5), std::unexpected(std::string("unknown base directory 5")));
  EXPECT_EQ(base_directory(resolver, -1), std::unexpected(std::string("unknown base directory -1")));

  // A variable that was unset must be unset again, not left empty. The checks above are all
  // EXPECT, so a failure still gets here.
  if (home) setenv("HOME", home->c_str(), 1); else unsetenv("HOME");
  if (config) setenv("XDG_CONFIG_HOME", config->c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace shell
