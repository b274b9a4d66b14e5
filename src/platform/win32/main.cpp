// quillomead.exe: the voice companion (a windowed program without a console).
#include "app/app.h"
#include "app/startup.h"
#include "app/system_platform.h"
#include "app_config/asset_table.h"
#include "platform/system_desktop.h"
#include "platform/win32/shell/shell_win32.h"

int main() {
  const auto desktop = qm::open_system_desktop();
  qm::App app(qm::system_app_platform(*desktop));
  return qm::run_program(qm::win32::build_win32_shell, app, qm::embedded_assets());
}
