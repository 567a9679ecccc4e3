#pragma once
// A table of texts a reader must refuse, each with the error it must give.
#include <span>

#include <gtest/gtest.h>

struct RefusedText {
  const char* text;
  const char* error;
};

template <class Read>
void expect_refused(Read read, std::span<const RefusedText> table) {
  for (const auto& [text, error] : table) {
    auto result = read(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), error) << text;
  }
}
