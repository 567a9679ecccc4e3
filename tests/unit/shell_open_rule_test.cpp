#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "shell/plugins/open_rule.h"
#include "shell/plugins/shell_open.h"

namespace {

struct AddressCase {
  std::string address;
  bool admitted;
};

TEST(ShellOpenRule, AdmitsWebMailAndPhoneAddressesOnly) {
  const AddressCase cases[] = {
      {"https://x.y/", true},
      {"http://example.org", true},
      {"mailto:a@b", true},
      {"tel:123", true},
      {"https://bücher.example/", true},  // a word character need not be ASCII
      {"https://x.y/\nnext line", true},  // anchored at the start only
      // Scheme and one word character, but nothing after it.
      {"http://a", false},
      {"https://", false},
      {"mailto:", false},
      {"tel:+49123", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"HTTPS://x.y/", false},
      {" https://x.y/", false},
      {"https:///x", false},
      {"", false},
      {std::string("https://x\0y", 11), false},
      {"https://x\xff.y/", false},
  };
  for (const auto& c : cases) {
    auto checked = shell::check_open_address(c.address);
    EXPECT_EQ(checked.has_value(), c.admitted) << '"' << c.address << '"';
    if (!checked) {
      EXPECT_NE(checked.error().find("Refused to open"), std::string::npos);
    }
  }
}

TEST(ShellOpenRule, OnlyBareNamesOnTheAllowListMayOpen) {
  const std::pair<const char*, bool> cases[] = {
      {"xdg-open", true},
      {"firefox", true},
      {"chromium", true},
      {"/usr/bin/xdg-open", false},
      {"./xdg-open", false},
      {"sh", false},
      {"open", false},
      {"Firefox", false},
      {"xdg-open; rm -rf ~", false},
      {"xdg-open $(id)", false},
      {"firefox --new-window", false},
      {"", false},
  };
  for (const auto& [program, allowed] : cases) EXPECT_EQ(shell::is_allowed_opener(program), allowed) << program;
}

TEST(ShellOpenRule, RefusesBeforeStartingAnything) {
  // "sh" is installed everywhere: it must be refused for not being on the
  // list, not found and run.
  auto program = shell::find_allowed_opener("sh");
  ASSERT_FALSE(program);
  EXPECT_NE(program.error().find("not one of the allowed programs"), std::string::npos) << program.error();

  auto bad_address = shell::open_address("javascript:alert(1)", std::nullopt);
  ASSERT_FALSE(bad_address);
  EXPECT_NE(bad_address.error().find("Refused to open"), std::string::npos);

  auto bad_program = shell::open_address("https://x.y/", std::string("sh"));
  ASSERT_FALSE(bad_program);
  EXPECT_NE(bad_program.error().find("not one of the allowed programs"), std::string::npos);

  auto bad_both = shell::open_address("file:///etc/passwd", std::string("xdg-open"));
  ASSERT_FALSE(bad_both);
  EXPECT_NE(bad_both.error().find("Refused to open \"file:///etc/passwd\""), std::string::npos);
}

}  // namespace
