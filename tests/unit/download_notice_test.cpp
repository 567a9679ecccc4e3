/*
 * Checks the wording of the download notices, the choice between English and Chinese, and the
 * scripts that show them in a window. A message is picked by its number and an optional language
 * hint, and the locale variables count only when no hint is given. The toast tests pass a hint or
 * a ready text, so they need no prepared environment. Their results are read from the window's
 * scripts, the managed DownloadState and standard error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download_test_support.h"
#include "util/download_notice.h"
#include "util/download_state.h"

namespace {

using download_test::FakeApp;
using download_test::ScopedEnv;
using orbitdesk::download_message;

// Unset before the locale cases, so that the language of the machine running the tests cannot sway
// them. The order here is not the order of lookup.
constexpr const char* locale_variables[] = {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"};

TEST(DownloadMessage, PageLanguageDecides) {
  ScopedEnv env;
  for (const char* name : locale_variables) env.set(name, std::nullopt);
  env.set("LANG", "zh_CN.UTF-8");  // a hint, even an empty one, wins over the locale
  struct Case {
    std::string hint;
    bool chinese;
  };
  // Besides zh, the regions TW and HK select Chinese whatever the language before them, as in
  // fr-HK. Case matters: ZH-cn stays English, and so does de-cn, since a CN region alone is not
  // enough.
  const std::vector<Case> cases = {
      {"zh-CN", true}, {"zh", true},     {"en-TW", true}, {"fr-HK", true},       {"en_HK.UTF-8", true},
      {"en-US", false}, {"ZH", false},   {"ZH-cn", false}, {"", false},          {"de-cn", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_message(3, c.hint), c.chinese ? "下载失败~" : "Download failed~") << c.hint;
  }
}

TEST(DownloadMessage, LocaleEnvironmentInItsOwnOrder) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> set;
    bool chinese;
  };
  // The first variable that is set and readable decides alone. With LANG=C the Chinese LC_ALL is
  // never reached, while a LANG that is not UTF-8 passes the choice on to LC_MESSAGES.
  const std::vector<Case> cases = {
      {{}, false},
      {{{"LC_ALL", "zh_TW.UTF-8"}}, true},
      {{{"LANG", "C"}, {"LC_ALL", "zh_CN.UTF-8"}}, false},  // LANG is read first
      {{{"LANG", ""}, {"LANGUAGE", "zh"}}, false},          // empty counts as set
      {{{"LANG", "ja_JP.\xff"}, {"LC_MESSAGES", "zh_HK"}}, true},  // not UTF-8: skipped
      {{{"LANGUAGE", "en_HK"}}, true},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    for (const char* name : locale_variables) env.set(name, std::nullopt);
    // Collects the settings of the case, so that a failure names the environment it ran in.
    std::string shown;
    for (const auto& [name, value] : c.set) {
      env.set(name, std::string(value));
      shown += std::string(name) + "=" + value + " ";
    }
    EXPECT_EQ(download_message(0, std::nullopt), c.chinese ? "开始下载中~" : "Start downloading~") << shown;
  }
}

TEST(DownloadMessage, AllFiveNotices) {
  // The position in this table is the message number: 0 announces the start and 3 a failure.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Start downloading~", "开始下载中~"},
      {"Download successful, saved to download directory~", "下载成功，已保存到下载目录~"},
      {"Download successful, click to show in folder~", "下载成功，点击在文件夹中显示~"},
      {"Download failed~", "下载失败~"},
      {"Cannot save to the download directory~", "无法保存到下载目录~"},
  };
  for (std::uint8_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(download_message(i, "en"), expected[i].first);
    EXPECT_EQ(download_message(i, "zh"), expected[i].second);
  }
}

TEST(DownloadToasts, AnnounceRecordsThePathAndOffersToShowIt) {
  FakeApp app;
  auto state = std::make_shared<orbitdesk::DownloadState>();
  app.manage(state);
  auto window = app.open_window("lumo");

  orbitdesk::show_toast(*window, "Start downloading~");
  orbitdesk::announce_finished_download(*window, std::filesystem::path("/d/first.pdf"), "en");
  orbitdesk::announce_finished_download(*window, std::filesystem::path("/d/second.pdf"), "zh-CN");
  orbitdesk::announce_finished_download(*window, std::nullopt, "en");  // keeps the stored path

  // A toast without a path has one argument. With a path, "reveal_download" follows as the action
  // for a click.
  EXPECT_EQ(window->scripts(), (std::vector<std::string>{
                                   "window.lumoToast(\"Start downloading~\");",
                                   "window.lumoToast(\"Download successful, click to show in folder~\", \"reveal_download\");",
                                   "window.lumoToast(\"下载成功，点击在文件夹中显示~\", \"reveal_download\");",
                                   "window.lumoToast(\"Download successful, saved to download directory~\");",
                               }));
  EXPECT_EQ(state->last_path(), std::filesystem::path("/d/second.pdf"));
}

TEST(DownloadToasts, RefusedEvaluationCostsOnlyAnErrorLine) {
  FakeApp app;
  auto state = std::make_shared<orbitdesk::DownloadState>();
  app.manage(state);
  auto window = app.open_window("lumo");
  // The fake window now returns an error from eval and records nothing.
  window->refuse_eval = true;

  testing::internal::CaptureStderr();
  orbitdesk::announce_finished_download(*window, std::filesystem::path("/d/file.txt"), "en");
  orbitdesk::show_toast(*window, "Download failed~");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Lumo] Failed to show toast: the window is closing\n"
            "[Lumo] Failed to show toast: the window is closing\n");
  // The path is stored although its toast was refused, so showing the file does not depend on the
  // notice.
  EXPECT_EQ(state->last_path(), std::filesystem::path("/d/file.txt"));

  FakeApp without_state;  // no DownloadState registered: storing is skipped
  auto other = without_state.open_window("lumo");
  orbitdesk::announce_finished_download(*other, std::filesystem::path("/d/x"), "en");
  // Without a DownloadState the toast still reaches the window.
  EXPECT_EQ(other->scripts().size(), 1u);
}

}  // namespace
