#pragma once
// The words of the camera and microphone question.
#include <string>

#include "util/ui_language.h"

namespace orbitdesk {

struct MediaPromptTexts {
  std::string question;
  std::string deny_label;
  std::string allow_label;
};

// English for English; every Chinese locale, Traditional included, gets the
// Simplified texts. The host goes in as given (empty for a page without one).
MediaPromptTexts media_prompt_texts(UiLanguage language, const std::string& host, bool audio, bool video);

}  // namespace orbitdesk
