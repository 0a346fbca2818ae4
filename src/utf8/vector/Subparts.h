#pragma once

// The classification of byte pairs that a vector kernel checks UTF-8 with,
// and that tells where each maximal subpart of ill-formed bytes begins: the
// scalar codec's rule for replacement, in tables of nibbles.
//
// Unnamed, like the rest of a kernel's code: each kernel that includes this
// gets its own copy of what it uses. In a named namespace GCC allocated the
// registers of the AVX2 short encoder differently.

#include <cstdint>

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

// Bits of the byte pairs (previous, current) that make an error, looked up by
// three nibbles; a pair is wrong where all three lookups share a bit.
inline constexpr int TooShort = 1 << 0;  // a lead, then no continuation
inline constexpr int TooLong = 1 << 1;   // ASCII, then a continuation
inline constexpr int Overlong2 = 1 << 2; // C0 or C1, then a continuation
inline constexpr int Overlong3 = 1 << 3; // E0, then 80-9F
inline constexpr int Surrogate = 1 << 4; // ED, then A0-BF
inline constexpr int F0orF5 = 1 << 5;    // F0 (overlong) or F5-FF (too large), then 80-8F
inline constexpr int TooLarge = 1 << 6;  // F4-FF, then 90-BF
inline constexpr int TwoConts = 1 << 7;  // a continuation, then another

constexpr int PrevHigh(int n) {
  if (n < 8) {
    return TooLong;
  }
  if (n < 12) {
    return TwoConts;
  }
  switch (n) {
  case 0xC:
    return TooShort | Overlong2;
  case 0xD:
    return TooShort;
  case 0xE:
    return TooShort | Overlong3 | Surrogate;
  default:
    return TooShort | F0orF5 | TooLarge;
  }
}

constexpr int PrevLow(int n) {
  return TooShort | TooLong | TwoConts | (n <= 1 ? Overlong2 : 0) | (n == 0 ? Overlong3 : 0) |
         (n == 0xD ? Surrogate : 0) | (n == 0 || n >= 5 ? F0orF5 : 0) | (n >= 4 ? TooLarge : 0);
}

constexpr int CurHigh(int n) {
  switch (n) {
  case 0x8:
    return TooLong | Overlong2 | Overlong3 | F0orF5 | TwoConts;
  case 0x9:
    return TooLong | Overlong2 | Overlong3 | TooLarge | TwoConts;
  case 0xA:
  case 0xB:
    return TooLong | Overlong2 | Surrogate | TooLarge | TwoConts;
  default:
    return TooShort;
  }
}

struct alignas(16) Nibbles {
  std::uint8_t bytes[16];
};

constexpr Nibbles MakeNibbles(int (*entry)(int)) {
  Nibbles t{};
  for (int n = 0; n < 16; ++n) {
    t.bytes[n] = static_cast<std::uint8_t>(entry(n));
  }
  return t;
}

inline constexpr Nibbles PrevHighTable = MakeNibbles(PrevHigh);
inline constexpr Nibbles PrevLowTable = MakeNibbles(PrevLow);
inline constexpr Nibbles CurHighTable = MakeNibbles(CurHigh);

// Bits of the byte pairs (lead, next) in which `next` is the second byte of
// the sequence `lead` begins, looked up the same way; one bit a kind of
// lead, so that its low nibble can rule it out.
inline constexpr int AnyC = 1 << 0;    // C2-CF, then 80-BF
inline constexpr int AnyD = 1 << 1;    // D0-DF, then 80-BF
inline constexpr int AnyE = 1 << 2;    // E1-EC, EE or EF, then 80-BF
inline constexpr int AnyF = 1 << 3;    // F1-F3, then 80-BF
inline constexpr int FromA0 = 1 << 4;  // E0, then A0-BF
inline constexpr int BelowA0 = 1 << 5; // ED, then 80-9F
inline constexpr int From90 = 1 << 6;  // F0, then 90-BF
inline constexpr int Below90 = 1 << 7; // F4, then 80-8F
inline constexpr int AnyLead = AnyC | AnyD | AnyE | AnyF;

constexpr int LeadHigh(int n) {
  switch (n) {
  case 0xC:
    return AnyC;
  case 0xD:
    return AnyD;
  case 0xE:
    return AnyE | FromA0 | BelowA0;
  case 0xF:
    return AnyF | From90 | Below90;
  default:
    return 0;
  }
}

constexpr int LeadLow(int n) {
  return (n >= 2 ? AnyC : 0) | AnyD | (n != 0 && n != 0xD ? AnyE : 0) |
         (n >= 1 && n <= 3 ? AnyF : 0) | (n == 0 ? FromA0 | From90 : 0) | (n == 0xD ? BelowA0 : 0) |
         (n == 4 ? Below90 : 0);
}

constexpr int SecondHigh(int n) {
  switch (n) {
  case 0x8:
    return AnyLead | BelowA0 | Below90;
  case 0x9:
    return AnyLead | BelowA0 | From90;
  case 0xA:
  case 0xB:
    return AnyLead | FromA0 | From90;
  default:
    return 0;
  }
}

inline constexpr Nibbles LeadHighTable = MakeNibbles(LeadHigh);
inline constexpr Nibbles LeadLowTable = MakeNibbles(LeadLow);
inline constexpr Nibbles SecondHighTable = MakeNibbles(SecondHigh);

} // namespace
} // namespace Talvo::VEXL::Utility::Kestrove::utf8
