#pragma once
// The whole content of a file, byte for byte: the shipped documents a test
// reads, or what the code under test wrote. A file that cannot be opened
// fails the test that asked for it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
