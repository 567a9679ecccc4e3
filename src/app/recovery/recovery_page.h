#pragma once
// The small page shown in place of a site that cannot be reached or whose
// content process died: a title, a hint, the host and a button that tries
// again (a reload of the address the page stands in for).
#include <string>
#include <string_view>

namespace orbitdesk {

struct RecoveryTexts {
  const char* title;
  const char* message;
  const char* button;
};

// English, or the Simplified Chinese texts for any Chinese locale.
RecoveryTexts recovery_texts(bool chinese);

// The text with "&", "<" and ">" as entities, so that it shows literally in
// element content (an "&" that already begins an entity is escaped too).
std::string escape_html_text(std::string_view text);

std::string recovery_page_html(std::string_view host, bool chinese);

}  // namespace orbitdesk
