#pragma once
// The application context: everything the shell is built from that was fixed
// when the program was built.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/config.h"
#include "shell/image.h"

namespace shell {

// One file of the embedded asset set, served as local content.
struct Asset {
  std::string_view bytes;
  std::string mime_type;
  std::string sha256;  // content hash, hex
};
using AssetTable = std::map<std::string, Asset, std::less<>>;  // by path, "/" first

// A tray icon the application declares: shown once set-up is done, unless
// set-up removed it by its id.
struct TrayIconDeclaration {
  std::string id;
  LazyImage icon;
};

struct Context {
  Config config;
  std::string identifier;
  std::string product_name;
  std::string package_name;
  std::string version;
  std::vector<std::string> capability_documents;  // JSON texts
  AssetTable assets;
  std::optional<LazyImage> default_window_icon;  // decoded when the first window needs it
  std::optional<TrayIconDeclaration> tray_icon;
};

}  // namespace shell
