/*
 * Fills in the fixed configuration and looks up embedded files by path. The context holds the
 * table by address, so the table must outlive the context and its copies.
 */
#include "app_config/app_context.h"

namespace qm {

WindowDefinition main_window_definition() {
  WindowDefinition window;
  window.label = "main";
  window.page = "index.html";
  window.title = "Quillomead";
  window.width = 652;
  window.height = 92;
  window.transparent = true;
  window.decorations = false;
  window.always_on_top = true;
  window.resizable = true;
  window.shadow = true;
  window.visible = true;
  window.focused = true;
  return window;
}

AppContext build_app_context(const AssetTable& assets) {
  AppContext context;
  context.identity = AppIdentity{
      .identifier = "com.vessimoran.quillomead",
      .product_name = "Quillomead",
      .version = "1.4.0",
      .description = "Standalone voice companion for Vessimoran Games",
      .package_name = "quillomead",
  };
  // The label "main" is also the key under which CommandGrants::for_program stores this window's
  // operations; change both together.
  context.windows.push_back(main_window_definition());
  context.assets = &assets;
  context.grants = CommandGrants::for_program();
  return context;
}

std::optional<AssetFile> AssetTable::find(std::string_view path) const {
  for (const auto& file : files_) {
    // Whole paths are compared exactly, case included, and the first of two equal paths wins.
    if (file.path == path) return file;
  }
  return std::nullopt;
}

}  // namespace qm
