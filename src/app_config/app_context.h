// The program's fixed configuration, handed to the shell when it is built.
#pragma once

#include <string>
#include <vector>

#include "app_config/asset_table.h"
#include "app_config/grants.h"
#include "platform/shell.h"

namespace qm {

struct AppIdentity {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::string description;
  std::string package_name;
};

struct AppContext {
  AppIdentity identity;
  std::vector<WindowDefinition> windows;  // created when the run loop starts
  const AssetTable* assets = nullptr;
  CommandGrants grants;  // the shell operations each window may ask for
};

// Builds the configuration; runs once on the start-up thread.
AppContext build_app_context(const AssetTable& assets);

// The definition of the talk bar, the window "main".
WindowDefinition main_window_definition();

}  // namespace qm
