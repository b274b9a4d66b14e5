// The SHA-256 digest.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qm {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

}  // namespace qm
