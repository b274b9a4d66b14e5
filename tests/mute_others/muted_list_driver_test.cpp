// quillomead-driver's start-up restore with something other than a file where the muted list
// should be.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/driver_replies.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A FIFO is no list: the start-up reads nothing from it and waits for no writer, so the commands
// answer.
TEST(MutedListDriver, AFifoAsTheMutedListHoldsUpNoStartUp) {
  test::TempFolder local;
  const auto list = local.path() / "Quillomead" / "muted-by-quillomead.txt";
  fs::create_directories(list.parent_path());
  ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
  test::ChildProcess driver(
      {QM_DRIVER}, {.environment = {{"LOCALAPPDATA", local.str()}, {"DISPLAY", std::nullopt}}});
  EXPECT_EQ(test::driver_reply(driver, 1, R"({"id":1,"cmd":"unmute_other_programs"})"),
            R"({"id":1,"ok":true,"value":0})")
      << "nothing was read, so nothing is remembered";
}

}  // namespace
}  // namespace qm
