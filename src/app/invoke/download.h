#pragma once
// The "download_file" command: the page names a file by its address and the
// application fetches it into the download folder.
#include <expected>
#include <memory>
#include <string>

#include "app/invoke/params.h"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace orbitdesk {

// Runs to the end of the download: success means the file is saved; otherwise
// the error text is the page's reply. It blocks its thread for the whole
// transfer (network and file system), so run it on the runtime's blocking
// pool (shell::runtime().spawn_blocking), never on the GUI thread or an async
// worker.
std::expected<void, std::string> download_file(std::shared_ptr<shell::Window> window, shell::App& app,
                                               DownloadFileParams params);

}  // namespace orbitdesk
