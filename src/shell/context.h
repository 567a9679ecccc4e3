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

struct TrayIconDeclaration {
  std::string id;
  Image icon;
};

struct Context {
  Config config;
  std::string identifier;
  std::string product_name;
  std::string package_name;
  std::string version;
  std::vector<std::string> capability_documents;  // JSON texts
  AssetTable assets;
  std::optional<Image> default_window_icon;
  std::optional<TrayIconDeclaration> tray_icon;
};

}  // namespace shell
