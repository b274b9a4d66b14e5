#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// Appends the encoding to `out`, which grows once, by exactly the encoding's size.
void base64_append(std::string& out, std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace qm
