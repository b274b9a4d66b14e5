// The SHA-256 digest, from the system's own implementation.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qm {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);

}  // namespace qm
