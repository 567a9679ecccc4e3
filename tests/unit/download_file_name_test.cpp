#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "download_test_support.h"
#include "util/download_file_name.h"

namespace {

using download_test::TempDir;
using orbitdesk::create_unique_download_file;
using orbitdesk::download_file_name;
using orbitdesk::unique_download_path;

void touch(const std::filesystem::path& path) { std::ofstream(path) << "taken"; }

TEST(DownloadFileName, TakesTheLastNonBlankPieceTrimmed) {
  struct Case {
    std::string suggested;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"report.pdf", "report.pdf"},
      {"a/b.pdf", "b.pdf"},
      {"b.pdf/", "b.pdf"},
      {"../../x/report.pdf", "report.pdf"},
      {"C:\\Users\\me\\  report.txt \t", "report.txt"},
      {"a/  /\\", "a"},
      {"x/\xe3\x80\x80report.txt\xc2\xa0", "report.txt"},  // ideographic and no-break spaces
      {"https://host/path/file%20name.zip", "file%20name.zip"},  // no decoding
      {"", "download"},
      {"   ", "download"},
      {"..", "download"},
      {"x/.", "download"},
      {"x/..", "download"},  // no fall-back to an earlier piece
      {"///", "download"},
      {"na\xffme", "na\xffme"},  // bytes that are not UTF-8 are left alone
      // A NUL would end the name where the file is created: it becomes "_".
      {std::string("report\0.pdf", 11), "report_.pdf"},
      {std::string("x/\0", 3), "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.expected) << c.suggested;
}

std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The pieces one after the other. ("a" + std::string(...) makes GCC 12 warn
// in an optimised build, -Wrestrict, about a copy that cannot overlap.)
template <typename... Pieces>
std::string joined(const Pieces&... pieces) {
  std::string text;
  (text.append(std::string_view(pieces)), ...);
  return text;
}

// A file system holds 255 bytes in a name; a download's name keeps 11 of them
// free for the temporary name its writer uses until the file is complete.
TEST(DownloadFileName, ShortensNamesTooLongForAFileSystem) {
  struct Case {
    std::string suggested;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {repeat("y", 244), repeat("y", 244)},
      {joined("dir/", repeat("y", 245)), repeat("y", 244)},
      // Cut before a character that would not fit whole.
      {joined("a", repeat("\xc3\xa9", 147), "x.txt"), joined("a", repeat("\xc3\xa9", 119), ".txt")},
      {joined("ab", repeat("\xf0\x9f\x98\x80", 70)), joined("ab", repeat("\xf0\x9f\x98\x80", 60))},
      {repeat("x", 300) + ".tar.gz", repeat("x", 241) + ".gz"},
      {joined(".", repeat("z", 300)), joined(".", repeat("z", 243))},
      // No room for the extension beside the stem: the extension is cut.
      {joined("a.", repeat("e", 300)), joined("a.", repeat("e", 242))},
  };
  for (const auto& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.expected) << c.suggested;
}

TEST(UniqueDownloadPath, CountsUpFromTheTakenName) {
  struct Case {
    std::vector<std::string> taken;
    std::string wanted;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, "report.pdf", "report.pdf"},
      {{"report.pdf"}, "report.pdf", "report-1.pdf"},
      {{"report.pdf", "report-1.pdf"}, "report.pdf", "report-2.pdf"},
      {{"report.pdf", "report-1.pdf"}, "report-1.pdf", "report-2.pdf"},
      {{"report-7.pdf"}, "report-7.pdf", "report-8.pdf"},
      {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar-1.gz"},
      {{".profile"}, ".profile", ".profile-1"},
      {{"notes"}, "notes", "notes-1"},
      {{"v-007"}, "v-007", "v-8"},
      {{"v-+3"}, "v-+3", "v-4"},
      {{"a-b"}, "a-b", "a-b-1"},
      {{"x-"}, "x-", "x--1"},
      {{"x."}, "x.", "x-1."},
      {{"n-4294967296"}, "n-4294967296", "n-4294967296-1"},  // beyond 32 bits: not a counter
      {{"x-4294967295.bin"}, "x-4294967295.bin", "x-4294967295.bin"},
      {{"bad\xff.txt"}, "bad\xff.txt", "bad\xef\xbf\xbd-1.txt"},
  };
  for (const auto& c : cases) {
    TempDir case_dir;
    for (const auto& name : c.taken) touch(case_dir.path() / name);
    EXPECT_EQ(unique_download_path((case_dir.path() / c.wanted).string()), (case_dir.path() / c.expected).string())
        << c.wanted;
  }
}

TEST(UniqueDownloadPath, NumbersANameAtTheLengthLimit) {
  struct Case {
    std::string taken;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {joined("a", repeat("\xc3\xa9", 119), ".txt"), joined("a", repeat("\xc3\xa9", 118), "-1.txt")},
      {repeat("x", 238) + "-9.txt", repeat("x", 237) + "-10.txt"},
      {repeat("n", 244), repeat("n", 242) + "-1"},
  };
  for (const auto& c : cases) {
    TempDir case_dir;
    touch(case_dir.path() / c.taken);
    const std::string free = unique_download_path((case_dir.path() / c.taken).string());
    EXPECT_EQ(free, (case_dir.path() / c.expected).string()) << c.taken;
    // The file system takes it.
    EXPECT_TRUE(std::ofstream(free).good()) << free;
  }
}

TEST(UniqueDownloadPath, DanglingLinkCountsAsFree) {
  TempDir dir;
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "report.pdf");
  EXPECT_EQ(unique_download_path((dir.path() / "report.pdf").string()), (dir.path() / "report.pdf").string());
}

TEST(CreateUniqueDownloadFile, CreatesAnEmptyFileUnderAFreeName) {
  TempDir dir;
  touch(dir.path() / "report.pdf");
  // The free-name check passes a dangling link; exclusive creation does not.
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "data.bin");

  auto first = create_unique_download_file((dir.path() / "report.pdf").string());
  auto second = create_unique_download_file((dir.path() / "report.pdf").string());
  auto linked = create_unique_download_file((dir.path() / "data.bin").string());
  ASSERT_TRUE(first && second && linked);
  EXPECT_EQ(first->path, (dir.path() / "report-1.pdf").string());
  EXPECT_EQ(second->path, (dir.path() / "report-2.pdf").string());
  EXPECT_EQ(linked->path, (dir.path() / "data-1.bin").string());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere"));

  ASSERT_TRUE(first->file.write_all("abc"));
  ASSERT_TRUE(first->file.finish());
  EXPECT_EQ(std::filesystem::file_size(first->path), 3u);
  EXPECT_EQ(std::filesystem::file_size(second->path), 0u);
  std::ifstream taken(dir.path() / "report.pdf");
  std::string content((std::istreambuf_iterator<char>(taken)), {});
  EXPECT_EQ(content, "taken");
}

TEST(CreateUniqueDownloadFile, ReportsExhaustionAndSystemErrors) {
  TempDir dir;
  touch(dir.path() / "x-4294967295.bin");
  auto exhausted = create_unique_download_file((dir.path() / "x-4294967295.bin").string());
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error(), "no free download filename");

  auto missing = create_unique_download_file((dir.path() / "no-such-folder" / "a.txt").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
