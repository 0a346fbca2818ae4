#pragma once

// Tables that every vector kernel may use, built by constexpr code at
// compile time: only what a kernel uses reaches its object file.
//
// Unnamed, like the rest of a kernel's code: each kernel that includes this
// gets its own copy of what it uses. In a named namespace GCC allocated the
// registers of the AVX2 short encoder differently.

#include <array>
#include <cstdint>

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

// A shuffle of 16 bytes and how many it keeps, counted in `unit` bytes.
// Aligned so that no shuffle straddles a cache line and a key finds its entry
// with a shift, which measured up to 15 % faster than packed entries.
struct alignas(32) Pack {
  std::uint8_t index[16];
  std::uint8_t length;
};

// 256 shuffles: `take` writes the byte indexes a key keeps and returns how
// many, and the rest of each shuffle is zeros.
template <typename Take> constexpr std::array<Pack, 256> MakePacks(Take take, unsigned unit) {
  std::array<Pack, 256> table{};
  for (unsigned key = 0; key < 256; ++key) {
    Pack& p = table[key];
    unsigned n = take(key, p.index);
    p.length = static_cast<std::uint8_t>(n / unit);
    while (n < 16) {
      p.index[n++] = 0x80;
    }
  }
  return table;
}

// Drop the unused bytes of 8 two-byte lanes, keyed by which lanes are ASCII
// (one byte).
constexpr unsigned TakeTwoByte(unsigned key, std::uint8_t* index) {
  unsigned n = 0;
  for (unsigned lane = 0; lane < 8; ++lane) {
    index[n++] = static_cast<std::uint8_t>(2 * lane);
    if (((key >> lane) & 1) == 0) {
      index[n++] = static_cast<std::uint8_t>(2 * lane + 1);
    }
  }
  return n;
}

// The same for 4 lanes of up to three bytes, keyed by the lanes of 2 or more
// bytes (bits 0-3) and of 3 bytes (bits 4-7).
constexpr unsigned TakeThreeByte(unsigned key, std::uint8_t* index) {
  unsigned n = 0;
  for (unsigned lane = 0; lane < 4; ++lane) {
    const unsigned length = 1 + ((key >> lane) & 1) + ((key >> (lane + 4)) & 1);
    for (unsigned b = 0; b < length; ++b) {
      index[n++] = static_cast<std::uint8_t>(4 * lane + b);
    }
  }
  return n;
}

// The same for 4 lanes that hold a unit's three-byte form in bytes 0-2 and
// its one- or two-byte lead in byte 3, keyed by two bits a lane: bit 2j if
// lane j is ASCII, bit 2j + 1 if it is below U+0800.
constexpr unsigned TakeMixed(unsigned key, std::uint8_t* index) {
  unsigned n = 0;
  for (unsigned lane = 0; lane < 4; ++lane) {
    const auto at = [lane](unsigned b) { return static_cast<std::uint8_t>(4 * lane + b); };
    if (((key >> (2 * lane)) & 1) != 0) {
      index[n++] = at(3);
    } else if (((key >> (2 * lane + 1)) & 1) != 0) {
      index[n++] = at(3);
      index[n++] = at(2);
    } else {
      index[n++] = at(0);
      index[n++] = at(1);
      index[n++] = at(2);
    }
  }
  return n;
}

// Keep the marked ones of 8 16-bit lanes, in order.
constexpr unsigned TakeLanes(unsigned key, std::uint8_t* index) {
  unsigned n = 0;
  for (unsigned lane = 0; lane < 8; ++lane) {
    if (((key >> lane) & 1) != 0) {
      index[n++] = static_cast<std::uint8_t>(2 * lane);
      index[n++] = static_cast<std::uint8_t>(2 * lane + 1);
    }
  }
  return n;
}

} // namespace
} // namespace Talvo::VEXL::Utility::Kestrove::utf8
