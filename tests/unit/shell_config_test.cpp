// The build configuration reader names the place of a value it refuses, so
// that the build's check of the documents points at the line to fix.
#include <gtest/gtest.h>

#include "shell/config.h"

namespace shell {
namespace {

TEST(ShellConfig, RefusedValuesNameTheirPlace) {
  struct Refused {
    const char* text;
    const char* error;
  };
  const Refused refused[] = {
      {"\n[]", "expected a JSON object at the top level at line 2 column 1"},
      {"{\"productName\": \"p\"}", "identifier: missing or empty at line 1 column 1"},
      {"{\"identifier\": \"a.b\",\n \"productName\": 5\n}",
       "productName: [json.exception.type_error.302] type must be string, but is number at line 2 column 18"},
      {"{\"identifier\": \"a.b\",\n \"bundle\": {\"linux\": {\"deb\": {\n   \"depends\": \"curl\"}}}}",
       "bundle.linux.deb.depends: [json.exception.type_error.302] type must be array, but is string at line 3 column 20"},
      {"{\"identifier\": \"a.b\",\n \"app\": []}", "app: expected an object at line 2 column 9"},
  };
  for (const auto& [text, error] : refused) {
    auto config = parse_config(text);
    ASSERT_FALSE(config) << text;
    EXPECT_EQ(config.error(), error) << text;
  }
}

}  // namespace
}  // namespace shell
