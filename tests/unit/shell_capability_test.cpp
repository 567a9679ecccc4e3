/*
 * Tests how a capability document becomes a yes or no to a page's call. parse_capability() reads
 * the JSON, resolve_permission() turns a permission name into command names, and
 * CapabilitySet::add() takes in whole capabilities that admits() then checks against window label,
 * call origin and command. Several tests start from the application's own document in the source
 * tree, so a change to its permissions has to be matched in admitted_commands here. Sets are
 * filled step by step within a test, and what a later check expects depends on what was added
 * before it.
 */
#include "shell/capability.h"

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "file_text.h"
#include "refused_texts.h"

namespace shell {
namespace {

// Reads the real document through the source directory, so the working directory of the test run
// does not matter. A parse error is recorded as a failure without stopping the test; the caller
// then goes on with an empty capability, and its own checks fail as well.
Capability document_capability() {
  auto capability =
      parse_capability(read_file(std::string(LUMO_SOURCE_DIR) + "/config/capabilities/lumo-capability.json"));
  if (!capability) ADD_FAILURE() << capability.error();
  return capability.value_or(Capability{});
}

// The full list the document must grant, no more and no less: 13 commands without a plugin prefix,
// then 1 for shell, 9 for window, 2 for webview, 17 for notification and 8 for path, 50 in all.
const std::set<std::string> admitted_commands = {
    "download_file", "send_notification", "close_notification", "increment_dock_badge", "set_dock_badge",
    "set_dock_badge_label", "clear_dock_badge", "update_theme_mode", "set_zoom", "webview_navigate",
    "set_title_bar_color", "quit_app", "reveal_download",
    "plugin:shell|open",
    "plugin:window|close", "plugin:window|is_fullscreen", "plugin:window|maximize", "plugin:window|minimize",
    "plugin:window|set_fullscreen", "plugin:window|set_resizable", "plugin:window|start_dragging",
    "plugin:window|theme", "plugin:window|toggle_maximize",
    "plugin:webview|internal_toggle_devtools", "plugin:webview|print",
    "plugin:notification|batch", "plugin:notification|cancel", "plugin:notification|check_permissions",
    "plugin:notification|create_channel", "plugin:notification|delete_channel", "plugin:notification|get_active",
    "plugin:notification|get_pending", "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels", "plugin:notification|notify", "plugin:notification|permission_state",
    "plugin:notification|register_action_types", "plugin:notification|register_listener",
    "plugin:notification|remove_active", "plugin:notification|remove_listener",
    "plugin:notification|request_permission", "plugin:notification|show",
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
};

// The flag marks the caller as local content; the remote cases below pass false with a web address
// instead.
const CallOrigin local_page{true, "appasset://localhost/index.html"};

TEST(ShellCapability, DocumentResolvesToExactlyTheAdmittedCommands) {
  Capability capability = document_capability();
  EXPECT_EQ(capability.identifier, "lumo-capability");
  EXPECT_EQ(capability.description, "Capability for the lumo app.");
  EXPECT_EQ(capability.webviews, (std::vector<std::string>{"lumo", "lumo-*"}));
  EXPECT_TRUE(capability.local);
  EXPECT_TRUE(capability.remote_urls.empty());
  ASSERT_EQ(capability.permissions.size(), 32u);

  // A set, so a command granted by more than one permission counts once. The 32 permissions can
  // reach 50 commands because some names stand for several.
  std::set<std::string> resolved;
  for (const auto& permission : capability.permissions) {
    auto commands = resolve_permission(permission);
    ASSERT_TRUE(commands) << commands.error();
    resolved.insert(commands->begin(), commands->end());
  }
  EXPECT_EQ(admitted_commands.size(), 50u);
  // Equality works in both directions: a command missing from the document fails, and so does an
  // extra one that nobody added to the list above.
  EXPECT_EQ(resolved, admitted_commands);
}

TEST(ShellCapability, ResolvesPermissionNames) {
  // The name loses "core:" and its "allow-" or "deny-", and hyphens become underscores:
  // "core:window:allow-toggle-maximize" gives "plugin:window|toggle_maximize". The deny form
  // yields the same command, so the result alone does not tell a grant from a refusal.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"allow-set-zoom", {"set_zoom"}},
      {"deny-download-file", {"download_file"}},
      {"allow-my-command2", {"my_command2"}},
      {"core:window:allow-toggle-maximize", {"plugin:window|toggle_maximize"}},
      {"core:window:deny-close", {"plugin:window|close"}},
      {"core:webview:allow-internal-toggle-devtools", {"plugin:webview|internal_toggle_devtools"}},
      {"shell:allow-open", {"plugin:shell|open"}},
      {"notification:allow-register-action-types", {"plugin:notification|register_action_types"}},
      {"core:path:allow-resolve-directory", {"plugin:path|resolve_directory"}},
  };
  for (const auto& [name, commands] : cases) {
    auto resolved = resolve_permission(name);
    ASSERT_TRUE(resolved) << name << ": " << resolved.error();
    EXPECT_EQ(*resolved, commands) << name;
  }
  // A default permission stands for a whole group; 17 and 8 are also the numbers of notification
  // and path entries in admitted_commands.
  EXPECT_EQ(resolve_permission("notification:default")->size(), 17u);
  EXPECT_EQ(resolve_permission("core:path:default")->size(), 8u);

