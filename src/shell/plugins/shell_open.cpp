#include "shell/plugins/shell_open.h"

#include <memory>

#include <fmt/format.h>
#include <glib.h>

#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell/plugins/open_rule.h"
#include "shell/plugins/opener.h"
#include "shell/runtime.h"

namespace shell {

namespace {

// Starts `program` with the address as its single argument. Without
// G_SPAWN_DO_NOT_REAP_CHILD GLib detaches the child, so no zombie is left.
Status spawn_opener(const std::string& program, const std::string& address) {
  gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(address.c_str()), nullptr};
  GError* raw_error = nullptr;
  if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr, &raw_error))
    return {};
  OwnedGError error(raw_error);
  return std::unexpected(fmt::format("Failed to start {}: {}", program, error->message));
}

constexpr const char* link_click_script = R"JS((function () {
  'use strict';
  var opened = /^(https?:\/\/|mailto:|tel:)/;
  function onClick(event) {
    if (event.defaultPrevented) return;
    var target = event.target;
    var link = target && typeof target.closest === 'function' ? target.closest('a') : null;
    if (!link) return;
    var href = typeof link.href === 'string' ? link.href : '';
    if (href === '' || !opened.test(href) || link.target !== '_blank') return;
    var internals = window.__SHELL_INTERNALS__;
    if (!internals || typeof internals.invoke !== 'function') return;
    event.preventDefault();
    Promise.resolve()
      .then(function () { return internals.invoke('plugin:shell|open', { path: href }); })
      .catch(function (error) { console.error('Failed to open link:', error); });
  }
  // On the window, bubbling: the page's own handlers run first, and a click
  // one of them cancelled is left alone.
  function listen() {
    window.addEventListener('click', onClick);
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', listen, { once: true });
  } else {
    listen();
  }
})();
)JS";

}  // namespace

Status open_address(const std::string& address, const std::optional<std::string>& with) {
  if (auto allowed = check_open_address(address); !allowed) return allowed;
  if (!with) return open_url(address);
  auto program = find_allowed_opener(*with);
  if (!program) return std::unexpected(program.error());
  return spawn_opener(*program, address);
}

std::vector<UserScript> ShellOpenPlugin::page_scripts() const {
  return {UserScript{link_click_script, false}};
}

bool ShellOpenPlugin::handle_command(const std::string& command, Invoke& invoke) {
  if (command != "open") return false;
  auto path = invoke.arg_string("path");
  if (!path) {
    invoke.reject(path.error());
    return true;
  }
  auto with = invoke.arg_optional_string("with");
  if (!with) {
    invoke.reject(with.error());
    return true;
  }
  // Refusals answer at once; the launch itself may wait on the desktop.
  if (auto allowed = check_open_address(*path); !allowed) {
    invoke.reject(allowed.error());
    return true;
  }
  if (*with) {
    if (auto program = find_allowed_opener(**with); !program) {
      invoke.reject(program.error());
      return true;
    }
  }
  runtime().spawn_blocking([invoke, address = *path, with = *with] {
    auto opened = open_address(address, with);
    if (opened)
      invoke.resolve(nullptr);
    else
      invoke.reject(opened.error());
  });
  return true;
}

}  // namespace shell
