/*
 * Works on the characters of a path alone, so symbolic links and missing files play no part.
 * Taking a path apart starts by trimming trailing separators, and the extension is cut from the
 * basename. Joining and resolving only assemble a text, then leave dots and repeated separators to
 * path_normalize.
 */
#include "shell/plugins/path_text.h"

namespace shell {

namespace {

// Stops at one character, so "///" becomes "/" and the root is not lost.
std::string_view trim_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string path_basename(std::string_view path, std::string_view ext) {
  path = trim_trailing_separators(path);
  if (path == "/") return "";
  const auto slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The strict size test keeps a name that is nothing but the extension: ".txt" without ".txt"
  // stays ".txt", while "a.txt" gives "a".
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.remove_suffix(ext.size());
  return std::string(base);
}

std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = trim_trailing_separators(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Trims again for repeated separators inside the path: "/a//b" leaves "/a/", then "/a". An empty
  // head means the only separator was the leading one.
  std::string_view head = trim_trailing_separators(path.substr(0, slash));
  if (head.empty()) return "/";
  return std::string(head);
}

std::string path_extname(std::string_view path) {
  const std::string base = path_basename(path);
  // Otherwise the dot at index 1 would pass for the start of an extension.
  if (base == "..") return "";
  const auto dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

bool path_is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string path_normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path_is_absolute(path);
  const bool trailing = path.back() == '/';
  // Views into `path`. Any ".." in here stands at the front, and only for a relative path.
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A ".." takes back a name but not another "..": "a/../../b" gives "../b", and "/../a" gives
      // "/a".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(element);
      }
      continue;
    }
    kept.push_back(element);
  }
  if (kept.empty()) return absolute ? "/" : (trailing ? "./" : ".");
  std::string result;
  for (const auto element : kept) {
    if (absolute || !result.empty()) result.push_back('/');
    result.append(element);
  }
  if (trailing) result.push_back('/');
  return result;
}

std::string path_join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return path_normalize(joined);
}

std::string path_resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved;
  // {"/a", "/b", "c"} gives "c", then "/b/c", and stops before "/a".
  for (auto it = parts.rbegin(); it != parts.rend() && !path_is_absolute(resolved); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
  }
  if (!path_is_absolute(resolved)) resolved = resolved.empty() ? std::string(cwd) : std::string(cwd) + "/" + resolved;
  std::string normal = path_normalize(resolved);
  // The size test keeps the root "/" from becoming empty.
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace shell
