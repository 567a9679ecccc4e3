#pragma once
// Downloads that the web engine starts itself, handed to the download
// handler of the window whose page started them.
typedef struct _WebKitWebContext WebKitWebContext;

namespace shell {

class Application;

void watch_engine_downloads(WebKitWebContext* context, Application& app);

}  // namespace shell
