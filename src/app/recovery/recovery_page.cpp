/*
 * Builds the recovery page as one HTML string with its style sheet inline, so that showing it
 * needs no further request. recovery_page_html() picks the texts, escapes the host and fills the
 * template.
 */
#include "app/recovery/recovery_page.h"

#include <fmt/format.h>

namespace orbitdesk {
namespace {

// Enters the page as a format argument, so its braces stay single; inside the format string they
// would have to be doubled.
constexpr const char* style_sheet =
    "\n"
    "html,body{height:100%;margin:0}\n"
    "body{display:flex;align-items:center;justify-content:center;"
    "font:14px/1.5 system-ui,-apple-system,\"Segoe UI\",\"Noto Sans CJK SC\",sans-serif;"
    "background:#fff;color:#1d1d1f}\n"
    "main{text-align:center;padding:24px;max-width:420px}\n"
    "h1{font-size:20px;font-weight:600;margin:0 0 6px}\n"
    "p{margin:0;color:#6e6e73}\n"
    ".host{margin-top:2px;word-break:break-all}\n"
    "button{margin-top:20px;font:inherit;padding:7px 18px;border-radius:8px;border:0;background:#1d1d1f;"
    "color:#fff;cursor:pointer}\n"
    "@media (prefers-color-scheme:dark){body{background:#1c1c1e;color:#f5f5f7}p{color:#98989d}"
    "button{background:#f5f5f7;color:#1c1c1e}}\n";

}  // namespace

RecoveryTexts recovery_texts(bool chinese) {
  if (chinese) return {"无法打开此页面", "检查网络后再试一次", "重试"};
  return {"Can't open this page", "Check your network, then try again.", "Try Again"};
}

std::string escape_html_text(std::string_view text) {
  std::string escaped;
  // A lower bound, since escaping only lengthens the text.
  escaped.reserve(text.size());
  for (char c : text) {
    // Works byte by byte, which suits UTF-8 because no byte of a multi-byte character equals one
    // of these three. Quotes pass unchanged, so the result is meant for element content, not for
    // attribute values.
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string recovery_page_html(std::string_view host, bool chinese) {
  RecoveryTexts texts = recovery_texts(chinese);
  // Only the host comes from outside this code, so it alone is escaped; the other arguments are
  // constants.
  return fmt::format(
      "<!doctype html><html><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>{0}</title><style>{1}</style></head><body><main><h1>{0}</h1><p>{2}</p>"
      "<p class=\"host\">{3}</p><button onclick=\"location.reload()\">{4}</button></main></body></html>",
      texts.title, style_sheet, texts.message, escape_html_text(host), texts.button);
}

}  // namespace orbitdesk
