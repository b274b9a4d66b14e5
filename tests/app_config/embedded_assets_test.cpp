/*
 * Walks the page folder on disk and checks that the embedded asset table returns the same bytes
 * for each file under its URL, which is a slash followed by the path relative to that folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_config/asset_table.h"
#include "support/file_text.h"

namespace qm {
namespace {

TEST(EmbeddedAssets, EveryPageFileIsEmbeddedByteForByte) {
  const std::filesystem::path dist = QM_DIST_DIR;
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file() || entry.path().filename() == "CMakeLists.txt") continue;
    // generic_string() writes forward slashes on Windows too, which a URL key needs.
    const std::string url = "/" + entry.path().lexically_relative(dist).generic_string();
    const auto file = embedded_assets().find(url);
    ASSERT_TRUE(file) << url;
    EXPECT_EQ(std::string(file->bytes.begin(), file->bytes.end()), test::read_bytes(entry.path()))
        << url;
    ++checked;
  }
  // An empty folder would pass the loop without a single comparison, so at least one file must
  // have been checked.
  EXPECT_GT(checked, 0u);
  EXPECT_TRUE(embedded_assets().find("/index.html"));
}

}  // namespace
}  // namespace qm
