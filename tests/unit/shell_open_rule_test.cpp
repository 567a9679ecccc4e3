/*
 * Pins down which addresses may be handed to a desktop program and which programs may receive
 * them. Addresses and program names are first checked separately, each against a table. The last
 * test goes through the calls that would really start something, and uses only input that has to
 * be refused, so running it opens nothing.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "shell/plugins/open_rule.h"
#include "shell/plugins/shell_open.h"

namespace {

struct AddressCase {
  // A std::string, not a C string: the row built with length 11 keeps its zero byte and the y
  // after it, which a char pointer would cut off.
  std::string address;
  bool admitted;
};

TEST(ShellOpenRule, AdmitsParsedWebMailAndPhoneAddressesOnly) {
  // The \x rows spell raw UTF-8 bytes, so \xC2\x85 is one character. \xff can never occur in UTF-8
  // at all.
  const AddressCase cases[] = {
      {"https://x.y/", true},
      {"http://example.org", true},
      {"http://a", true},
      {"HTTPS://x.y/", true},  // schemes are case-insensitive
      {"http://[::1]/", true},
      {"https://[2001:db8::1]:8443/a?b#c", true},
      {"http://127.0.0.1:8080/x", true},
      {"https://user@x.y/", true},
      {"https://bücher.example/", true},
      {"https://x.y/%0Anext", true},  // escaped, so not a line break
      {"mailto:a@b", true},
      {"mailto:?subject=hi", true},
      {"tel:123", true},
      {"tel:+123456", true},
      {"tel:+1-555-0100;ext=2", true},
      // Something after a good start.
      {"http://aa\nfile:///etc/passwd", false},
      {"http://x --new-instance", false},
      {"https://x.y/\tz", false},
      {"https://x.y/\r", false},
      {"mailto:a@b\x7F", false},
      {"tel:+1\xC2\x85", false},            // NEL, a C1 control
      {"https://x.y/\xC2\xA0", false},      // no-break space
      {"https://x.y/\xE2\x80\xA8x", false},  // line separator
      {"https://x.y/\xE3\x80\x80", false},  // ideographic space
      {std::string("https://x\0y", 11), false},
      {" https://x.y/", false},
      {"https://x.y/ ", false},
      // No host, or not an address at all.
      {"https://", false},
      {"http:///x", false},
      {"https:x.y", false},
      {"http:\\\\x.y\\", false},
      {"http://[::1/", false},
      {"http://x:99999/", false},
      {"http://a b/", false},
      {"mailto:", false},
      {"tel:", false},
      {"tel+1", false},
      // Other schemes.
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,x", false},
      {"ftp://x.y/", false},
      {"httpx://x.y/", false},
      {"", false},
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
  // Names are compared whole and with case: Firefox fails, and so does firefox followed by an
  // argument.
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

  // No program is named, so the refusal can come only from the address.
  auto bad_address = shell::open_address("javascript:alert(1)", std::nullopt);
  ASSERT_FALSE(bad_address);
  EXPECT_NE(bad_address.error().find("Refused to open"), std::string::npos);

  // The address is one the table above admits, so here the error has to come from the program.
  auto bad_program = shell::open_address("https://x.y/", std::string("sh"));
  ASSERT_FALSE(bad_program);
  EXPECT_NE(bad_program.error().find("not one of the allowed programs"), std::string::npos);

  // xdg-open is on the allow list, so the address causes this refusal, even on a machine where
  // xdg-open is not installed. The message must quote the address in full.
  auto bad_both = shell::open_address("file:///etc/passwd", std::string("xdg-open"));
  ASSERT_FALSE(bad_both);
  EXPECT_NE(bad_both.error().find("Refused to open \"file:///etc/passwd\""), std::string::npos);
}

}  // namespace
