/*
 * Tests downloads that are written to a hidden temporary beside the final file. The final name is
 * claimed first, the part file takes over that claim, the body is written in pieces, and commit
 * puts it under a free final name. Discarding or destroying the part file instead removes the
 * temporary. The tests judge by what is left in the folder, hidden files included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "download_test_support.h"
#include "util/download_part_file.h"

namespace {

using download_test::TempDir;
using orbitdesk::download_part_path;
using orbitdesk::DownloadPartFile;
using orbitdesk::reserve_download_path;

// Reads bytes unchanged. A file that cannot be opened gives an empty string.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sorted, because a directory is listed in no fixed order.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Claims a final name and hands the claim to the part file, so the name stays taken while the
// download is being written.
DownloadPartFile start(const std::filesystem::path& wanted) {
  auto claimed = reserve_download_path(wanted.string());
  EXPECT_TRUE(claimed);
  auto part = DownloadPartFile::create(std::move(*claimed));
  EXPECT_TRUE(part) << (part ? "" : part.error());
  return std::move(*part);
}

TEST(DownloadPartFile, BodyAppearsUnderTheFinalNameOnlyWhenCommitted) {
  TempDir dir;
  // A leftover of a killed process is neither opened nor removed.
  std::ofstream(dir.path() / ".a.txt.part") << "leftover";
  DownloadPartFile part = start(dir.path() / "a.txt");
  // The leftover occupies the unnumbered temporary name, so the next attempt, 1, is used.
  EXPECT_EQ(part.temp_path(), (dir.path() / ".a.txt.1.part").string());
  ASSERT_TRUE(part.write_all("hello "));
  ASSERT_TRUE(part.write_all("world"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.txt"));

  auto saved = part.commit();
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, (dir.path() / "a.txt").string());
  EXPECT_EQ(read(*saved), "hello world");
  EXPECT_EQ(read(dir.path() / ".a.txt.part"), "leftover");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".a.txt.part", "a.txt"}));
}

TEST(DownloadPartFile, NeverReplacesAFileThatAppearedMeanwhile) {
  TempDir dir;
  DownloadPartFile part = start(dir.path() / "r.pdf");
  // Another program writes both the chosen name and the next one meanwhile.
  std::ofstream(dir.path() / "r.pdf") << "theirs";
  std::ofstream(dir.path() / "r-1.pdf") << "theirs too";
  ASSERT_TRUE(part.write_all("ours"));
  auto saved = part.commit();
  ASSERT_TRUE(saved);
  // r.pdf and r-1.pdf are both taken by now, so commit moves on to r-2.pdf. Callers have to use
  // the returned path, not the one first claimed.
  EXPECT_EQ(*saved, (dir.path() / "r-2.pdf").string());
  EXPECT_EQ(read(dir.path() / "r.pdf"), "theirs");
  EXPECT_EQ(read(dir.path() / "r-1.pdf"), "theirs too");
  EXPECT_EQ(read(*saved), "ours");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"r-1.pdf", "r-2.pdf", "r.pdf"}));
}

TEST(DownloadPartFile, AbandonedOrDiscardedLeavesNothing) {
  TempDir dir;
  {
    DownloadPartFile part = start(dir.path() / "gone.bin");
    ASSERT_TRUE(part.write_all("partial"));
    EXPECT_TRUE(std::filesystem::exists(part.temp_path()));
    // The new holder is destroyed first and removes the file; the emptied one then has nothing
    // left to remove.
    DownloadPartFile moved = std::move(part);  // the temporary goes with the holder
  }
  DownloadPartFile discarded = start(dir.path() / "gone.bin");
  discarded.discard();
  // After a discard, commit reports an error and creates no file.
  EXPECT_FALSE(discarded.commit());
  EXPECT_TRUE(names_in(dir.path()).empty());
  // Once the writer is done, the final name can be claimed again.
  auto again = reserve_download_path((dir.path() / "gone.bin").string());
  // The discarded object is still in scope, so its claim was given up without waiting for the
  // destructor.
  ASSERT_TRUE(again);
  EXPECT_EQ(again->path(), (dir.path() / "gone.bin").string());
}

TEST(DownloadPartFile, TemporaryNameFitsTheNameLimit) {
  const std::string stem(240, 'x');
  const std::string accented = stem + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.txt";  // 254 bytes
  struct Case {
    std::string final_path;
    int attempt;
    std::string expected;
  };
  // Attempt 0 adds no number. In the long case the dot and ".part" leave 249 bytes for the name.
  // The stem and four accented letters fill 248, and a fifth letter would be split, so the whole
  // name ends at 254 bytes.
  const std::vector<Case> cases = {
      {"/d/a.txt", 0, "/d/.a.txt.part"},
      {"/d/a.txt", 3, "/d/.a.txt.3.part"},
      {"/d/.profile", 0, "/d/..profile.part"},
      // Cut to 255 bytes at a character boundary: 1 + 248 + 5 ("é" is two bytes).
      {"/d/" + accented, 0, "/d/." + stem + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.part"},
  };
  for (const auto& c : cases) {
    std::string part = download_part_path(c.final_path, c.attempt);
    EXPECT_EQ(part, c.expected);
    EXPECT_LE(std::filesystem::path(part).filename().string().size(), 255u);
  }
}

}  // namespace
