// The build configuration reader names the place of a value it refuses, so
// that the build's check of the documents points at the line to fix.
#include <gtest/gtest.h>

#include "shell/config.h"

#include "refused_texts.h"

namespace shell {
namespace {

TEST(ShellConfig, RefusedValuesNameTheirPlace) {
  const RefusedText refused[] = {
      {"\n[]", "expected a JSON object at the top level at line 2 column 1"},
      {"{\"productName\": \"p\"}", "identifier: missing or empty at line 1 column 1"},
      {"{\"identifier\": \"a.b\",\n \"productName\": 5\n}",
       "productName: [json.exception.type_error.302] type must be string, but is number at line 2 column 18"},
      {"{\"identifier\": \"a.b\",\n \"bundle\": {\"linux\": {\"deb\": {\n   \"depends\": \"curl\"}}}}",
       "bundle.linux.deb.depends: [json.exception.type_error.302] type must be array, but is string at line 3 column 20"},
      {"{\"identifier\": \"a.b\",\n \"app\": []}", "app: expected an object at line 2 column 9"},
  };
  expect_refused([](const char* text) { return parse_config(text); }, refused);
}

}  // namespace
}  // namespace shell
