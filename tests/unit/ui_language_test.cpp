/*
 * Checks how LC_ALL, LC_MESSAGES and LANG, tried in that order, choose between English and the two
 * forms of Chinese. The table of cases passes maps through detect() and so leaves the process
 * environment alone; the last test changes the real variables and puts them back.
 */
#include <gtest/gtest.h>

#include "util/ui_language.h"

#include <cstdlib>
#include <map>

namespace orbitdesk {
namespace {

struct LocaleCase {
  std::map<std::string, std::string> vars;
  UiLanguage expected;
};

// Takes the place of getenv(): a name missing from the map is reported as unset (nullopt), which
// stays distinct from a variable set to empty text.
UiLanguage detect(const std::map<std::string, std::string>& vars) {
  return detect_chinese_locale_from([&](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

std::string describe(const std::map<std::string, std::string>& vars) {
  std::string out;
  for (const auto& [name, value] : vars) out += name + "=\"" + value + "\" ";
  return out;
}

// A value counts as Chinese only if its first part is exactly zh, in either case; a later part tw,
// hk, mo or hant then makes it Traditional. Parts are compared whole: zh_CN@tw is Traditional, but
// zh_TWN stays Simplified, and tw_zh is English.
TEST(UiLanguage, TableOfLocales) {
  using enum UiLanguage;
  const std::vector<LocaleCase> cases = {
      {{{"LANG", "zh_CN.UTF-8"}}, SimplifiedChinese},
      {{{"LANG", "zh_SG"}}, SimplifiedChinese},
      {{{"LANG", "zh"}}, SimplifiedChinese},
      {{{"LANG", "zh_TW.UTF-8"}}, TraditionalChinese},
      {{{"LANG", "zh_HK"}}, TraditionalChinese},
      {{{"LANG", "zh-Hant-SG"}}, TraditionalChinese},
      {{{"LANG", "ZH_MO"}}, TraditionalChinese},
      {{{"LANG", "zh.hant"}}, TraditionalChinese},
      {{{"LANG", "zh__tw"}}, TraditionalChinese},
      {{{"LANG", "zh_CN@tw"}}, TraditionalChinese},
      {{{"LANG", "zh_TWN"}}, SimplifiedChinese},
      {{{"LANG", "tw_zh"}}, English},
      {{{"LANG", "zho_TW"}}, English},
      {{{"LANG", "C"}}, English},
      {{{"LANG", "POSIX"}}, English},
      {{}, English},
      // The first usable variable decides alone.
      {{{"LC_ALL", "en_US.UTF-8"}, {"LANG", "zh_TW.UTF-8"}}, English},
      {{{"LC_MESSAGES", "zh_HK"}, {"LANG", "en_US"}}, TraditionalChinese},
      {{{"LC_ALL", "C"}, {"LC_MESSAGES", "zh_CN"}}, English},
      // Empty and non-UTF-8 values are passed over; a blank one is used.
      {{{"LC_ALL", ""}, {"LANG", "zh_CN"}}, SimplifiedChinese},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "zh_TW"}, {"LANG", "en_US"}}, TraditionalChinese},
      {{{"LC_ALL", "zh_TW.\xff"}, {"LANG", "zh_CN"}}, SimplifiedChinese},
      {{{"LC_ALL", " "}, {"LANG", "zh_CN"}}, English},
      // LANGUAGE is not a locale variable here.
      {{{"LANGUAGE", "zh_TW"}}, English},
  };
  for (const auto& c : cases) EXPECT_EQ(detect(c.vars), c.expected) << describe(c.vars);
}

TEST(UiLanguage, ReadsTheProcessEnvironmentOnEveryCall) {
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The text is copied because the pointer from getenv() may not survive the unsetenv() that
    // follows.
    saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    unsetenv(name);
  }
  setenv("LANG", "zh_TW.UTF-8", 1);
  const UiLanguage first = detect_chinese_locale();
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  const UiLanguage second = detect_chinese_locale();
  // Restores before the checks, so a failed one leaves the environment as it was found. A variable
  // that was unset is removed again, not set to empty.
  for (const auto& [name, value] : saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  EXPECT_EQ(first, UiLanguage::TraditionalChinese);
  EXPECT_EQ(second, UiLanguage::SimplifiedChinese);
}

}  // namespace
}  // namespace orbitdesk
