// The one list of names that Windows opens as a device.
#include "common/windows_device_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(WindowsDeviceNames, TheDevicesInAnyCaseAndNothingLikeThem) {
  for (const std::string name :
       {"CON", "con", "PRN", "Aux", "nul", "CONIN$", "conin$", "CONOUT$", "ConOut$", "COM1", "com9",
        "LPT1", "lpt9", "COM\xC2\xB9", "lpt\xC2\xB2", "LPT\xC2\xB3"}) {
    EXPECT_TRUE(is_windows_device_name(name)) << name;
  }
  for (const std::string name :
       {"", "CO", "CONS", "CONIN", "CONOUT", "CONIN$$", "xNUL", "NUL ", "COM", "COM0", "LPT0",
        "COM10", "COMA", "LPT\xC2\xB4", "COM\xC2", "CON.txt", "com1.log"}) {
    EXPECT_FALSE(is_windows_device_name(name)) << name;
  }
}

}  // namespace
}  // namespace qm
