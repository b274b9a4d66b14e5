// SHA-256 through Windows CNG (bcrypt.dll).
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "platform/sha256.h"
#include "platform/win32/system/unique_handle.h"

namespace qm {
namespace {

struct AlgorithmTraits {
  using Value = BCRYPT_ALG_HANDLE;
  static Value none() noexcept { return nullptr; }
  static bool owns(Value value) noexcept { return value != nullptr; }
  static bool close(Value value) noexcept {
    return BCRYPT_SUCCESS(BCryptCloseAlgorithmProvider(value, 0));
  }
};

struct HashTraits {
  using Value = BCRYPT_HASH_HANDLE;
  static Value none() noexcept { return nullptr; }
  static bool owns(Value value) noexcept { return value != nullptr; }
  static bool close(Value value) noexcept { return BCRYPT_SUCCESS(BCryptDestroyHash(value)); }
};

// A SHA-256 hash and its provider; the hash goes first.
class HashHandle {
 public:
  bool open() {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      return false;
    }
    algorithm_.reset(algorithm);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm_.get(), &hash, nullptr, 0, nullptr, 0, 0))) {
      return false;
    }
    hash_.reset(hash);
    return true;
  }
  BCRYPT_HASH_HANDLE get() const { return hash_.get(); }

 private:
  win32::UniqueHandle<AlgorithmTraits> algorithm_;
  win32::UniqueHandle<HashTraits> hash_;
};

bool hash_into(std::span<const std::uint8_t> bytes, std::array<std::uint8_t, 32>& digest) {
  HashHandle handle;
  if (!handle.open()) return false;
  while (!bytes.empty()) {
    const std::size_t chunk =
        std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max());
    // BCryptHashData does not write through the pointer; its parameter is only declared mutable.
    if (!BCRYPT_SUCCESS(BCryptHashData(handle.get(), const_cast<PUCHAR>(bytes.data()),
                                       static_cast<ULONG>(chunk), 0))) {
      return false;
    }
    bytes = bytes.subspan(chunk);
  }
  return BCRYPT_SUCCESS(
      BCryptFinishHash(handle.get(), digest.data(), static_cast<ULONG>(digest.size()), 0));
}

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> digest{};
  // A system whose SHA-256 provider fails answers all zeros, which matches no real digest, so a
  // check against an expected digest fails closed.
  if (!hash_into(bytes, digest)) digest.fill(0);
  return digest;
}

namespace {

class CngSha256Stream final : public Sha256Stream {
 public:
  CngSha256Stream() { failed_ = !handle_.open(); }

  void add(std::span<const std::uint8_t> bytes) override {
    while (!failed_ && !bytes.empty()) {
      const std::size_t chunk =
          std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max());
      // BCryptHashData does not write through the pointer; its parameter is only declared mutable.
      failed_ = !BCRYPT_SUCCESS(BCryptHashData(handle_.get(), const_cast<PUCHAR>(bytes.data()),
                                               static_cast<ULONG>(chunk), 0));
      bytes = bytes.subspan(chunk);
    }
  }

  Sha256Digest finish() override {
    Sha256Digest digest{};
    if (failed_ || !BCRYPT_SUCCESS(BCryptFinishHash(handle_.get(), digest.data(),
                                                    static_cast<ULONG>(digest.size()), 0))) {
      digest.fill(0);
    }
    failed_ = true;
    return digest;
  }

 private:
  HashHandle handle_;
  bool failed_ = false;
};

class CngSha256 final : public Sha256Maker {
 public:
  std::unique_ptr<Sha256Stream> start() const override {
    return std::make_unique<CngSha256Stream>();
  }
};

}  // namespace

const Sha256Maker& system_sha256() {
  static const CngSha256 maker;
  return maker;
}

}  // namespace qm
