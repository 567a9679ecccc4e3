#pragma once
// The argument records of the page commands, and their reading from the
// JSON value a page passed. A record comes as an object keyed by field name
// or as an array with the fields in declared order.
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orbitdesk {

// What a page passes to "download_file".
struct DownloadFileParams {
  std::string url;
  std::string filename;
  std::optional<std::string> language;
  std::optional<std::string> user_agent;
  std::optional<std::string> page_url;
};

// What a page passes to "send_notification".
struct NotificationParams {
  std::string id;
  std::string title;
  std::string body;
  std::string icon;
  bool silent = false;
};

// The record, or the reader's message ("missing field `filename`",
// "invalid length 4, expected struct DownloadFileParams with 5 elements", ...).
std::expected<DownloadFileParams, std::string> read_download_file_params(const nlohmann::json& value);
std::expected<NotificationParams, std::string> read_notification_params(const nlohmann::json& value);

}  // namespace orbitdesk
