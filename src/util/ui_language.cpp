/*
 * Picks one of three languages from a locale name by cutting it into pieces: the first piece must
 * be "zh", and the later ones decide between the two Chinese scripts. The variables come through a
 * lookup function, which the process-wide variant fills with getenv.
 */
#include "util/ui_language.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include <glib.h>

namespace orbitdesk {

namespace {

std::optional<std::string> deciding_locale_value(const LocaleVariableLookup& getenv) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = getenv(name);
    if (!value || value->empty()) continue;
    if (!g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr)) continue;
    return value;
  }
  return std::nullopt;
}

}  // namespace

UiLanguage detect_chinese_locale_from(const LocaleVariableLookup& getenv) {
  const auto value = deciding_locale_value(getenv);
  if (!value) return UiLanguage::English;

  std::unique_ptr<gchar, decltype(&g_free)> lowered(
      g_utf8_strdown(value->data(), static_cast<gssize>(value->size())), &g_free);
  std::string_view rest(lowered.get());

  constexpr std::string_view separators = "-_.@";
  auto cut = rest.find_first_of(separators);
  // The whole first piece is compared, so "zho" is English while a bare "zh" passes and skips the
  // loop.
  if (rest.substr(0, cut) != "zh") return UiLanguage::English;
  // "zh_TW.UTF-8" is lowered to "zh_tw.utf-8" and stops at "tw"; "zh_CN.UTF-8" runs through "cn",
  // "utf" and "8" and falls out as Simplified.
  while (cut != std::string_view::npos) {
    rest.remove_prefix(cut + 1);
    cut = rest.find_first_of(separators);
    const std::string_view piece = rest.substr(0, cut);
    if (piece == "hant" || piece == "tw" || piece == "hk" || piece == "mo") {
      return UiLanguage::TraditionalChinese;
    }
  }
  return UiLanguage::SimplifiedChinese;
}

UiLanguage detect_chinese_locale() {
  return detect_chinese_locale_from([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace orbitdesk
