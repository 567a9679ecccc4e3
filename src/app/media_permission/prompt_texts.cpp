/*
 * Builds the question and button labels of the capture prompt, choosing the device words first and
 * then the sentence around them.
 */
#include "app/media_permission/prompt_texts.h"

#include <fmt/format.h>

namespace orbitdesk {

MediaPromptTexts media_prompt_texts(UiLanguage language, const std::string& host, bool audio, bool video) {
  const bool english = language == UiLanguage::English;
  const char* device = nullptr;
  // Both devices are tested first, otherwise a request for both would name the camera only.
  if (video && audio)
    device = english ? "camera and microphone" : "摄像头和麦克风";
  else if (video)
    device = english ? "camera" : "摄像头";
  else
    device = english ? "microphone" : "麦克风";
  if (english) return {fmt::format("{} wants to use your {}", host, device), "Don't Allow", "Allow"};
  return {fmt::format("{} 想使用{}", host, device), "不允许", "允许"};
}

}  // namespace orbitdesk
