/*
 * Turns a notice number and a language into text, wraps the text in a script call and hands that
 * to the window's page, which draws the toast. A finished download with a path goes into the
 * shared DownloadState first and is announced second, so the path is there before the user can
 * click. Without a path the toast carries no action. A script that cannot be sent is logged on
 * standard error and the caller hears nothing of it.
 */
#include "util/download_notice.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include "util/download_state.h"
#include "shell/app.h"
#include "shell/page_script.h"
#include "shell/window.h"

namespace orbitdesk {

namespace {

constexpr std::array<const char*, 5> english_notices = {
    "Start downloading~",
    "Download successful, saved to download directory~",
    "Download successful, click to show in folder~",
    "Download failed~",
    "Cannot save to the download directory~",
};

// Same order as the English table, because one index picks from either.
constexpr std::array<const char*, 5> chinese_notices = {
    "开始下载中~",
    "下载成功，已保存到下载目录~",
    "下载成功，点击在文件夹中显示~",
    "下载失败~",
    "无法保存到下载目录~",
};

// Through the window property: a site's own top-level binding of the same
// name shadows the bare name, not the property.
std::string toast_call(std::string_view text, std::optional<std::string_view> action = std::nullopt) {
  if (action) return shell::page_call("window.lumoToast", {std::string(text), std::string(*action)}) + ";";
  return shell::page_call("window.lumoToast", {std::string(text)}) + ";";
}

void evaluate_toast(shell::Window& window, std::string script) {
  if (auto sent = window.eval(std::move(script)); !sent)
    std::fprintf(stderr, "[Lumo] Failed to show toast: %s\n", sent.error().c_str());
}

}  // namespace

bool is_chinese_notice_language(std::string_view language) {
  // "zh" counts only at the start, the region codes anywhere: "zh-cn" and "en_HK" are Chinese,
  // "en-hk" is not.
  return language.starts_with("zh") || language.find("CN") != std::string_view::npos ||
         language.find("TW") != std::string_view::npos || language.find("HK") != std::string_view::npos;
}

std::optional<std::string> notice_language_from_environment() {
  // LANG first: this order is the one the notices have always followed.
  for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty is valid UTF-8, so it ends the search and the notice is
    // English.
    if (value && g_utf8_validate(value, -1, nullptr)) return std::string(value);
  }
  return std::nullopt;
}

std::string download_message(std::uint8_t index, const std::optional<std::string>& language) {
  // Both tables have five entries, so this one check also covers the Chinese lookup.
  if (index >= english_notices.size()) std::abort();  // callers pass the named constants only
  const std::optional<std::string> tested = language ? language : notice_language_from_environment();
  const bool chinese = tested && is_chinese_notice_language(*tested);
  return chinese ? chinese_notices[index] : english_notices[index];
}

void show_toast(shell::Window& window, std::string_view text) {
  evaluate_toast(window, toast_call(text));
}

void announce_finished_download(shell::Window& window, const std::optional<std::filesystem::path>& path,
                                const std::optional<std::string>& language) {
  if (!path) {
    show_toast(window, download_message(download_notice_saved, language));
    return;
  }
  if (auto state = window.app().state<DownloadState>()) state->record(*path);
  evaluate_toast(window, toast_call(download_message(download_notice_saved_reveal, language), "reveal_download"));
}

}  // namespace orbitdesk
