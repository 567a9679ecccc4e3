#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/lumo_config.h"
#include "lib/app_entry.h"
#include "lib/context.h"
#include "lib/display_env.h"
#include "lib/embedded_documents.h"
#include "lib/login_item.h"
#include "shell/config.h"

namespace orbitdesk {

namespace {
[[noreturn]] void fail_start(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}
}  // namespace

void run() {
  // The environment must be final before GTK, WebKitGTK or any thread exists.
  apply_display_env_rules();

  const EmbeddedDocuments& documents = embedded_documents();
  auto lumo_config = parse_app_config(documents.app_config);
  if (!lumo_config) fail_start("Failed to parse lumo config: " + lumo_config.error().to_string());

  auto shell_config = shell::parse_config(documents.build_config);
  if (!shell_config) fail_start("Failed to parse build config: " + shell_config.error());

  if (lumo_config->identity_naming)
    maintain_login_item(shell_config->identifier, shell_config->product_name,
                        lumo_config->launch_at_login);

  shell::Context context = create_context_on_large_stack({});
  if (lumo_config->identity_naming) {
    context.identifier = shell_config->identifier;
    if (shell_config->product_name) {
      context.product_name = *shell_config->product_name;
      context.package_name = *shell_config->product_name;
    }
  }

  std::fprintf(stderr,
               "[Lumo] Configuration read for %s (%s); the window layer is not part of this "
               "build yet, so the program stops here.\n",
               context.product_name.c_str(), context.identifier.c_str());
  std::exit(0);
}

}  // namespace orbitdesk
