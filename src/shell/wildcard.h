#pragma once
// Patterns whose only special part is the wildcard: '*' stands for any run of
// characters, the empty run included. Window label patterns and the
// components of URL patterns are matched this way.
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct WildcardPattern {
  // The literal texts around the wildcards, in order: "a*b" is {"a", "b"},
  // "*" is {"", ""}, a text without a wildcard is itself alone.
  std::vector<std::string> pieces{std::string()};

  bool matches(std::string_view text) const;
  bool is_literal() const { return pieces.size() == 1; }
};

// Every '*' of `text` is a wildcard.
WildcardPattern wildcard_pattern(std::string_view text);

}  // namespace shell
