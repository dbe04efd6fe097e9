// SHA-256 (FIPS 180-4) of bytes, for the bundle's manifest: every saved file and the
// registry file carry their digest, and restore refuses a bundle whose bytes changed.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace undo {

class Sha256 {
 public:
  Sha256();
  void Add(const std::string& bytes);
  // The digest of everything added; the object is spent afterwards.
  std::array<std::uint8_t, 32> Finish();

  // The digest of `bytes` as 64 lower-case hex digits.
  static std::string Hex(const std::string& bytes);

 private:
  void Block(const std::uint8_t* block);

  std::uint32_t state_[8];
  std::uint8_t pending_[64];
  std::size_t pendingSize_ = 0;
  std::uint64_t totalBytes_ = 0;
};

}  // namespace undo
