/*
 * Feeds JSON texts to the readers of the download and notification records and compares the fields
 * they read or the message they refuse with. A record may come as an object with named keys or as
 * an array with its fields in declared order, and the tables cover both forms. Accepted cases look
 * into the record itself, while refusals go through message_of, which reduces either outcome to a
 * string.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/invoke/params.h"

namespace {

using nlohmann::json;
using orbitdesk::DownloadFileParams;
using orbitdesk::NotificationParams;

// The reader's message for `text`, or "" when the record was read.
template <typename Reader>
std::string message_of(Reader read, const char* text) {
  // json::parse throws on malformed text, so each case has to be valid JSON; what is tested is the
  // shape of the record, not its syntax.
  auto record = read(json::parse(text));
  return record ? std::string() : record.error();
}

TEST(DownloadFileParamsReading, AcceptsBothForms) {
  struct Case {
    const char* text;
    DownloadFileParams expected;
  };
  // In the array form position decides: ["u","f","zh-CN","UA","p"] fills url, filename, language,
  // user_agent and page_url in turn. An object may leave out the optional texts, but an array must
  // hold a null in their place.
  const Case cases[] = {
      {R"({"url":"https://a.b/f.zip","filename":"f.zip","language":"de","user_agent":"UA","page_url":"https://a.b/"})",
       {"https://a.b/f.zip", "f.zip", "de", "UA", "https://a.b/"}},
      // Keys in any order; unknown keys skipped whatever their value; null
      // and absent optional texts have no value.
      {R"({"filename":"","extra":{"deep":[1]},"url":"u","language":null})", {"u", "", {}, {}, {}}},
      {R"(["u","f",null,null,null])", {"u", "f", {}, {}, {}}},
      {R"(["u","f","zh-CN","UA","p"])", {"u", "f", "zh-CN", "UA", "p"}},
  };
  for (const auto& c : cases) {
    auto read = orbitdesk::read_download_file_params(json::parse(c.text));
    // Fatal, because the lines below dereference the result. The error is read only when the check
    // fails, that is, when there is one.
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(read->url, c.expected.url) << c.text;
    EXPECT_EQ(read->filename, c.expected.filename) << c.text;
    EXPECT_EQ(read->language, c.expected.language) << c.text;
    EXPECT_EQ(read->user_agent, c.expected.user_agent) << c.text;
    EXPECT_EQ(read->page_url, c.expected.page_url) << c.text;
  }
}

TEST(NotificationParamsReading, AcceptsBothFormsWithSilentDefaultingToFalse) {
  struct Case {
    const char* text;
    bool silent;
  };
  // Only silent may be left off, so an array of four elements is accepted here while a download
  // array of four is refused. An explicit null for silent is refused too, as the table of refusals
  // shows.
  const Case cases[] = {
      {R"({"id":"n-1","title":"T","body":"B","icon":"I"})", false},
      {R"({"icon":"I","silent":true,"body":"B","title":"T","id":"n-1","tag":null})", true},
      {R"(["n-1","T","B","I"])", false},
      {R"(["n-1","T","B","I",true])", true},
  };
  for (const auto& c : cases) {
    auto read = orbitdesk::read_notification_params(json::parse(c.text));
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(read->id, "n-1");
    EXPECT_EQ(read->title, "T");
    EXPECT_EQ(read->body, "B");
    EXPECT_EQ(read->icon, "I");
    EXPECT_EQ(read->silent, c.silent) << c.text;
  }
}

TEST(ParamsReading, RefusesWithTheReadersMessage) {
  struct Case {
    bool notification;  // else DownloadFileParams
    const char* text;
    std::string message;
  };
  // Lengths are refused in two ways. Too short an array names the struct and its full size, so
  // ["a","t","b"] is told of 5 elements although four would do; too long an array reports its own
  // length, 6, and asks for fewer. A wrong type names the value found: the number 5 gives "integer
  // `5`".
  const Case cases[] = {
      {false, R"({"url":"u"})", "missing field `filename`"},
      // The first missing field in declared order is the one named.
      {false, R"({"language":"en"})", "missing field `url`"},
      {false, R"(["u","f",null,null])", "invalid length 4, expected struct DownloadFileParams with 5 elements"},
      {false, R"([])", "invalid length 0, expected struct DownloadFileParams with 5 elements"},
      {false, R"(["u","f",null,null,null,null])", "invalid length 6, expected fewer elements in array"},
      {false, R"("u")", "invalid type: string \"u\", expected struct DownloadFileParams"},
      {false, R"(null)", "invalid type: null, expected struct DownloadFileParams"},
      {false, R"({"url":5,"filename":"f"})", "invalid type: integer `5`, expected a string"},
      {false, R"({"url":"u","filename":null})", "invalid type: null, expected a string"},
      {false, R"({"url":"u","filename":"f","page_url":false})", "invalid type: boolean `false`, expected a string or null"},
      {false, R"(["u",["f"],null,null,null])", "invalid type: an array, expected a string"},
      {true, R"({"id":"a","title":"t","body":"b"})", "missing field `icon`"},
      {true, R"({"id":"a","title":"t","body":"b","icon":"i","silent":null})", "invalid type: null, expected a boolean"},
      {true, R"({"id":"a","title":"t","body":"b","icon":"i","silent":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {true, R"(["a","t","b"])", "invalid length 3, expected struct NotificationParams with 5 elements"},
      {true, R"(["a","t","b","i",false,1])", "invalid length 6, expected fewer elements in array"},
      {true, R"(1.5)", "invalid type: floating point `1.5`, expected struct NotificationParams"},
      {true, R"(true)", "invalid type: boolean `true`, expected struct NotificationParams"},
  };
  for (const auto& c : cases) {
    // A record that is accepted by mistake yields "", which equals none of the expected messages,
    // so the case still fails.
    const std::string message = c.notification ? message_of(orbitdesk::read_notification_params, c.text)
                                               : message_of(orbitdesk::read_download_file_params, c.text);
    EXPECT_EQ(message, c.message) << c.text;
  }
}

}  // namespace
