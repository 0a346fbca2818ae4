#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Talvo::VEXL::Utility::Kestrove::utf8 {

// The first K and the last K of n bytes, K <= n <= 2K: all of them, with
// moves of fixed size.
template <std::size_t K>
inline void CopyEnds(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  std::uint8_t first[K];
  std::uint8_t last[K];
  std::memcpy(first, from, K);
  std::memcpy(last, from + n - K, K);
  std::memcpy(to, first, K);
  std::memcpy(to + n - K, last, K);
}

// Up to 64 bytes are copied without a call: for the short texts that are
// the common case, the call to memcpy cost more than the copy.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n > 32) {
    CopyEnds<16>(to, from, 32);
    CopyEnds<16>(to + n - 32, from + n - 32, 32);
  } else if (n >= 16) {
    CopyEnds<16>(to, from, n);
  } else if (n >= 8) {
    CopyEnds<8>(to, from, n);
  } else if (n >= 4) {
    CopyEnds<4>(to, from, n);
  } else if (n != 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
