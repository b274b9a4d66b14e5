// The page files built into the program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct AssetFile {
  std::string_view path;  // URL path with its leading "/"
  std::span<const std::uint8_t> bytes;
};

class AssetTable {
 public:
  explicit AssetTable(std::vector<AssetFile> files) : files_(std::move(files)) {}
  std::optional<AssetFile> find(std::string_view path) const;
  const std::vector<AssetFile>& files() const { return files_; }

 private:
  std::vector<AssetFile> files_;
};

// The files of dist/ (and the fonts) embedded at build time.
const AssetTable& embedded_assets();

}  // namespace qm
