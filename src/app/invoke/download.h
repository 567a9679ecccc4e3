#pragma once
// The "download_file" command: the page names a file by its address and the
// application fetches it into the download folder.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app/invoke/params.h"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace orbitdesk {

// Starts the download and calls `done` once it has ended: success means the
// file is saved; otherwise the error text is the page's reply. Blocks only
// for the steps before the transfer (the folder, the web view's cookies), so
// run it on the runtime's blocking pool (shell::runtime().spawn_blocking),
// never on the GUI thread or an async worker. `done` runs on the transfer
// thread, or on the calling thread when the download fails before any request.
void start_download_file(std::shared_ptr<shell::Window> window, shell::App& app, DownloadFileParams params,
                         std::function<void(std::expected<void, std::string>)> done);

// The same, waiting for the end.
std::expected<void, std::string> download_file(std::shared_ptr<shell::Window> window, shell::App& app,
                                               DownloadFileParams params);

}  // namespace orbitdesk
