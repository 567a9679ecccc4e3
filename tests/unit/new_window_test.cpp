/*
 * Tables the rule by which a page's request for a window is accepted: it asks for a new window, or
 * it gives a size, or its address is about:blank.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/new_window.h"

namespace orbitdesk {
namespace {

TEST(NewWindowRequest, AcceptanceRule) {
  struct Case {
    bool new_window;
    std::string url;
    bool with_size;
    bool accepted;
  };
  // The about:blank match ignores case and allows a query or fragment, but the path must be
  // exactly "blank": "about:blank/" fails.
  const std::vector<Case> cases = {
      {true, "https://other.example/", false, true},
      {true, "https://example.com/page", false, true},
      {false, "https://example.com/page", false, false},
      {false, "https://example.com/page", true, true},
      {false, "about:blank", false, true},
      {false, "about:blank?x=1", false, true},
      {false, "about:blank#top", false, true},
      {false, "ABOUT:blank", false, true},
      {false, "about:blank/", false, false},
      {false, "about:srcdoc", false, false},
      {false, "https://example.com/about:blank", false, false},
      {false, "", false, false},
  };
  for (const auto& c : cases) {
    shell::NewWindowFeatures features;
    // Left unset otherwise, so that a missing size differs from any given one.
    if (c.with_size) features.size = shell::LogicalSize{400, 300};
    EXPECT_EQ(accepts_new_window_request(c.new_window, c.url, features), c.accepted)
        << c.url << " new_window=" << c.new_window << " size=" << c.with_size;
  }
}

}  // namespace
}  // namespace orbitdesk
