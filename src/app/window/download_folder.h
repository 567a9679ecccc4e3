#pragma once
// The folder every download of this run goes to: the configuration's
// "download_dir", read afresh at every call.
#include <expected>
#include <filesystem>
#include <string>

namespace shell {
class App;
}

namespace orbitdesk {

// Reads the setting from the application's MultiWindowState and resolves it
// by the folder rule; the folder exists when this succeeds.
std::expected<std::filesystem::path, std::string> resolve_download_dir(const shell::App& app);

}  // namespace orbitdesk
