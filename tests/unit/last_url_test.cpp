/*
 * Covers how the last visited address is remembered: which windows restore it, which window labels
 * pass the state filter, and how the address is read from and stored in a text file. The file
 * tests point XDG_DATA_HOME at a temporary folder and work on last-url.txt below it. The read and
 * store helpers capture standard error, so a test can check the outcome together with what was
 * printed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/window/last_url.h"
#include "shell/paths.h"

namespace orbitdesk {
namespace {

namespace fs = std::filesystem;

TEST(ShouldRestoreLastUrl, OnlyRememberingWebWindowsOutsideIncognito) {
  struct Case {
    bool restore_last_url;
    std::string url_type;
    bool incognito;
    bool expected;
  };
  // The first row meets all the conditions and each other row breaks just one of them. "Web" shows
  // that the type is compared with its case.
  const std::vector<Case> cases = {
      {true, "web", false, true},   {false, "web", false, false}, {true, "web", true, false},
      {true, "local", false, false}, {true, "Web", false, false},
  };
  for (const auto& c : cases) {
    WindowConfig window;
    window.restore_last_url = c.restore_last_url;
    window.url_type = c.url_type;
    window.incognito = c.incognito;
    EXPECT_EQ(should_restore_last_url(window), c.expected) << c.url_type << c.restore_last_url << c.incognito;
  }
}

TEST(WindowStateLabelFilter, KeepsPopupsOut) {
  EXPECT_TRUE(window_state_label_filter("lumo"));
  EXPECT_TRUE(window_state_label_filter("lumo-3"));
  // Only the prefix "lumo-popup-" is kept out, hyphen included, so this label passes while the
  // same text with a bare hyphen after it does not.
  EXPECT_TRUE(window_state_label_filter("lumo-popup"));
  EXPECT_FALSE(window_state_label_filter("lumo-popup-1"));
  EXPECT_FALSE(window_state_label_filter("lumo-popup-"));
}

// A data folder of its own under a temporary XDG_DATA_HOME.
class LastUrlFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stays empty when the variable is unset, so that TearDown removes it again instead of leaving
    // an empty value.
    if (const char* value = std::getenv("XDG_DATA_HOME")) saved_ = value;
    root_ = fs::temp_directory_path() / ("last-url-test-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_)
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(root_);
  }
  // The folder is named after the identifier that paths_ is built with; the two must stay the
  // same.
  fs::path folder() const { return root_ / "com.example.app"; }
  fs::path file() const { return folder() / "last-url.txt"; }
  void write_file(const std::string& content) const {
    fs::create_directories(folder());
    std::ofstream(file(), std::ios::binary) << content;
  }
  std::string file_content() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Reads the file, returning the address and what was printed.
  std::pair<std::optional<std::string>, std::string> read() const {
    ::testing::internal::CaptureStderr();
    auto url = read_last_url(paths_);
    return {url, ::testing::internal::GetCapturedStderr()};
  }
  std::string store(const std::string& url) const {
    ::testing::internal::CaptureStderr();
    store_last_url(paths_, url);
    return ::testing::internal::GetCapturedStderr();
  }

  // Built with the fixture, before SetUp changes XDG_DATA_HOME, so the tests hold only if the
  // folder is looked up when an address is read or stored.
  shell::PathResolver paths_{"com.example.app"};
  fs::path root_;
  std::optional<std::string> saved_;
};

TEST_F(LastUrlFile, MissingFileIsSilent) {
  EXPECT_EQ(read(), std::pair(std::optional<std::string>(), std::string()));
}

TEST_F(LastUrlFile, ReadsHttpAddressesOnlyAndSilently) {
  struct Case {
    std::string content;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"https://example.com/wiki/Page", "https://example.com/wiki/Page"},
      {"https://example.com/a?b=1\n", "https://example.com/a?b=1"},
      {"HTTP://Example.COM", "http://example.com/"},
      {"ftp://example.com/file", std::nullopt},
      {"about:blank", std::nullopt},
      {"plain words", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    write_file(c.content);
    EXPECT_EQ(read(), std::pair(c.expected, std::string())) << c.content;
  }
}

TEST_F(LastUrlFile, UnreadableFileSaysSo) {
  // The byte 0xff cannot occur in UTF-8, so the content is reported as unreadable, unlike readable
  // text that is merely no web address.
  write_file("https://example.com/\xff");
  auto [url, printed] = read();
  EXPECT_EQ(url, std::nullopt);
  EXPECT_TRUE(printed.starts_with("[Lumo] Could not read the last URL: ")) << printed;

  fs::remove(file());
  fs::create_directories(file());  // a folder in its place
  std::tie(url, printed) = read();
  EXPECT_EQ(url, std::nullopt);
  EXPECT_EQ(printed, "[Lumo] Could not read the last URL: Is a directory\n");
}

TEST_F(LastUrlFile, StoresHttpAddressesAsTheWholeContent) {
  EXPECT_EQ(store("https://example.com/wiki/Page#part"), "");  // creates the folder too
  EXPECT_EQ(file_content(), "https://example.com/wiki/Page#part");
  EXPECT_EQ(read().first, "https://example.com/wiki/Page#part");

  // A skipped address must leave the earlier one in place, neither clearing nor replacing it, so
  // these checks rely on the store above.
  for (const char* skipped : {"about:blank", "data:text/html,hi", "file:///tmp/x", "appasset://localhost/index.html",
                              "not a url"}) {
    EXPECT_EQ(store(skipped), "") << skipped;
    EXPECT_EQ(file_content(), "https://example.com/wiki/Page#part") << skipped;
  }

  // At 21 characters this is shorter than the 34 stored before, so any remainder of the old
  // content would show.
  EXPECT_EQ(store("http://other.example/"), "");
  EXPECT_EQ(file_content(), "http://other.example/");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"last-url.txt"});  // no temporary file stays
}

TEST_F(LastUrlFile, FailedSaveSaysSoAndKeepsRunning) {
  fs::create_directories(root_);
  // With a regular file at this path the data folder cannot be created, so the save has to fail.
  std::ofstream(folder()) << "a file where the folder belongs";
  const std::string printed = store("https://example.com/");
  EXPECT_TRUE(printed.starts_with("[Lumo] Could not save the last URL: ")) << printed;
}

}  // namespace
}  // namespace orbitdesk
