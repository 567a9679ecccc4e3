#pragma once
// An application for reading a call's arguments: Invoke keeps a reference
// to its application, and reading arguments never touches it. Stand-ins that
// need a few answers of their own derive from it and override just those.
#include <cstdlib>

#include "shell/app.h"

class UnusedApp : public shell::App {
 public:
  [[noreturn]] void run(shell::RunEventHook) override { std::abort(); }
  void exit(int) override {}
  const shell::Context& context() const override { return context_; }
  const shell::PathResolver& path() const override { return paths_; }
  std::shared_ptr<shell::Window> get_window(std::string_view) const override { return nullptr; }
  std::vector<std::shared_ptr<shell::Window>> windows() const override { return {}; }
  std::expected<std::optional<shell::Monitor>, std::string> primary_monitor() const override {
    return std::optional<shell::Monitor>{};
  }
  shell::Status set_theme(std::optional<shell::Theme>) override { return {}; }
  shell::Status add_capability(const shell::Capability&) override { return {}; }
  shell::Status remove_tray_by_id(std::string_view) override { return {}; }
  shell::Plugin* plugin(std::string_view) const override { return nullptr; }

 private:
  shell::Context context_;
  shell::PathResolver paths_{"test"};
};