  // A name without a group may be made up, as "allow-my-command2" above shows, but within a group
  // the command must be a known one. Spelling is strict: capitals, underscores, doubled hyphens
  // and an empty command are refused. A default exists only for some groups, so
  // "core:window:default" is unknown.
  for (const char* unknown : {"core:window:allow-nonsense", "foo:bar", "foo:allow-x", "core:window:default",
                              "opener:allow-open-url", "allow-", "allow-Set-Zoom", "allow-set_zoom",
                              "allow-set--zoom", "permit-set-zoom", "set-zoom", "notification:allow-", ""}) {
    auto resolved = resolve_permission(unknown);
    ASSERT_FALSE(resolved) << "'" << unknown << "' resolved";
    EXPECT_NE(resolved.error().find("unknown permission"), std::string::npos) << resolved.error();
  }
}

TEST(ShellCapability, AdmitsByLabelOriginAndCommand) {
  CapabilitySet set;
  ASSERT_TRUE(set.add(document_capability()));

  // The pattern "lumo-*" needs its hyphen, so "lumox" is out. A label must match from its first
  // character and in the same case, which rules out "my-lumo-1" and "Lumo".
  for (const char* label : {"lumo", "lumo-1", "lumo-popup-3"})
    EXPECT_TRUE(set.admits(label, local_page, "set_zoom")) << label;
  for (const char* label : {"other", "lumox", "Lumo", "", "my-lumo-1"})
    EXPECT_FALSE(set.admits(label, local_page, "set_zoom")) << label;

  // The document covers local content only.
  EXPECT_FALSE(set.admits("lumo", CallOrigin{false, "https://example.com/"}, "set_zoom"));

  // Admitting some commands of a plugin does not open the rest: "plugin:window|show" and
  // "plugin:shell|execute" are refused although other window and shell commands pass.
  for (const char* command : {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir", "plugin:event|listen",
                              "plugin:event|emit", "plugin:window|show", "plugin:window-state|save_window_state",
                              "unknown_command", "plugin:shell|execute", "plugin:notification", ""})
    EXPECT_FALSE(set.admits("lumo", local_page, command)) << command;
  // The label "lumo-2" is covered only by the wildcard, so this also shows that the wildcard
  // windows get the full list.
  for (const auto& command : admitted_commands) EXPECT_TRUE(set.admits("lumo-2", local_page, command)) << command;
}

TEST(ShellCapability, RemoteCopyAdmitsOnlyItsOrigins) {
  // The copy keeps the window labels and permissions of the document and changes only which
  // origins it covers.
  Capability remote = document_capability();
  remote.identifier = "lumo-configured-origins";
  remote.local = false;
  // The colons of the IPv6 address are escaped because a bare colon followed by a name starts a
  // named group in a URL pattern; the one before the port needs no escape.
  remote.remote_urls = {"https://app.example.com/*", "http://[\\:\\:1]:8080/*"};
  CapabilitySet set;
  ASSERT_TRUE(set.add(remote));

  const std::pair<const char*, bool> pages[] = {
      {"https://app.example.com/inbox?x#y", true},
      {"https://APP.example.com:443/", true},
      {"http://[::1]:8080/page", true},
      {"http://app.example.com/", false},
      {"https://app.example.com:8443/", false},
      {"https://evil.example.com/", false},
      {"https://app.example.com.evil.test/", false},
      {"http://[::1]/", false},
      {"", false},
  };
  for (const auto& [url, admitted] : pages)
    EXPECT_EQ(set.admits("lumo", CallOrigin{false, url}, "download_file"), admitted) << url;
  // The right origin is not enough by itself; the label and the command must be covered too.
  EXPECT_FALSE(set.admits("other", CallOrigin{false, "https://app.example.com/"}, "download_file"));
  EXPECT_FALSE(set.admits("lumo", CallOrigin{false, "https://app.example.com/"}, "plugin:opener|open_url"));
  // Not local: the local page is not covered by the remote copy.
  EXPECT_FALSE(set.admits("lumo", local_page, "download_file"));

  // Beside the document's own capability, local content stays admitted.
  ASSERT_TRUE(set.add(document_capability()));
  // Capabilities add up: the local page is admitted through the second one while the remote origin
  // stays admitted through the first.
  EXPECT_TRUE(set.admits("lumo", local_page, "download_file"));
  EXPECT_TRUE(set.admits("lumo-1", CallOrigin{false, "https://app.example.com/"}, "set_zoom"));
}

TEST(ShellCapability, DenyOverridesAllowForTheSameWindows) {
  // The fields are identifier, description, webviews and permissions. The local flag is left at
  // its default, which covers local content, as the admitted "quit_app" below shows.
  Capability both{"both", "", {"main"}, {"allow-set-zoom", "deny-set-zoom", "allow-quit-app"}};
  CapabilitySet one;
  ASSERT_TRUE(one.add(both));
  EXPECT_FALSE(one.admits("main", local_page, "set_zoom"));
  EXPECT_TRUE(one.admits("main", local_page, "quit_app"));

  Capability allow{"allow", "", {"main", "other"}, {"allow-set-zoom"}};
  Capability deny_main{"deny", "", {"main"}, {"deny-set-zoom"}};
  CapabilitySet set;
  ASSERT_TRUE(set.add(allow));
  ASSERT_TRUE(set.add(deny_main));
  // A deny reaches across capabilities, beating the allow that came from another one, but only in
  // the windows its own capability names. "other" is not among them and keeps the command.
  EXPECT_FALSE(set.admits("main", local_page, "set_zoom"));
  EXPECT_TRUE(set.admits("other", local_page, "set_zoom"));
}

TEST(ShellCapability, BadPermissionOrPatternRefusesTheWholeCapability) {
  CapabilitySet set;
  Capability bad_permission{"bad", "", {"main"}, {"allow-set-zoom", "core:window:allow-nonsense"}};
  auto added = set.add(bad_permission);
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().find("core:window:allow-nonsense"), std::string::npos) << added.error();
  // The valid "allow-set-zoom" stood first in the refused capability, so this would pass if add()
  // kept the permissions it had read before the error.
  EXPECT_FALSE(set.admits("main", local_page, "set_zoom"));

