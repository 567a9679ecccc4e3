#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "shell/accelerator.h"

namespace {

using shell::parse_accelerator;
using shell::Shortcut;

constexpr std::uint32_t ALT = 1, CTRL = 2, SUPER = 4, SHIFT = 8;

TEST(Accelerator, ParsesModifiersAndKeys) {
  struct Case {
    const char* text;
    Shortcut expected;
  };
  const Case cases[] = {
      {"Ctrl+Shift+K", {CTRL | SHIFT, XK_k}},
      {"ctrl + shift + k", {CTRL | SHIFT, XK_k}},
      {"CONTROL+SHIFT+K", {CTRL | SHIFT, XK_k}},
      {"CommandOrControl+K", {CTRL, XK_k}},
      {"CmdOrCtrl+KeyK", {CTRL, XK_k}},
      {"Option+Alt+Super+Cmd+Command+Z", {ALT | SUPER, XK_z}},
      {"K", {0, XK_k}},
      {"keyk", {0, XK_k}},
      {"Alt+7", {ALT, XK_7}},
      {"Alt+Digit0", {ALT, XK_0}},
      {"F1", {0, XK_F1}},
      {"Shift+F24", {SHIFT, XK_F24}},
      {"Ctrl+`", {CTRL, XK_grave}},
      {"Ctrl+Backquote", {CTRL, XK_grave}},
      {"Ctrl+-", {CTRL, XK_minus}},
      {"Ctrl+Minus", {CTRL, XK_minus}},
      {"Super+Space", {SUPER, XK_space}},
      {"Alt+Enter", {ALT, XK_Return}},
      {"Alt+Tab", {ALT, XK_Tab}},
      {"Esc", {0, XK_Escape}},
      {"Ctrl+Escape", {CTRL, XK_Escape}},
      {"Ctrl+ArrowUp", {CTRL, XK_Up}},
      {"Ctrl+PageDown", {CTRL, XK_Page_Down}},
      {"Ctrl+Numpad0", {CTRL, XK_KP_0}},
      {"Ctrl+Num9", {CTRL, XK_KP_9}},
      {"MediaPlayPause", {0, XF86XK_AudioPlay}},
      {"AudioVolumeUp", {0, XF86XK_AudioRaiseVolume}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->modifiers, c.expected.modifiers) << c.text;
    EXPECT_EQ(parsed->key, c.expected.key) << c.text;
  }
}

TEST(Accelerator, RejectsMalformedTexts) {
  for (const char* text : {
           "Ctrl++K",        // an empty part
           "Ctrl+K+Shift",   // a part after the key
           "Ctrl+K+J",       // two keys
           "Ctrl+Shift",     // no key
           "Ctrl",           // a text without "+" is a key, and no known one
           "",               // nothing at all
           " K",             // a key alone is not trimmed
           "Ctrl+",          // trailing empty part
           "Ctrl+F25",       // beyond the function keys
           "Ctrl+F0",
           "Ctrl+Key",       // the prefix without a letter
           "Ctrl+Digit10",
           "Ctrl+Hyper",     // an unknown name
       }) {
    auto parsed = parse_accelerator(text);
    EXPECT_FALSE(parsed) << "'" << text << "' parsed";
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
}

}  // namespace
