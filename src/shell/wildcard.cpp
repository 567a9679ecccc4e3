#include "shell/wildcard.h"

namespace shell {

bool WildcardPattern::matches(std::string_view text) const {
  if (pieces.size() == 1) return text == pieces.front();
  const std::string& first = pieces.front();
  const std::string& last = pieces.back();
  if (!text.starts_with(first)) return false;
  text.remove_prefix(first.size());
  if (!text.ends_with(last)) return false;
  text.remove_suffix(last.size());
  // With only '*' as the special part, taking each middle piece at its first
  // place leaves the most room for the rest, so no backtracking is needed.
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    auto at = text.find(pieces[i]);
    if (at == std::string_view::npos) return false;
    text.remove_prefix(at + pieces[i].size());
  }
  return true;
}

WildcardPattern wildcard_pattern(std::string_view text) {
  WildcardPattern pattern;
  for (char c : text) {
    if (c == '*')
      pattern.pieces.emplace_back();
    else
      pattern.pieces.back() += c;
  }
  return pattern;
}

}  // namespace shell
