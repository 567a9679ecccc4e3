/*
 * Checks how a JSON options object becomes the title, body and icon of a notification, through one
 * call that returns either the content or an error text. One table lists inputs that must convert,
 * the other inputs that must be refused, so a new rule is added as a row.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/plugins/notification.h"

namespace {

using nlohmann::json;

TEST(ShellNotificationOptions, MapsTitleBodyAndIcon) {
  struct Case {
    json options;
    std::string title, body, icon;
  };
  const Case cases[] = {
      {{{"title", "Hi"}, {"body", "there"}, {"icon", "https://x.y/i.png"}}, "Hi", "there", "https://x.y/i.png"},
      {{{"title", "Only a title"}}, "Only a title", "", ""},
      {{{"title", ""}, {"body", nullptr}, {"icon", nullptr}}, "", "", ""},
      // Keys the desktop does not show are left out, not refused.
      {{{"title", "T"}, {"tag", "t1"}, {"silent", true}, {"data", {{"k", 1}}}, {"id", 7}}, "T", "", ""},
  };
  for (const auto& c : cases) {
    auto content = shell::notification_content_from_options(c.options);
    // Must stop the test here, because the lines below dereference the result, which holds no
    // content after an error.
    ASSERT_TRUE(content) << c.options.dump() << ": " << content.error();
    EXPECT_EQ(content->title, c.title);
    EXPECT_EQ(content->body, c.body);
    EXPECT_EQ(content->icon, c.icon);
  }
}

TEST(ShellNotificationOptions, RefusesWhatCannotBeShown) {
  struct Case {
    json options;
    // Text the error has to contain, so a numeric body must be reported with the quoted word
    // "body" and not with some other complaint.
    std::string names;
  };
  const Case cases[] = {
      {json::array({"Hi"}), "object"},
      {json("Hi"), "object"},
      {{{"body", "no title"}}, "\"title\""},
      {{{"title", nullptr}}, "\"title\""},
      {{{"title", 5}}, "\"title\""},
      {{{"title", "T"}, {"body", 5}}, "\"body\""},
      {{{"title", "T"}, {"icon", {{"src", "a.png"}}}}, "\"icon\""},
  };
  for (const auto& c : cases) {
    auto content = shell::notification_content_from_options(c.options);
    ASSERT_FALSE(content) << c.options.dump();
    EXPECT_NE(content.error().find(c.names), std::string::npos) << content.error();
  }
}

}  // namespace
