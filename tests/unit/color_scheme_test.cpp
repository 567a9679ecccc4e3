/*
 * Checks two steps that lead from a desktop portal value to a theme: taking a number out of a
 * GVariant, then mapping that number to an action. The steps share nothing but an optional 32-bit
 * number, so separate tables cover them, and "no number" is a valid input to the second.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include "lib/color_scheme.h"

namespace {

using orbitdesk::PortalThemeAction;
using orbitdesk::portal_theme_action;
using orbitdesk::read_portal_color_scheme;

TEST(ColorScheme, ReadsTheNumberDirectlyOrOneVariantDeep) {
  struct Case {
    const char* text;  // GVariant text form
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"uint32 1", 1},           // ReadOne
      {"<uint32 2>", 2},         // Read: a variant around the number
      {"uint32 7", 7},           // any number is read; the mapping ignores it
      {"<<uint32 1>>", std::nullopt},  // two levels deep
      {"int32 1", std::nullopt},
      {"byte 1", std::nullopt},
      {"'dark'", std::nullopt},
      {"<'dark'>", std::nullopt},
  };
  for (const auto& c : cases) {
    GVariant* value = g_variant_parse(nullptr, c.text, nullptr, nullptr, nullptr);
    // A null value reads as std::nullopt too, so without this stop a misspelt text would pass in
    // the rows that expect no number.
    ASSERT_NE(value, nullptr) << c.text;
    EXPECT_EQ(read_portal_color_scheme(value), c.expected) << c.text;
    g_variant_unref(value);
  }
  EXPECT_EQ(read_portal_color_scheme(nullptr), std::nullopt);
}

TEST(ColorScheme, MapsPortalValuesToTheApplicationTheme) {
  struct Case {
    std::optional<std::uint32_t> value;
    PortalThemeAction first_read;
    PortalThemeAction change;
  };
  const Case cases[] = {
      {1, PortalThemeAction::Dark, PortalThemeAction::Dark},
      {2, PortalThemeAction::Light, PortalThemeAction::Light},
      // No preference: keep the built appearance at start, follow the system later.
      {0, PortalThemeAction::Keep, PortalThemeAction::FollowSystem},
      {3, PortalThemeAction::Keep, PortalThemeAction::Keep},
      {std::nullopt, PortalThemeAction::Keep, PortalThemeAction::Keep},
  };
  for (const auto& c : cases) {
    // The flag tells the first read from a later change: 0 gives Keep with true and FollowSystem
    // with false. The 99 just labels the row without a value in a failure message.
    EXPECT_EQ(portal_theme_action(c.value, true), c.first_read) << c.value.value_or(99);
    EXPECT_EQ(portal_theme_action(c.value, false), c.change) << c.value.value_or(99);
  }
}

}  // namespace
