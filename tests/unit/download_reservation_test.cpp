/*
 * Checks the claims that keep simultaneous downloads from choosing the same file name. A claim
 * takes the first name that is free both on disk and among the live claims, adding -1, -2 and so
 * on before the extension. It belongs to one movable holder and ends when that holder is released,
 * destroyed or assigned over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download_test_support.h"
#include "util/download_reservation.h"

namespace {

using download_test::TempDir;
using orbitdesk::DownloadReservation;
using orbitdesk::is_download_path_reserved;
using orbitdesk::reserve_download_path;

TEST(DownloadReservation, SkipsExistingEntriesAndClaimedNames) {
  TempDir dir;
  std::ofstream(dir.path() / "report.pdf") << "taken";
  // Any entry holds its name, a dangling link included.
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "report-2.pdf");
  auto first = reserve_download_path((dir.path() / "report.pdf").string());
  auto second = reserve_download_path((dir.path() / "report.pdf").string());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->path(), (dir.path() / "report-1.pdf").string());
  // The first claim holds report-1.pdf and the link occupies report-2.pdf, so the second claim
  // gets 3.
  EXPECT_EQ(second->path(), (dir.path() / "report-3.pdf").string());
  EXPECT_TRUE(is_download_path_reserved(first->path()));
  // Claiming writes nothing.
  EXPECT_FALSE(std::filesystem::exists(first->path()));

  // A released name is free again; a moved holder keeps its claim.
  first->release();
  EXPECT_FALSE(first->holds());
  EXPECT_FALSE(is_download_path_reserved((dir.path() / "report-1.pdf").string()));
  DownloadReservation moved = std::move(*second);
  EXPECT_FALSE(second->holds());
  EXPECT_TRUE(is_download_path_reserved(moved.path()));
  auto again = reserve_download_path((dir.path() / "report.pdf").string());
  ASSERT_TRUE(again);
  // The search starts again from the lowest number, so the freed 1 is reused although 3 is still
  // held.
  EXPECT_EQ(again->path(), (dir.path() / "report-1.pdf").string());

  // Assigning over a holder lets its old name go.
  const std::string old = again->path();
  *again = std::move(moved);
  EXPECT_FALSE(is_download_path_reserved(old));
  EXPECT_TRUE(is_download_path_reserved((dir.path() / "report-3.pdf").string()));
  { DownloadReservation dropped = std::move(*again); }
  EXPECT_FALSE(is_download_path_reserved((dir.path() / "report-3.pdf").string()));
}

TEST(DownloadReservation, ConcurrentClaimsOfOneNameAreDistinct) {
  TempDir dir;
  const std::string wanted = (dir.path() / "same.txt").string();
  constexpr int count = 16;
  // Sized in advance so that each thread fills its own slot without a lock. The claims have to
  // outlive the threads: one dropped early would free its name for another thread.
  std::vector<DownloadReservation> held(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] {
      auto claimed = reserve_download_path(wanted);
      if (claimed) held[i] = std::move(*claimed);
    });
  for (auto& thread : threads) thread.join();
  std::set<std::string> names;
  for (const auto& one : held) names.insert(one.path());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(count));
  EXPECT_TRUE(names.contains(wanted));
  // Sixteen claims use the plain name and the numbers 1 to 15, so 15 is the highest expected.
  EXPECT_TRUE(names.contains((dir.path() / "same-15.txt").string()));
}

TEST(DownloadReservation, FailsWhenTheNumbersRunOut) {
  TempDir dir;
  // A number already in the name is counted on from, not extended with another suffix. This one is
  // the largest 32-bit unsigned value, so the claim fails instead of wrapping round to a low
  // number.
  std::ofstream(dir.path() / "x-4294967295.bin") << "taken";
  auto exhausted = reserve_download_path((dir.path() / "x-4294967295.bin").string());
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error(), "no free download filename");
}

}  // namespace