  // Here the permission is fine and the fault is ":id", a named group in the address pattern. It
  // is refused when the capability is added, not later when a call is checked.
  Capability bad_pattern{"bad", "", {"main"}, {"allow-set-zoom"}, false, {"https://example.com/:id"}};
  added = set.add(bad_pattern);
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().find("named groups"), std::string::npos) << added.error();
  EXPECT_FALSE(set.admits("main", CallOrigin{false, "https://example.com/x"}, "set_zoom"));
}

TEST(ShellCapability, ReadsCapabilityDocuments) {
  auto capability = parse_capability(R"({
    "identifier": "c", "webviews": ["w-*"],
    "permissions": ["allow-a", {"identifier": "shell:allow-open"}],
    "local": false, "remote": {"urls": ["https://example.com/*"]}
  })");
  ASSERT_TRUE(capability) << capability.error();
  EXPECT_EQ(capability->identifier, "c");
  EXPECT_EQ(capability->description, "");
  // A permission written as an object is reduced to its identifier, so both forms end up as plain
  // names in document order.
  EXPECT_EQ(capability->permissions, (std::vector<std::string>{"allow-a", "shell:allow-open"}));
  EXPECT_FALSE(capability->local);
  EXPECT_EQ(capability->remote_urls, std::vector<std::string>{"https://example.com/*"});

  auto broken = parse_capability(R"({"identifier": "c",)");
  ASSERT_FALSE(broken);
  // The text is 19 characters long, so column 20 is the place just past its end, where the reader
  // still expected another key.
  EXPECT_TRUE(broken.error().ends_with(" at line 1 column 20")) << broken.error();

  // A document the reader refuses names the value at fault by its place,
  // the last byte read of it (the opening bracket of a list or an object,
  // the closing quote of a text, the byte after a number). A permission
  // object with an argument scope would admit more than it says if the scope
  // were dropped.
  const RefusedText refused[] = {
      {"{\n  \"webviews\": [\"w\"]\n}", "capability: missing \"identifier\" at line 1 column 1"},
      {"{\n  \"identifier\": 1\n}", "capability: \"identifier\" must be a string at line 2 column 18"},
      {"{\"identifier\": \"c\",\n \"webviews\": \"w\"}",
       "capability: \"webviews\" must be a list of strings at line 2 column 16"},
      {"{\"identifier\": \"c\",\n \"webviews\": [\"w\",\n  [\"x\"]]}",
       "capability: \"webviews\" must be a list of strings at line 3 column 3"},
      {"{\"identifier\": \"c\", \"permissions\": [\"allow-a\",\n"
       "  {\"identifier\": \"allow-b\", \"allow\": [{\"path\": \"*\"}]}]}",
       "capability: permission \"allow-b\": scopes are not supported at line 2 column 3"},
      {"{\"identifier\": \"c\",\n\"permissions\": [3]}",
       "capability: \"permissions\" entries must be strings or objects at line 2 column 18"},
      {"{\"identifier\": \"c\",\n\"permissions\": \"allow-a\"}",
       "capability: \"permissions\" must be a list at line 2 column 24"},
      {"{\"identifier\": \"c\",\n\n  \"local\": \"yes\"}",
       "capability: \"local\" must be true or false at line 3 column 16"},
      {"{\"identifier\": \"c\", \"remote\": {\"urls\":\n \"https://example.com/*\"}}",
       "capability: \"remote\".\"urls\" must be a list of strings at line 2 column 24"},
      {"\n  []", "capability: expected a JSON object at line 2 column 3"},
  };
  // The whole message is compared, so a changed wording or a shifted column fails here. The helper
  // stops at the first text that is accepted, and later rows then go unchecked.
  expect_refused([](const char* text) { return parse_capability(text); }, refused);
}

}  // namespace
}  // namespace shell
