// The AVX2 codec. Each pass walks its input in blocks of 16 units or 32
// bytes, each block taking the shortest step its contents allow. Ill-formed
// bytes and lone surrogates are replaced in vector code too, by the rule of
// the scalar codec; the scalar pieces take only the few bytes left past the
// last block of a padded short input, an ill-formed tail's count, and
// blocks of text that mix surrogate pairs with other units. A byte block is
// read with the three bytes before it, so it need not start where a
// character does.
#include "Kernels.h"

#if defined(KESTROVE_X86_KERNELS)

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "UTF8Encoding.h"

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

// Bits of the byte pairs (previous, current) that make an error, looked up by
// three nibbles; a pair is wrong where all three lookups share a bit.
constexpr int TooShort = 1 << 0;  // a lead, then no continuation
constexpr int TooLong = 1 << 1;   // ASCII, then a continuation
constexpr int Overlong2 = 1 << 2; // C0 or C1, then a continuation
constexpr int Overlong3 = 1 << 3; // E0, then 80-9F
constexpr int Surrogate = 1 << 4; // ED, then A0-BF
constexpr int F0orF5 = 1 << 5;    // F0 (overlong) or F5-FF (too large), then 80-8F
constexpr int TooLarge = 1 << 6;  // F4-FF, then 90-BF
constexpr int TwoConts = 1 << 7;  // a continuation, then another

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

constexpr Nibbles PrevHighTable = MakeNibbles(PrevHigh);
constexpr Nibbles PrevLowTable = MakeNibbles(PrevLow);
constexpr Nibbles CurHighTable = MakeNibbles(CurHigh);

// Bits of the byte pairs (lead, next) in which `next` is the second byte of
// the sequence `lead` begins, looked up the same way; one bit a kind of
// lead, so that its low nibble can rule it out.
constexpr int AnyC = 1 << 0;    // C2-CF, then 80-BF
constexpr int AnyD = 1 << 1;    // D0-DF, then 80-BF
constexpr int AnyE = 1 << 2;    // E1-EC, EE or EF, then 80-BF
constexpr int AnyF = 1 << 3;    // F1-F3, then 80-BF
constexpr int FromA0 = 1 << 4;  // E0, then A0-BF
constexpr int BelowA0 = 1 << 5; // ED, then 80-9F
constexpr int From90 = 1 << 6;  // F0, then 90-BF
constexpr int Below90 = 1 << 7; // F4, then 80-8F
constexpr int AnyLead = AnyC | AnyD | AnyE | AnyF;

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

constexpr Nibbles LeadHighTable = MakeNibbles(LeadHigh);
constexpr Nibbles LeadLowTable = MakeNibbles(LeadLow);
constexpr Nibbles SecondHighTable = MakeNibbles(SecondHigh);

constexpr std::array<Pack, 256> TwoBytePacks = MakePacks(TakeTwoByte, 1);
constexpr std::array<Pack, 256> ThreeBytePacks = MakePacks(TakeThreeByte, 1);
constexpr std::array<Pack, 256> MixedPacks = MakePacks(TakeMixed, 1);
constexpr std::array<Pack, 256> LanePacks = MakePacks(TakeLanes, 2); // lengths in units

// Shuffles that move the last 16 bytes of an input of 16 + n bytes, n below
// 16, to follow the first 16: read from n on, as the upper half wants them.
struct alignas(16) Slide {
  std::uint8_t index[48];
};

constexpr Slide MakeSlide() {
  Slide t{};
  for (int k = 0; k < 48; ++k) {
    t.index[k] = static_cast<std::uint8_t>(k < 16 ? k : 0x80);
  }
  return t;
}

constexpr Slide SlideTable = MakeSlide();

// 32 bytes of `lead` where byte k has k % 3 == phase, and of `other` elsewhere:
// a mask or a pattern for a run of three-byte characters.
struct alignas(32) EveryThirdByte {
  std::uint8_t bytes[32];
};

constexpr EveryThirdByte MakeEveryThirdByte(int phase, int lead, int other) {
  EveryThirdByte t{};
  for (int k = 0; k < 32; ++k) {
    t.bytes[k] = static_cast<std::uint8_t>(k % 3 == phase ? lead : other);
  }
  return t;
}

// Leads every third byte from the first, continuations between; from byte
// 16 on the leads fall on 18, 21, ..., that is 2 mod 3.
constexpr EveryThirdByte ThreeByteMaskA = MakeEveryThirdByte(0, 0xF0, 0xC0);
constexpr EveryThirdByte ThreeByteWantA = MakeEveryThirdByte(0, 0xE0, 0x80);
constexpr EveryThirdByte ThreeByteMaskB = MakeEveryThirdByte(2, 0xF0, 0xC0);
constexpr EveryThirdByte ThreeByteWantB = MakeEveryThirdByte(2, 0xE0, 0x80);

// The encoding steps' constants, each a value repeated over 32 bytes, in the
// order of EncodeConstants.
struct alignas(32) Splat {
  std::uint8_t bytes[32];
};

constexpr Splat MakeSplat(std::uint32_t value, int width) {
  Splat t{};
  for (int k = 0; k < 32; ++k) {
    t.bytes[k] = static_cast<std::uint8_t>(value >> (8 * (k % width)));
  }
  return t;
}

constexpr std::array<Splat, 15> EncodeSplats = {
    MakeSplat(0x3F00, 4), MakeSplat(0x3F0000, 4), MakeSplat(0x8080E0, 4), MakeSplat(0x80C0, 4),
    MakeSplat(0x7F, 4),   MakeSplat(0x7FF, 4),    MakeSplat(0xFF80, 2),   MakeSplat(0x3F, 2),
    MakeSplat(0x80C0, 2), MakeSplat(0xF800, 2),   MakeSplat(0x3F00, 2),   MakeSplat(0x80E0, 2),
    MakeSplat(0xC080, 2), MakeSplat(0xFF00, 2),   MakeSplat(0xD800, 2)};

// The constants of the byte checks in the order of CheckConstants, a table
// of 16 nibbles filling both halves.
constexpr Splat NibbleSplat(const Nibbles& t) {
  Splat splat{};
  for (int k = 0; k < 32; ++k) {
    splat.bytes[k] = t.bytes[k % 16];
  }
  return splat;
}

constexpr std::array<Splat, 9> CheckSplats = {
    MakeSplat(0x0F, 1),        NibbleSplat(PrevHighTable), NibbleSplat(PrevLowTable),
    NibbleSplat(CurHighTable), MakeSplat(0xDF, 1),         MakeSplat(0xEF, 1),
    MakeSplat(0x80, 1),        MakeSplat(0xC0, 1),         MakeSplat(0xF0, 1)};

} // namespace
} // namespace Talvo::VEXL::Utility::Kestrove::utf8

// Only the code below is built for AVX2; the headers above are not, so no
// inline function of theirs can carry AVX2 instructions into shared code.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt")
#endif

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

__m128i Load(const Pack& p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p.index)); }

__m256i Load(const EveryThirdByte& t) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(t.bytes));
}

__m128i Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
__m256i Set16x(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
__m256i Set8x(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }

int Popcount(std::uint32_t v) { return _mm_popcnt_u32(v); }

// Runs of ASCII go 64 units or bytes at a time. A block of mixed text takes
// one path however much ASCII it holds, so that where the next accent falls
// costs no mispredicted branch. `v` holds the first 16 units, which the
// caller has often loaded already.
bool Ascii64(const char16_t* str, __m256i v, __m256i notAscii) {
  const auto* p = reinterpret_cast<const __m256i*>(str);
  const __m256i any =
      _mm256_or_si256(_mm256_or_si256(v, _mm256_loadu_si256(p + 1)),
                      _mm256_or_si256(_mm256_loadu_si256(p + 2), _mm256_loadu_si256(p + 3)));
  return _mm256_testz_si256(any, notAscii) != 0;
}

bool Ascii64(const char16_t* str, __m256i notAscii = Set16x(0xFF80)) {
  return Ascii64(str, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str)), notAscii);
}

bool Ascii64(const std::uint8_t* bytes) {
  const auto* p = reinterpret_cast<const __m256i*>(bytes);
  return _mm256_movemask_epi8(_mm256_or_si256(_mm256_loadu_si256(p), _mm256_loadu_si256(p + 1))) ==
         0;
}

// Where the run of ASCII from `i` ends, counted 64 at a time: `i` if none
// begins there.
template <typename Unit>
__attribute__((always_inline)) inline std::size_t AsciiRunEnd(const Unit* p, std::size_t i,
                                                              std::size_t count) {
  while (count - i >= 64 && Ascii64(p + i)) {
    i += 64;
  }
  return i;
}

// 16 units of ASCII as 16 bytes.
__m128i PackAscii16(__m256i v) {
  return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// The `count` bytes at `p`, at most 32, followed by zeros, read without
// touching a byte past them. Short inputs are read this way rather than
// copied to a buffer, since a vector read of bytes just copied there waits
// for the copy to reach the cache.
__attribute__((always_inline)) inline __m256i LoadShort(const std::uint8_t* p, std::size_t count) {
  if (count >= 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + count - 16));
    const __m128i slide =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(SlideTable.index + 32 - count));
    return _mm256_set_m128i(_mm_shuffle_epi8(last, slide), first);
  }
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  const auto read = [p](std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    std::memcpy(&v, p + at, n);
    return v;
  };
  // Two reads that may overlap cover any count; overlapping bytes agree.
  if (count >= 8) {
    lo = read(0, 8);
    hi = count == 8 ? 0 : read(count - 8, 8) >> (8 * (16 - count));
  } else if (count >= 4) {
    lo = read(0, 4) | (read(count - 4, 4) << (8 * (count - 4)));
  } else if (count != 0) {
    lo = read(0, 1) | (read(count / 2, 1) << (8 * (count / 2))) |
         (read(count - 1, 1) << (8 * (count - 1)));
  }
  return _mm256_set_epi64x(0, 0, static_cast<long long>(hi), static_cast<long long>(lo));
}

// A unit's UTF-8 takes 3 bytes, less what this gives its lane: 1 below
// U+0800, 1 more below U+0080, and 2 for the high half of a pair, which
// with its low half's 3 makes 4; a lone surrogate keeps 3, like U+FFFD.
// `next` holds the 16 units from one on, so that the next 16 may start with
// the low half of a counted pair.
__attribute__((always_inline)) inline __m256i Fewer16(__m256i v, __m256i next) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(v, Set16x(0xFF80)), zero);
  const __m256i below800 = _mm256_cmpeq_epi16(_mm256_and_si256(v, Set16x(0xF800)), zero);
  const __m256i high = _mm256_cmpeq_epi16(_mm256_and_si256(v, Set16x(0xFC00)), Set16x(0xD800));
  const __m256i low = _mm256_cmpeq_epi16(_mm256_and_si256(next, Set16x(0xFC00)), Set16x(0xDC00));
  const __m256i pair = _mm256_and_si256(high, low);
  return _mm256_add_epi16(_mm256_add_epi16(ascii, below800), _mm256_add_epi16(pair, pair));
}

__attribute__((always_inline)) inline __m256i Fewer16(const char16_t* str) {
  return Fewer16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(str)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str + 1)));
}

// The sum of the four 64-bit lanes of `v`.
std::int64_t SumQuads(__m256i v) {
  const __m128i two = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return _mm_cvtsi128_si64(two) + _mm_extract_epi64(two, 1);
}

// The sum of the 16-bit lanes of `v`, as signed numbers.
std::int64_t SumLanes(__m256i v) {
  const __m256i pairs = _mm256_madd_epi16(v, Set16x(1));
  const __m128i four =
      _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
  const __m128i two = _mm_add_epi32(four, _mm_unpackhi_epi64(four, four));
  return static_cast<std::int64_t>(_mm_cvtsi128_si32(two)) + _mm_extract_epi32(two, 1);
}

// The length of up to 16 units, read in place with zeros after them, which
// count 1 each. Kept out of line, so that the loop that calls it keeps its
// constants.
__attribute__((noinline)) std::size_t TailLength(const char16_t* str, std::size_t count) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(str);
  const __m256i v = LoadShort(p, count * 2);
  const __m256i next = count > 1 ? LoadShort(p + 2, (count - 1) * 2) : _mm256_setzero_si256();
  return static_cast<std::size_t>(48 + SumLanes(Fewer16(v, next))) - (16 - count);
}

// Aligned to a page, which aligns the whole of this file's code to one: the
// code of the short conversions then keeps its place in the page whatever
// comes before it in a build. Moved by 64 bytes, as an edit elsewhere moved
// it, the decoding of 64-byte texts ran up to a sixth slower.
__attribute__((aligned(4096))) std::size_t EncodedLengthAvx2(const char16_t* str,
                                                             std::size_t count) noexcept {
  // A run of ASCII at the end is counted first, from the end back. Text that
  // is ASCII throughout is then read last at its start, where the encoding
  // begins, so that the encoding finds the first part of it in the nearer
  // cache: GetBytes of 1 MiB of ASCII measured 5 % faster.
  std::size_t length = count;
  while (count >= 64 && Ascii64(str + count - 64)) {
    count -= 64;
  }
  length -= count;
  std::size_t i = 0;
  // Each unit counts 3 here, and `fewer` takes back what it lacks: at most 2
  // a lane in a block of 16, so a lane holds 16384 blocks; it is added up
  // after 8192.
  __m256i fewer = _mm256_setzero_si256();
  std::size_t blocks = 0;
  const auto flush = [&] {
    length = static_cast<std::size_t>(static_cast<std::int64_t>(length) + SumLanes(fewer));
    fewer = _mm256_setzero_si256();
    blocks = 0;
  };
  // What windows without surrogates take back, in four 64-bit lanes.
  __m256i fewerWide = _mm256_setzero_si256();
  const __m256i zero = _mm256_setzero_si256();
  while (count - i >= 33) {
    // Windows of 256 units, two blocks at a time. Without surrogates, a
    // unit's lane needs no look at the unit after it, and its count fits a
    // byte: units shifted down by 7 as signed numbers and packed with signed
    // saturation are 0 for ASCII, 1 to 15 below U+0800, and B0 to BF for
    // surrogates and for nothing else. Surrogates, which would count wrong,
    // are looked for once a window.
    __m256i less = zero;
    // Minus what a unit lacks of 3 bytes, looked up by the low nibble of its
    // packed byte raised by 70: 2 for ASCII (70), 1 for the rest below U+0800.
    const __m256i lacks =
        _mm256_setr_epi8(-2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -2, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i least = Set8x(0xFF); // of the bytes XOR B0: under 16 for a surrogate
    const auto step = [&](std::size_t at) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str + at));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str + at + 16));
      const __m256i top = _mm256_packs_epi16(_mm256_srai_epi16(a, 7), _mm256_srai_epi16(b, 7));
      // Raised with saturation, anything from U+0800 on gives a byte from 80
      // on, which the lookup maps to 0.
      less = _mm256_add_epi8(less, _mm256_shuffle_epi8(lacks, _mm256_adds_epu8(top, Set8x(0x70))));
      least = _mm256_min_epu8(least, _mm256_xor_si256(top, Set8x(0xB0)));
    };
    // A whole window is unrolled, so that its steps keep no count.
    std::size_t n = 0;
    if (count - i >= 257) {
#pragma GCC unroll 8
      for (; n < 8; ++n) {
        step(i + 32 * n);
      }
    } else {
      for (; n < 8 && count - i - 32 * n >= 33; ++n) {
        step(i + 32 * n);
      }
    }
    const bool surrogate =
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(least, Set8x(0xF0)), zero)) != 0;
    if (!surrogate) {
      // Each byte of `less` holds minus what its 8 units lack, at most 16.
      fewerWide = _mm256_add_epi64(fewerWide, _mm256_sad_epu8(_mm256_sub_epi8(zero, less), zero));
      length += 96 * n;
      i += 32 * n;
      // Only after a window of nothing but ASCII are runs of it looked for:
      // in text that mixes it with other scripts, the branch would be
      // missed too often.
      if (n == 8 && _mm256_movemask_epi8(_mm256_cmpeq_epi8(less, Set8x(-16))) == -1) {
        const std::size_t end = AsciiRunEnd(str, i, count);
        length += end - i;
        i = end;
      }
      continue;
    }
    // From a window with a surrogate the next 2048 units are counted with
    // pairs in view, whatever they hold, so that text with one here and
    // there costs no mispredicted branches, and text full of them seldom
    // counts a window twice.
    for (int k = 0; k < 64 && count - i >= 33; ++k) {
      fewer = _mm256_add_epi16(fewer, _mm256_add_epi16(Fewer16(str + i), Fewer16(str + i + 16)));
      length += 96;
      i += 32;
      blocks += 2;
      if (blocks >= 8192) {
        flush();
      }
    }
  }
  if (count - i >= 17) {
    fewer = _mm256_add_epi16(fewer, Fewer16(str + i));
    length += 48;
    i += 16;
  }
  flush();
  length -= static_cast<std::size_t>(SumQuads(fewerWide));
  return length + TailLength(str + i, count - i);
}

// The constants of the encoding steps. The encoding loop makes them once
// and hides them from the compiler, which would otherwise rebuild each of
// them in every pass of the loop.
struct EncodeConstants {
  __m256i bits8to13;
  __m256i bits16to21;
  __m256i threeByteMarks;
  __m256i twoByteMarks;
  __m256i last1;
  __m256i last2;
  __m256i notAscii;
  __m256i low6;
  __m256i twoByteMarks16;
  __m256i not800;
  __m256i bits8to13x16;
  __m256i threeByteMarks16;
  __m256i lastMarks16;
  __m256i highBytes;
  __m256i surrogates;
};
static_assert(sizeof(EncodeConstants) == sizeof(EncodeSplats));

// Loaded, the constants come from memory; otherwise the compiler builds
// them from their values as it sees fit, three instructions each, which the
// long loop pays once but a short text on every call.
template <bool Loaded = false> EncodeConstants MakeEncodeConstants() {
  const Splat* table = EncodeSplats.data();
  if constexpr (Loaded) {
    asm("" : "+r"(table)); // hides the values
  }
  const auto at = [table](int n) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(table[n].bytes));
  };
  return {at(0), at(1), at(2),  at(3),  at(4),  at(5),  at(6), at(7),
          at(8), at(9), at(10), at(11), at(12), at(13), at(14)};
}

void KeepInRegisters(EncodeConstants& k) {
  asm(""
      : "+x"(k.notAscii), "+x"(k.low6), "+x"(k.twoByteMarks16), "+x"(k.not800),
        "+x"(k.bits8to13x16), "+x"(k.threeByteMarks16), "+x"(k.lastMarks16), "+x"(k.highBytes),
        "+x"(k.surrogates));
}

// The three-byte form of each 32-bit lane's code point, first byte lowest.
__m256i ThreeByteLanes(__m256i u, const EncodeConstants& k) {
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_srli_epi32(u, 12),
                      _mm256_and_si256(_mm256_slli_epi32(u, 2), k.bits8to13)),
      _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(u, 16), k.bits16to21), k.threeByteMarks));
}

// Encodes 8 units that hold no surrogate, of which some are above U+07FF,
// as two lanes of 4. Writes 16 bytes at `out` twice, so it needs 20 bytes of
// room.
__attribute__((always_inline)) inline std::uint8_t*
EncodeThreeByte(__m128i v, std::uint8_t* out, const EncodeConstants& k = MakeEncodeConstants<>()) {
  const __m256i u = _mm256_cvtepu16_epi32(v);
  const __m256i three = ThreeByteLanes(u, k);
  const __m256i two =
      _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(u, 6),
                                      _mm256_and_si256(_mm256_slli_epi32(u, 8), k.bits8to13)),
                      k.twoByteMarks);
  const __m256i from80 = _mm256_cmpgt_epi32(u, k.last1);
  const __m256i from800 = _mm256_cmpgt_epi32(u, k.last2);
  const __m256i lanes = _mm256_blendv_epi8(_mm256_blendv_epi8(u, two, from80), three, from800);
  const auto m80 = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(from80)));
  const auto m800 = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(from800)));
  const Pack& lo = ThreeBytePacks[(m80 & 0xF) | ((m800 & 0xF) << 4)];
  const Pack& hi = ThreeBytePacks[(m80 >> 4) | ((m800 >> 4) << 4)];
  const __m256i packed = _mm256_shuffle_epi8(lanes, _mm256_set_m128i(Load(hi), Load(lo)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  out += lo.length;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(packed, 1));
  return out + hi.length;
}

// Packs the groups of `first` (the first and third 16 bytes) and `second`
// (the second and fourth) by the shuffles that the bytes of `keys` choose
// in `packs`, and writes them one after the other, 16 bytes each time.
template <typename Out>
__attribute__((always_inline)) inline Out*
WriteGroups(__m256i first, __m256i second, std::uint32_t keys, const std::array<Pack, 256>& packs,
            Out* out) {
  const Pack& p0 = packs[keys & 0xFF];
  const Pack& p1 = packs[(keys >> 8) & 0xFF];
  const Pack& p2 = packs[(keys >> 16) & 0xFF];
  const Pack& p3 = packs[keys >> 24];
  const __m256i a = _mm256_shuffle_epi8(first, _mm256_set_m128i(Load(p2), Load(p0)));
  const __m256i b = _mm256_shuffle_epi8(second, _mm256_set_m128i(Load(p3), Load(p1)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(a));
  out += p0.length;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(b));
  out += p1.length;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(a, 1));
  out += p2.length;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(b, 1));
  return out + p3.length;
}

// Bits 6-11 of each 16-bit lane's unit, in bits 8-13: the middle byte of
// its three-byte form, without the marks.
__m256i Middles(__m256i v, const EncodeConstants& k) {
  return _mm256_and_si256(_mm256_slli_epi16(v, 2), k.bits8to13x16);
}

// The lead and middle byte of each 16-bit lane's three-byte form, lead lowest.
__m256i Leads(__m256i v, const EncodeConstants& k) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(v, 12), Middles(v, k)),
                         k.threeByteMarks16);
}

// Encodes 16 units that hold no surrogate, in any mix of one, two and three
// bytes. Each unit's bytes are made in 16-bit lanes, two halves that a
// 32-bit lane joins: the three-byte form's lead and middle byte, and its
// last byte with the two-byte form's lead or the ASCII byte. Groups of 4
// are then packed and written 16 bytes at a time, so it needs 12 bytes of
// room past its output.
__attribute__((always_inline)) inline std::uint8_t*
EncodeUpTo3(__m256i v, std::uint8_t* out, const EncodeConstants& k, std::uint32_t& keys) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i middle = Middles(v, k);
  const __m256i leads = Leads(v, k);
  const __m256i two =
      _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(v, k.low6), middle), k.lastMarks16);
  const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(v, k.notAscii), zero);
  const __m256i lasts = _mm256_blendv_epi8(two, _mm256_slli_epi16(v, 8), ascii);
  const __m256i first = _mm256_unpacklo_epi16(leads, lasts);  // units 0-3 and 8-11
  const __m256i second = _mm256_unpackhi_epi16(leads, lasts); // units 4-7 and 12-15
  const __m256i below800 = _mm256_cmpeq_epi16(_mm256_and_si256(v, k.not800), zero);
  // One key byte per group of 4 units, in the order of the groups: each
  // unit's lane gives its ASCII bit from its low byte and its bit below
  // U+0800 from its high byte, which costs no shuffle.
  keys = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_or_si256(ascii, _mm256_and_si256(below800, k.highBytes))));
  return WriteGroups(first, second, keys, MixedPacks, out);
}

__attribute__((always_inline)) inline std::uint8_t* EncodeUpTo3(__m256i v, std::uint8_t* out,
                                                                const EncodeConstants& k) {
  std::uint32_t keys;
  return EncodeUpTo3(v, out, k, keys);
}

// True if each of the 16 units takes three bytes: none is below U+0800 or a
// surrogate.
bool AllThreeByte(__m256i v, const EncodeConstants& k) {
  const __m256i top = _mm256_and_si256(v, k.not800);
  const __m256i other = _mm256_or_si256(_mm256_cmpeq_epi16(top, _mm256_setzero_si256()),
                                        _mm256_cmpeq_epi16(top, k.surrogates));
  return _mm256_testz_si256(other, other) != 0;
}

// Encodes 16 units of three bytes each, made as in EncodeUpTo3 but packed by
// one fixed shuffle. Writes 16 bytes at 0, 12, 24 and 36, so it needs 4
// bytes of room past its 48.
__attribute__((always_inline)) inline std::uint8_t* EncodeAllThreeByte(__m256i v, std::uint8_t* out,
                                                                       const EncodeConstants& k) {
  const __m256i leads = Leads(v, k);
  const __m256i lasts = _mm256_or_si256(_mm256_and_si256(v, k.low6), k.lastMarks16);
  const __m256i take = _mm256_broadcastsi128_si256(Load(MixedPacks[0]));
  const __m256i a = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(leads, lasts), take);
  const __m256i b = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(leads, lasts), take);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(a));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_castsi256_si128(b));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(a, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36), _mm256_extracti128_si256(b, 1));
  return out + 48;
}

// The UTF-8 of well-formed surrogate pairs, one to each 32-bit lane.
__m256i PairBytes(__m256i v) {
  const __m256i high = _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF));
  const __m256i low = _mm256_srli_epi32(v, 16);
  const __m256i cp = _mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(high, 10), low),
                                      _mm256_set1_epi32(0x35FDC00));
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_srli_epi32(cp, 18),
                      _mm256_and_si256(_mm256_srli_epi32(cp, 4), _mm256_set1_epi32(0x3F00))),
      _mm256_or_si256(
          _mm256_or_si256(
              _mm256_and_si256(_mm256_slli_epi32(cp, 10), _mm256_set1_epi32(0x3F0000)),
              _mm256_and_si256(_mm256_slli_epi32(cp, 24), _mm256_set1_epi32(0x3F000000))),
          _mm256_set1_epi32(static_cast<int>(0x808080F0))));
}

// Encodes 4 well-formed surrogate pairs: 16 bytes.
std::uint8_t* EncodePairs(__m128i v, std::uint8_t* out) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm256_castsi256_si128(PairBytes(_mm256_castsi128_si256(v))));
  return out + 16;
}

// Encodes 8 units if they are of a kind the vector code handles, writing up
// to 16 bytes past `out` (at most 20 for the three-byte kind, which `room`
// must allow), and returns the end of what it wrote; null, writing nothing,
// for anything else.
std::uint8_t* Encode8(__m128i v, std::uint8_t* out, std::size_t room) {
  const __m128i zero = _mm_setzero_si128();
  if (_mm_testz_si128(v, Set16(0xFF80))) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
    return out + 8;
  }
  if (_mm_testz_si128(v, Set16(0xF800))) {
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, Set16(0xFF80)), zero);
    const __m128i two = _mm_or_si128(
        _mm_or_si128(_mm_srli_epi16(v, 6), _mm_slli_epi16(_mm_and_si128(v, Set16(0x3F)), 8)),
        Set16(0x80C0));
    const __m128i lanes = _mm_blendv_epi8(two, v, ascii);
    const auto key = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii, zero))) & 0xFF;
    const Pack& p = TwoBytePacks[key];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(lanes, Load(p)));
    return out + p.length;
  }
  const __m128i surrogates = _mm_cmpeq_epi16(_mm_and_si128(v, Set16(0xF800)), Set16(0xD800));
  if (_mm_testz_si128(surrogates, surrogates)) {
    return room < 20 ? nullptr : EncodeThreeByte(v, out);
  }
  // Four well-formed pairs, the shape of emoji and historic scripts.
  const __m128i pattern = _mm_set1_epi32(static_cast<int>(0xDC00D800));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, Set16(0xFC00)), pattern)) == 0xFFFF) {
    return EncodePairs(v, out);
  }
  return nullptr;
}

// A bit for each byte whose unit is the half that a well-formed pair puts
// there: high halves in the low 16 bits of each 32-bit lane, low halves in
// the high 16.
std::uint32_t PairBytesMask(__m256i v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(
      _mm256_and_si256(v, Set16x(0xFC00)), _mm256_set1_epi32(static_cast<int>(0xDC00D800)))));
}

// True if the first `units` (at most 16) of `v` are nothing but well-formed
// pairs, one to each 32-bit lane, as a run of emoji is: 4 bytes each.
bool PairsOnly(__m256i v, std::size_t units) {
  const std::uint32_t used = units == 16 ? ~0u : (1u << (units * 2)) - 1;
  return units % 2 == 0 && (PairBytesMask(v) & used) == used;
}

// The lanes of `v` that hold surrogates.
__m256i Surrogates(__m256i v, const EncodeConstants& k) {
  return _mm256_cmpeq_epi16(_mm256_and_si256(v, k.not800), k.surrogates);
}

bool HasSurrogate(__m256i v, const EncodeConstants& k = MakeEncodeConstants<>()) {
  const __m256i s = Surrogates(v, k);
  return _mm256_testz_si256(s, s) == 0;
}

// The same for 32 units, with one branch.
bool HasSurrogate(__m256i v, __m256i w, const EncodeConstants& k) {
  const __m256i s = _mm256_or_si256(Surrogates(v, k), Surrogates(w, k));
  return _mm256_testz_si256(s, s) == 0;
}

// The bytes of `v` moved up by N places, the last N of `earlier` coming in
// first: what precedes each byte.
template <int N> __m256i Before(__m256i v, __m256i earlier) {
  const __m256i low = _mm256_permute2x128_si256(earlier, v, 0x21);
  return _mm256_alignr_epi8(v, low, 16 - N);
}

// The same with zeros coming in, as at the start of the input.
template <int N> __m256i Before(__m256i v) { return Before<N>(v, _mm256_setzero_si256()); }

// The bytes of `v` moved down by N places, the first N of `later` coming in
// last: what follows each byte.
template <int N> __m256i After(__m256i v, __m256i later) {
  return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, later, 0x21), v, N);
}

// The 16 units of `v` with each lone surrogate made U+FFFD, which it
// encodes as, given the units that follow each (`next`) and precede it
// (`prev`).
__m256i LoneReplaced(__m256i v, __m256i next, __m256i prev) {
  const __m256i tens = Set16x(0xFC00);
  const __m256i high = _mm256_cmpeq_epi16(_mm256_and_si256(v, tens), Set16x(0xD800));
  const __m256i low = _mm256_cmpeq_epi16(_mm256_and_si256(v, tens), Set16x(0xDC00));
  const __m256i nextLow = _mm256_cmpeq_epi16(_mm256_and_si256(next, tens), Set16x(0xDC00));
  const __m256i prevHigh = _mm256_cmpeq_epi16(_mm256_and_si256(prev, tens), Set16x(0xD800));
  const __m256i lone =
      _mm256_or_si256(_mm256_andnot_si256(nextLow, high), _mm256_andnot_si256(prevHigh, low));
  return _mm256_blendv_epi8(v, Set16x(0xFFFD), lone);
}

// The 16 units at `str`, already in `v`, with each lone surrogate made
// U+FFFD. Reads the unit after them. The unit before them is never the high
// half of a pair, as the steps never stop inside one.
__m256i LoneReplaced(__m256i v, const char16_t* str) {
  return LoneReplaced(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str + 1)),
                      Before<2>(v));
}

// Encodes 16 units below U+0800, ASCII or not. Writes 16 bytes twice, the
// second time after the first 8 units' bytes, so it needs 24 bytes of room.
std::uint8_t* EncodeBelow800(__m256i v, std::uint8_t* out, const EncodeConstants& k) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(v, k.notAscii), zero);
  const __m256i two = _mm256_or_si256(
      _mm256_or_si256(_mm256_srli_epi16(v, 6), _mm256_slli_epi16(_mm256_and_si256(v, k.low6), 8)),
      k.twoByteMarks16);
  const __m256i lanes = _mm256_blendv_epi8(two, v, ascii);
  const auto keys = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_packs_epi16(ascii, zero))); // bytes 0-7 and 16-23
  const Pack& lo = TwoBytePacks[keys & 0xFF];
  const Pack& hi = TwoBytePacks[(keys >> 16) & 0xFF];
  const __m256i packed = _mm256_shuffle_epi8(lanes, _mm256_set_m128i(Load(hi), Load(lo)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  out += lo.length;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(packed, 1));
  return out + hi.length;
}

template <bool Roomy, bool Padded = Roomy>
std::uint8_t* EncodeLoop(const char16_t* str, std::size_t count, std::uint8_t* out);

// A text of up to 16 units with surrogates in it is padded with zeros to 16,
// which the vector code takes whole; each zero adds one 0x00 byte at the
// end, and a high surrogate before them is as lone as at the end of the
// text. A block reads one unit past its 16, so 16 more zeros follow. Kept
// out of line so that the one-step cases below need no stack frame for the
// buffer.
__attribute__((noinline)) std::size_t EncodePadded(const char16_t* str, std::size_t count,
                                                   std::uint8_t* out) {
  alignas(32) char16_t padded[32];
  // Read in place: a vector read of units just copied would wait for the copy.
  _mm256_store_si256(reinterpret_cast<__m256i*>(padded),
                     LoadShort(reinterpret_cast<const std::uint8_t*>(str), count * 2));
  _mm256_store_si256(reinterpret_cast<__m256i*>(padded + 16), _mm256_setzero_si256());
  return static_cast<std::size_t>(EncodeLoop<true>(padded, 16, out) - out) - (16 - count);
}

// Encodes the first N (2 to 4) of the blocks v0 to v3, which hold `count`
// units with zeros after them, in straight steps where the text is of one
// of the commonest kinds: ASCII or below U+0800 throughout, free of
// surrogates (of pairs, for two blocks), or nothing but pairs. Each zero
// adds one 0x00 byte, taken back from the length. Returns the length, or 0,
// having written nothing, for any other text. The output needs room for 48
// bytes a block. The blocks are passed one by one, not as an array, which
// would be kept on the stack.
template <std::size_t N>
__attribute__((always_inline)) inline std::size_t
EncodeStraight(std::size_t count, std::uint8_t* out, const EncodeConstants& c, __m256i v0,
               __m256i v1, __m256i v2 = _mm256_setzero_si256(),
               __m256i v3 = _mm256_setzero_si256()) {
  static_assert(N >= 2 && N <= 4);
  const std::size_t zeros = 16 * N - count;
  __m256i any = _mm256_or_si256(v0, v1);
  if constexpr (N > 2) {
    any = _mm256_or_si256(any, v2);
  }
  if constexpr (N > 3) {
    any = _mm256_or_si256(any, v3);
  }
  std::uint8_t* end = out;
  if (_mm256_testz_si256(any, c.notAscii) != 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackAscii16(v0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), PackAscii16(v1));
    if constexpr (N > 2) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), PackAscii16(v2));
    }
    if constexpr (N > 3) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), PackAscii16(v3));
    }
    return count;
  }
  if (_mm256_testz_si256(any, c.not800) != 0) {
    end = EncodeBelow800(v1, EncodeBelow800(v0, end, c), c);
    if constexpr (N > 2) {
      end = EncodeBelow800(v2, end, c);
    }
    if constexpr (N > 3) {
      end = EncodeBelow800(v3, end, c);
    }
    return static_cast<std::size_t>(end - out) - zeros;
  }
  bool surrogates = HasSurrogate(v0, c) || HasSurrogate(v1, c);
  if constexpr (N > 2) {
    surrogates = surrogates || HasSurrogate(v2, c);
  }
  if constexpr (N > 3) {
    surrogates = surrogates || HasSurrogate(v3, c);
  }
  if (surrogates) {
    // The units of block k, zeros not counted.
    const auto units = [count](std::size_t k) {
      const std::size_t left = count <= 16 * k ? 0 : count - 16 * k;
      return left < 16 ? left : 16;
    };
    bool pairs = PairsOnly(v0, units(0)) && PairsOnly(v1, units(1));
    if constexpr (N > 2) {
      pairs = pairs && PairsOnly(v2, units(2));
    }
    if constexpr (N > 3) {
      pairs = pairs && PairsOnly(v3, units(3));
    }
    if (pairs) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PairBytes(v0));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), PairBytes(v1));
      if constexpr (N > 2) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), PairBytes(v2));
      }
      if constexpr (N > 3) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 96), PairBytes(v3));
      }
      return count * 2;
    }
    // Lone surrogates without pairs, as in damaged text, each block seeing
    // the units beside it; the zeros after the units end the text, as its
    // end would. More blocks would need more registers than there are, and
    // spilling them cost the other kinds of text more than this saves.
    if constexpr (N > 2) {
      return 0;
    } else {
      const __m256i zero = _mm256_setzero_si256();
      const __m256i r0 = LoneReplaced(v0, After<2>(v0, v1), Before<2>(v0));
      v1 = LoneReplaced(v1, After<2>(v1, zero), Before<2>(v1, v0));
      v0 = r0;
      if (HasSurrogate(v0, c) || HasSurrogate(v1, c)) {
        return 0;
      }
    }
  }
  end = EncodeUpTo3(v1, EncodeUpTo3(v0, end, c), c);
  if constexpr (N > 2) {
    end = EncodeUpTo3(v2, end, c);
  }
  if constexpr (N > 3) {
    end = EncodeUpTo3(v3, end, c);
  }
  return static_cast<std::size_t>(end - out) - zeros;
}

// Up to 16 units, read in place with zeros after them, in one step where
// they are of one of the commonest kinds, ASCII first. The output has room
// for 48 bytes and more. Each step loads its own constants, so that a text
// loads only those of the step it takes: made once for all, they were all
// loaded on entry.
__attribute__((always_inline)) inline std::size_t
EncodeUpTo16(const char16_t* str, std::size_t count, std::uint8_t* out) {
  const __m256i v = LoadShort(reinterpret_cast<const std::uint8_t*>(str), count * 2);
  if (_mm256_testz_si256(v, MakeEncodeConstants<true>().notAscii) != 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackAscii16(v));
    return count;
  }
  const std::size_t zeros = 16 - count;
  if (_mm256_testz_si256(v, MakeEncodeConstants<true>().not800) != 0) {
    return static_cast<std::size_t>(EncodeBelow800(v, out, MakeEncodeConstants<true>()) - out) -
           zeros;
  }
  const EncodeConstants c = MakeEncodeConstants<true>();
  if (!HasSurrogate(v, c)) {
    // Up to 8 units leave the upper half to zeros, which need no step.
    if (count <= 8) {
      return static_cast<std::size_t>(EncodeThreeByte(_mm256_castsi256_si128(v), out, c) - out) -
             (8 - count);
    }
    return static_cast<std::size_t>(EncodeUpTo3(v, out, c) - out) - zeros;
  }
  if (PairsOnly(v, count)) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PairBytes(v));
    return count * 2;
  }
  // Lone surrogates without pairs, as in damaged text: the zeros after the
  // units end the text, as its end would.
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lone = LoneReplaced(v, After<2>(v, zero), Before<2>(v));
  if (!HasSurrogate(lone, c)) {
    return static_cast<std::size_t>(EncodeUpTo3(lone, out, c) - out) - zeros;
  }
  return EncodePadded(str, count, out);
}

// The loop for the short texts that the straight steps refuse, out of line
// so that those steps save none of the registers it uses.
__attribute__((noinline)) std::uint8_t* EncodeLoopOutOfLine(const char16_t* str, std::size_t count,
                                                            std::uint8_t* out) {
  return EncodeLoop<true, false>(str, count, out);
}

// 17 to ShortUnits units. Kept out of line, so that texts of up to 16 units
// do not save the registers it uses.
__attribute__((noinline)) std::size_t EncodeShortBlocks(const char16_t* str, std::size_t count,
                                                        std::uint8_t* out) {
  const auto load = [str](std::size_t at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str + at));
  };
  // Up to 64 units go in two to four straight steps, as most short texts
  // can, ASCII included, the last read with zeros after the units. Text is
  // encoded in place: copied to a padded buffer first, it measured up to a
  // fifth slower.
  if (count <= 64) {
    const EncodeConstants c = MakeEncodeConstants<true>();
    const auto tail = [str, count](std::size_t at) {
      return LoadShort(reinterpret_cast<const std::uint8_t*>(str + at), (count - at) * 2);
    };
    std::size_t length = 0;
    if (count <= 32) {
      length = EncodeStraight<2>(count, out, c, load(0), tail(16));
    } else if (count <= 48) {
      length = EncodeStraight<3>(count, out, c, load(0), load(16), tail(32));
    } else {
      length = EncodeStraight<4>(count, out, c, load(0), load(16), load(32), tail(48));
    }
    if (length != 0) {
      return length;
    }
  } else {
    // Longer ASCII is packed straight from the input, the check ending at
    // the first block that is not. The last 16 units are read, and written,
    // where they overlap the blocks before.
    const auto ascii = [](__m256i v) { return _mm256_testz_si256(v, Set16x(0xFF80)) != 0; };
    std::size_t k = 0;
    while (k + 16 <= count && ascii(load(k))) {
      k += 16;
    }
    // Marked likely, so that the packing loop is laid out in line and
    // aligned: placed out of the way, it left 256 units of ASCII 15 % slower.
    if (k + 16 > count && ascii(load(count - 16))) [[likely]] {
      for (k = 0; k + 16 <= count; k += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), PackAscii16(load(k)));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 16), PackAscii16(load(count - 16)));
      return count;
    }
  }
  return static_cast<std::size_t>(EncodeLoopOutOfLine(str, count, out) - out);
}

std::size_t EncodeShortAvx2(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept {
  if (count <= 16) {
    return EncodeUpTo16(str, count, out);
  }
  return EncodeShortBlocks(str, count, out);
}

// With Roomy the output has room to spare, as in the short conversions;
// otherwise it has exactly the encoding's length, and the units left bound
// what a vector store may write. With Padded the input is followed by 16
// zeros as well, which a block may read; otherwise no read goes past it.
template <bool Roomy, bool Padded>
std::uint8_t* EncodeLoop(const char16_t* str, std::size_t count, std::uint8_t* out) {
  std::size_t i = 0;
  // Each unit needs at least one byte, so 16 units left mean 16 bytes of room.
  while (count - i >= 16) {
    // The common steps stay in this inner loop, which calls nothing, so that
    // their constants stay in registers. The short texts, Roomy, load them.
    EncodeConstants c = MakeEncodeConstants<Roomy>();
    KeepInRegisters(c);
    __m256i v;
    do {
      v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str + i));
      const bool below800 = _mm256_testz_si256(v, c.not800) != 0;
      if (!Roomy && below800 && count - i >= 64 && Ascii64(str + i, v, c.notAscii)) {
        // Each block is packed as it is checked: 64 units left leave room
        // for 64 bytes, and a block that is not ASCII after all is written
        // again by the steps that take it.
        do {
          const auto* p = reinterpret_cast<const __m256i*>(str + i);
          const __m256i a0 = _mm256_loadu_si256(p);
          const __m256i a1 = _mm256_loadu_si256(p + 1);
          const __m256i a2 = _mm256_loadu_si256(p + 2);
          const __m256i a3 = _mm256_loadu_si256(p + 3);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                              _mm256_permute4x64_epi64(_mm256_packus_epi16(a0, a1), 0xD8));
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                              _mm256_permute4x64_epi64(_mm256_packus_epi16(a2, a3), 0xD8));
          if (_mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(a2, a3)),
                                 c.notAscii) == 0) {
            break;
          }
          out += 64;
          i += 64;
        } while (count - i >= 64);
        continue;
      }
      if (below800 && (Roomy || count - i >= 24)) {
        out = EncodeBelow800(v, out, c);
        i += 16;
        // Alphabets stay below U+0800 for long: up to 16 more blocks are
        // tried, two at once, and the check for a run of ASCII waits. The
        // room for them is counted once. A character above U+07FF (a dash,
        // a quotation mark) or a lone surrogate among the letters is taken
        // in the run too: leaving the run for it would cost more in
        // mispredicted branches than encoding it.
        const std::size_t room = count - i;
        // A pair reads the unit after its 32, and needs 48 of room unless Roomy.
        std::size_t pairs = Padded       ? room / 32
                            : Roomy      ? (room > 32 ? (room - 1) / 32 : 0)
                            : room >= 48 ? (room - 16) / 32
                                         : 0;
        pairs = pairs < 8 ? pairs : 8;
        for (std::size_t n = 0; n < pairs; ++n) {
          const auto* p = reinterpret_cast<const __m256i*>(str + i);
          __m256i w0 = _mm256_loadu_si256(p);
          __m256i w1 = _mm256_loadu_si256(p + 1);
          if (_mm256_testz_si256(_mm256_or_si256(w0, w1), c.not800) != 0) {
            out = EncodeBelow800(w1, EncodeBelow800(w0, out, c), c);
            i += 32;
            continue;
          }
          if (HasSurrogate(w0, c) || HasSurrogate(w1, c)) {
            // A pair keeps a surrogate in one of the two, even one that
            // the blocks' edge splits.
            w0 = LoneReplaced(w0, str + i);
            w1 = LoneReplaced(w1, str + i + 16);
            if (HasSurrogate(w0, c) || HasSurrogate(w1, c)) {
              break;
            }
          }
          out = EncodeUpTo3(w1, EncodeUpTo3(w0, out, c), c);
          i += 32;
        }
      } else if (_mm256_testz_si256(v, c.notAscii)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackAscii16(v));
        out += 16;
        i += 16;
      } else if ((Roomy || count - i >= 32) && !HasSurrogate(v, c)) {
        out = EncodeUpTo3(v, out, c);
        i += 16;
        // Text above U+0800 gets one more block at once, of any kind but
        // surrogates: a test for what it holds would cost more in scripts
        // that mix ASCII in.
        if (count - i >= (Roomy ? 16 : 32)) {
          __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str + i));
          if (!HasSurrogate(w, c)) {
            std::uint32_t keys;
            out = EncodeUpTo3(w, out, c, keys);
            i += 16;
            // After a block of nothing but three-byte units, as most of
            // Chinese is, the blocks like it that follow skip the lookups.
            // Text with ASCII in most blocks, as Korean, seldom gets here,
            // so the branch stays predicted; marked unlikely, the run is laid
            // out of the way of the steps such text takes.
            if (keys == 0) [[unlikely]] {
              while ((Roomy ? count - i >= 16 : count - i >= 20) &&
                     AllThreeByte(w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str + i)),
                                  c)) {
                out = EncodeAllThreeByte(w, out, c);
                i += 16;
              }
            } else {
              // Scripts that put ASCII between their three-byte characters,
              // as Korean does, take up to 16 more blocks, two at once, as
              // long as there is text from U+0800 on in each pair and no
              // surrogate.
              const std::size_t room = count - i;
              std::size_t pairs = Roomy ? room / 32 : room >= 48 ? (room - 16) / 32 : 0;
              pairs = pairs < 8 ? pairs : 8;
              for (std::size_t n = 0; n < pairs; ++n) {
                const auto* p = reinterpret_cast<const __m256i*>(str + i);
                const __m256i w0 = _mm256_loadu_si256(p);
                const __m256i w1 = _mm256_loadu_si256(p + 1);
                if (_mm256_testz_si256(_mm256_or_si256(w0, w1), c.not800) != 0 ||
                    HasSurrogate(w0, w1, c)) {
                  break;
                }
                out = EncodeUpTo3(w1, EncodeUpTo3(w0, out, c), c);
                i += 32;
              }
            }
          }
        }
      } else if (PairBytesMask(v) == 0xFFFFFFFFu) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PairBytes(v));
        out += 32;
        i += 16;
      } else if ((Padded || count - i >= (Roomy ? 17 : 32)) &&
                 !HasSurrogate(LoneReplaced(v, str + i), c)) {
        out = EncodeUpTo3(LoneReplaced(v, str + i), out, c);
        i += 16;
      } else {
        break;
      }
    } while (count - i >= 16);
    if (count - i < 16) {
      break;
    }
    if (std::uint8_t* end = Encode8(_mm256_castsi256_si128(v), out, Roomy ? 32 : count - i)) {
      out = end;
      i += 8;
    } else {
      const auto r = EncodeSome(str, count, i, i + 8, out);
      i = r.next;
      out = r.out;
    }
  }
  if constexpr (Padded) {
    return EncodeSome(str, count, i, count, out).out;
  } else if constexpr (Roomy) {
    // Under 16 units left, in the one step of a text that short.
    return out + EncodeUpTo16(str + i, count - i, out);
  } else {
    // The vector steps never stop inside a pair, so the rest is a text of
    // its own; it goes through the short conversion.
    std::uint8_t bytes[ShortEncodeRoom];
    const std::size_t length = EncodeShortAvx2(str + i, count - i, bytes);
    std::memcpy(out, bytes, length);
    return out + length;
  }
}

void EncodeAvx2(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept {
  EncodeLoop<false>(str, count, out);
}

__m256i Broadcast(const Nibbles& t) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.bytes)));
}

// The 32 bytes at `bytes + i` and the three runs before them, one byte back
// each. A block keeps the stride of 32 whatever it holds, so that no block
// waits on the one before; a character cut by a block edge is checked and
// decoded where it ends, with the bytes before the edge in view.
struct Block {
  __m256i v;
  __m256i prev1;
  __m256i prev2;
  __m256i prev3;
};

// At the start, and at a `boundary` where a unit of output begins after an
// ill-formed block, zeros stand for the bytes before: nothing there may
// count, as the bytes before may be ill-formed.
Block LoadBlock(const std::uint8_t* bytes, std::size_t i, std::size_t boundary) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
  if (i == boundary) {
    return {v, Before<1>(v), Before<2>(v), Before<3>(v)};
  }
  const auto at = [bytes, i](std::size_t back) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i - back));
  };
  return {v, at(1), at(2), at(3)};
}

// The constants of Errors, and of counting units. Made once per loop and
// hidden from the compiler, which would otherwise rebuild each of them in
// every pass of the loop.
struct CheckConstants {
  __m256i nibble;
  __m256i prevHigh;
  __m256i prevLow;
  __m256i curHigh;
  __m256i thirdAbove;
  __m256i fourthAbove;
  __m256i high;
  __m256i lead;   // 0xC0: below it, continuations
  __m256i fourAt; // 0xF0
};

CheckConstants MakeCheckConstants() {
  return {Set8x(0x0F),
          Broadcast(PrevHighTable),
          Broadcast(PrevLowTable),
          Broadcast(CurHighTable),
          Set8x(0xDF),
          Set8x(0xEF),
          Set8x(0x80),
          Set8x(0xC0),
          Set8x(0xF0)};
}

static_assert(sizeof(CheckConstants) == sizeof(CheckSplats));

// The same loaded from memory, for the short conversions, which would
// otherwise build each of them on every call, three instructions apiece.
CheckConstants LoadedCheckConstants() {
  const Splat* table = CheckSplats.data();
  asm("" : "+r"(table)); // hides the values
  const auto at = [table](int n) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(table[n].bytes));
  };
  return {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8)};
}

// AtLeast(v, 0xF0) with the constant from `k`.
std::uint32_t AtLeastF0(__m256i v, const CheckConstants& k) {
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, k.fourAt), v)));
}

void KeepInRegisters(CheckConstants& k) {
  asm(""
      : "+x"(k.nibble), "+x"(k.prevHigh), "+x"(k.prevLow), "+x"(k.curHigh), "+x"(k.thirdAbove),
        "+x"(k.fourthAbove), "+x"(k.high), "+x"(k.lead), "+x"(k.fourAt));
}

// The bits of the byte pairs (previous, current) that make an error.
__attribute__((always_inline)) inline __m256i PairErrors(const Block& b, const CheckConstants& k) {
  const __m256i prevHigh =
      _mm256_shuffle_epi8(k.prevHigh, _mm256_and_si256(_mm256_srli_epi16(b.prev1, 4), k.nibble));
  const __m256i prevLow = _mm256_shuffle_epi8(k.prevLow, _mm256_and_si256(b.prev1, k.nibble));
  const __m256i curHigh =
      _mm256_shuffle_epi8(k.curHigh, _mm256_and_si256(_mm256_srli_epi16(b.v, 4), k.nibble));
  return _mm256_and_si256(_mm256_and_si256(prevHigh, prevLow), curHigh);
}

// The bytes of the block where something is ill-formed, the characters that
// began before it included; a character cut by its end is checked in the
// next block. Zero if the block is well-formed.
__m256i ErrorBytes(const Block& b, const CheckConstants& k) {
  const __m256i errors = PairErrors(b, k);
  // The third byte of a three- or four-byte character and the fourth of a
  // four-byte one must be continuations: exactly where TwoConts belongs.
  const __m256i third = _mm256_subs_epu8(b.prev2, k.thirdAbove);
  const __m256i fourth = _mm256_subs_epu8(b.prev3, k.fourthAbove);
  const __m256i must = _mm256_and_si256(
      _mm256_cmpgt_epi8(_mm256_or_si256(third, fourth), _mm256_setzero_si256()), k.high);
  return _mm256_xor_si256(errors, must);
}

// The same as a mask of bits.
std::uint32_t Errors(const Block& b, const CheckConstants& k) {
  return ~static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(ErrorBytes(b, k), _mm256_setzero_si256())));
}

// Inlined: since LeanErrorBytes came, GCC no longer inlined it into the
// checked decoder's loop by itself.
__attribute__((always_inline)) inline std::uint32_t Errors(const Block& b) {
  return Errors(b, MakeCheckConstants());
}

// The constants of LeanErrorBytes: thresholds that leave bit 7 of the
// saturated difference set exactly from E0 and from F0 on.
CheckConstants MakeLeanCheckConstants() {
  CheckConstants k = MakeCheckConstants();
  k.thirdAbove = Set8x(0x60);
  k.fourthAbove = Set8x(0x70);
  return k;
}

// ErrorBytes with one operation less, for the length pass. The decoders keep
// ErrorBytes: given this one, GCC laid out and allocated the checked decoder
// differently, and it ran up to a fifth slower.
__m256i LeanErrorBytes(const Block& b, const CheckConstants& k) {
  const __m256i must = _mm256_and_si256(_mm256_or_si256(_mm256_subs_epu8(b.prev2, k.thirdAbove),
                                                        _mm256_subs_epu8(b.prev3, k.fourthAbove)),
                                        k.high);
  return _mm256_xor_si256(PairErrors(b, k), must);
}

// One unit a character, counted at its first byte.
std::size_t StartUnits(const Block& b, const CheckConstants& k) {
  return static_cast<std::size_t>(
      Popcount(~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(k.lead, b.v)))));
}

// One unit more at the fourth byte of a four-byte character.
std::size_t FourthUnits(const Block& b, const CheckConstants& k) {
  return static_cast<std::size_t>(Popcount(static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(b.prev3, k.fourAt), b.prev3)))));
}

// Both, as AnyUnits counts them.
std::size_t WellFormedUnits(const Block& b, const CheckConstants& k) {
  return StartUnits(b, k) + FourthUnits(b, k);
}

__m256i Continues(__m256i v) { return _mm256_cmpgt_epi8(Set8x(0xC0), v); }

std::uint32_t Continuations(__m256i v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(Set8x(0xC0), v)));
}

std::uint32_t AtLeast(__m256i v, int lowest) {
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, Set8x(lowest)), v)));
}

// True if the character before `i` is complete, so that an ASCII block at
// `i` needs no other check.
bool EndsBefore(const std::uint8_t* bytes, std::size_t i) {
  return (i < 1 || bytes[i - 1] < 0xC0) && (i < 2 || bytes[i - 2] < 0xE0) &&
         (i < 3 || bytes[i - 3] < 0xF0);
}

// Where a well-formed block at `i` that may cut a character short leaves
// off: at the start of that character, since the decoder writes a character
// only in the block where it ends and the counter counts it where it
// begins. The bytes from `boundary` to `i` passed the checks, so their
// leads begin characters.
std::size_t Restart(const std::uint8_t* bytes, std::size_t i, std::size_t boundary) {
  for (std::size_t back = 1; back <= 3 && back <= i - boundary; ++back) {
    const std::uint8_t lead = bytes[i - back];
    if ((lead & 0xC0) != 0x80) {
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      return back < length ? i - back : i;
    }
  }
  return i;
}

// Where the next block starts after an ill-formed one, which wrote every
// unit that ended in it: where the sequence that the byte at `i` continues
// begins, or `i`.
std::size_t UnitStart(const std::uint8_t* bytes, std::size_t i, std::size_t count) {
  if (i == count || (bytes[i] & 0xC0) != 0x80) {
    return i;
  }
  for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
    const std::uint8_t lead = bytes[i - back];
    if ((lead & 0xC0) == 0x80) {
      continue;
    }
    std::size_t length = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      lo = lead == 0xE0 ? 0xA0 : 0x80;
      hi = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      lo = lead == 0xF0 ? 0x90 : 0x80;
      hi = lead == 0xF4 ? 0x8F : 0xBF;
    }
    const std::uint8_t second = bytes[i - back + 1];
    return back < length && second >= lo && second <= hi ? i - back : i;
  }
  return i;
}

// Bytes where `next` is not the second byte of a sequence begun by `lead`.
__m256i NotSecond(__m256i lead, __m256i next) {
  const __m256i nibble = Set8x(0x0F);
  const __m256i high = _mm256_shuffle_epi8(Broadcast(LeadHighTable),
                                           _mm256_and_si256(_mm256_srli_epi16(lead, 4), nibble));
  const __m256i low = _mm256_shuffle_epi8(Broadcast(LeadLowTable), _mm256_and_si256(lead, nibble));
  const __m256i second = _mm256_shuffle_epi8(Broadcast(SecondHighTable),
                                             _mm256_and_si256(_mm256_srli_epi16(next, 4), nibble));
  return _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_and_si256(high, low), second),
                           _mm256_setzero_si256());
}

// Where leads, as bytes known to be leads, are of three or four bytes.
__m256i FromE0(__m256i lead) { return _mm256_cmpgt_epi8(lead, Set8x(0xDF)); }
__m256i FromF0(__m256i lead) { return _mm256_cmpgt_epi8(lead, Set8x(0xEF)); }

// Any input, well-formed or not, in the terms of replacement by maximal
// subparts: a byte continues the sequence before it if it is the second
// byte its lead allows, or a continuation after one while the lead wants
// more. Every other byte begins a unit of output, U+FFFD where the sequence
// is not whole. This depends on the three bytes before and nothing else, so
// a block needs no hand-over. `Starts` marks the bytes of the block that
// begin a unit, `Fourths` the fourth bytes of whole four-byte characters.
struct Units {
  __m256i starts;
  __m256i fourths;
  __m256i thirds; // third bytes of sequences of three or more
  __m256i notSecond;
};

// Without Four, fourths are not told apart and are among the starts: right
// for counting units, and for decoding where no byte from F0 on is about.
template <bool Four>
__attribute__((always_inline)) inline Units UnitsOf(__m256i v, __m256i p1, __m256i p2, __m256i p3) {
  const __m256i contV = Continues(v);
  const __m256i ns1 = NotSecond(p1, v);
  const __m256i thirds =
      _mm256_andnot_si256(NotSecond(p2, p1), _mm256_and_si256(contV, FromE0(p2)));
  __m256i fourths = _mm256_setzero_si256();
  if constexpr (Four) {
    fourths = _mm256_andnot_si256(
        NotSecond(p3, p2), _mm256_and_si256(_mm256_and_si256(contV, Continues(p1)), FromF0(p3)));
  }
  return {_mm256_andnot_si256(_mm256_or_si256(thirds, fourths), ns1), fourths, thirds, ns1};
}

// The units of output of a block of any input, counted where they begin.
// Without fourths told apart, the fourth byte of a four-byte character
// counts as a unit of its own, which is the one more that it stands for.
__attribute__((always_inline)) inline std::size_t AnyUnits(const Block& b) {
  const Units u = UnitsOf<false>(b.v, b.prev1, b.prev2, b.prev3);
  return static_cast<std::size_t>(
      Popcount(static_cast<std::uint32_t>(_mm256_movemask_epi8(u.starts))));
}

// The same for the block at `i`, with the real bytes before it.
std::size_t AnyUnitsAt(const std::uint8_t* bytes, std::size_t i) {
  const auto at = [bytes, i](std::size_t back) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i - back));
  };
  return AnyUnits({at(0), at(1), at(2), at(3)});
}

constexpr std::size_t IllFormed = ~std::size_t{0};

// The units of the last bytes, from `start` where a character begins, or
// IllFormed. Padded with zeros, which count 1 each, a character cut by the
// end is too short.
std::size_t TailUnits(const std::uint8_t* bytes, std::size_t start, std::size_t count) {
  alignas(32) std::uint8_t padded[64] = {};
  if (count != start) {
    std::memcpy(padded, bytes + start, count - start); // under 36 bytes
  }
  const Block a = LoadBlock(padded, 0, 0);
  const Block b = LoadBlock(padded, 32, 0);
  if ((Errors(a) | Errors(b)) != 0) {
    return IllFormed;
  }
  const auto units = [](__m256i v) {
    return static_cast<std::size_t>(Popcount(~Continuations(v))) +
           static_cast<std::size_t>(Popcount(AtLeast(v, 0xF0)));
  };
  return units(a.v) + units(b.v) - (64 - (count - start));
}

// After an ill-formed block, the next blocks are counted as any input with
// no check first: faults tend to come in clusters, and leaving the checked
// loop at each costs more than counting well-formed blocks this way. The run
// is bounded so that a rare fault leaves well-formed text to the faster loop.
constexpr std::size_t AnyRun = 128;

// Counts the ill-formed block at `i` and up to AnyRun steps after it as any
// input. Returns where a unit begins after them, with the running count.
__attribute__((noinline)) Resume<std::size_t> CountAny(const std::uint8_t* bytes, std::size_t count,
                                                       std::size_t i, std::size_t boundary,
                                                       std::size_t units) {
  units += AnyUnits(LoadBlock(bytes, i, boundary));
  i += 32;
  for (std::size_t n = 0; n < AnyRun && count - i >= 32; ++n) {
    // ASCII continues nothing, so a run of it counts one unit a byte
    // whatever came before. Looked for now and then, as the branch
    // mispredicts in text that mixes scripts.
    if ((n & 3) == 0) {
      const std::size_t end = AsciiRunEnd(bytes, i, count);
      if (end != i) {
        units += end - i;
        i = end;
        continue;
      }
    }
    units += AnyUnitsAt(bytes, i);
    i += 32;
  }
  // A unit the last block cuts short was counted where it began.
  const std::size_t next = UnitStart(bytes, i, count);
  return {next, units - (next < i ? 1 : 0)};
}

// With Track, `clean` tells what the pass found.
template <bool Track>
std::size_t DecodedLengthLoop(const std::uint8_t* bytes, std::size_t count, Clean* clean) {
  bool four = false; // a block held a byte from 0xF0
  std::size_t units = 0;
  std::size_t i = 0;
  std::size_t boundary = 0;
  // The block before was well-formed and may have cut a character short.
  bool cut = false;
  while (count - i >= 32) {
    // Well-formed text stays in this inner loop, which calls nothing, so
    // that its constants stay in registers.
    CheckConstants k = MakeLeanCheckConstants();
    KeepInRegisters(k);
    // Windows of 8 blocks gather their faults and are checked once; one
    // with a fault is counted again block by block, up to the fault. Runs
    // of ASCII are looked for only after a window of it: in text that mixes
    // it with other scripts, the branch would be missed too often.
    std::size_t stepwise = 0; // blocks to take one by one
    do {
      if (stepwise == 0 && count - i >= 256) {
        const std::size_t from = i;
        __m256i wrong = _mm256_setzero_si256();
        // The largest byte of the window, and of the three before it.
        __m256i seen = LoadBlock(bytes, i, boundary).prev3;
        // Continuations, up to 8 in each byte lane, begin no unit.
        __m256i conts = _mm256_setzero_si256();
        for (int n = 0; n < 8; ++n) {
          const Block b = LoadBlock(bytes, i, boundary);
          wrong = _mm256_or_si256(wrong, LeanErrorBytes(b, k));
          seen = _mm256_max_epu8(seen, b.v);
          conts = _mm256_sub_epi8(conts, _mm256_cmpgt_epi8(k.lead, b.v));
          i += 32;
        }
        if (_mm256_testz_si256(wrong, wrong) == 0) {
          i = from;
          stepwise = 8;
          continue;
        }
        units += 256 -
                 static_cast<std::size_t>(SumQuads(_mm256_sad_epu8(conts, _mm256_setzero_si256())));
        // Fourth bytes, which count a unit more, are looked for only where
        // a four-byte lead may be.
        if (AtLeast(seen, 0xF0) != 0) {
          four = true;
          for (std::size_t at = from; at < i; at += 32) {
            units += FourthUnits(LoadBlock(bytes, at, boundary), k);
          }
        }
        cut = true;
        if (_mm256_movemask_epi8(seen) == 0) {
          // The block before was ASCII, so a character begins at `i`.
          const std::size_t end = AsciiRunEnd(bytes, i, count);
          units += end - i;
          i = end;
          cut = false;
        }
        continue;
      }
      const Block b = LoadBlock(bytes, i, boundary);
      const __m256i wrong = LeanErrorBytes(b, k);
      if (_mm256_testz_si256(wrong, wrong) == 0) {
        break;
      }
      if constexpr (Track) {
        four |= AtLeast(b.v, 0xF0) != 0;
      }
      units += WellFormedUnits(b, k);
      i += 32;
      cut = true;
      stepwise -= stepwise != 0 ? 1 : 0;
    } while (count - i >= 32);
    if (count - i < 32) {
      break;
    }
    if constexpr (Track) {
      clean->wellFormed = false;
    }
    const Resume<std::size_t> r = CountAny(bytes, count, i, boundary, units);
    i = boundary = r.next;
    units = r.out;
    cut = false;
  }
  if constexpr (Track) {
    // The blocks saw every byte before `i`; the last 32 hold the rest.
    const __m256i last =
        count >= 32 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + count - 32))
                    : LoadShort(bytes, count);
    clean->fourByte = four || AtLeast(last, 0xF0) != 0;
  }
  const std::size_t start = cut ? Restart(bytes, i, boundary) : i;
  units -= start < i ? 1 : 0;
  const std::size_t tail = TailUnits(bytes, start, count);
  if (tail != IllFormed) {
    return units + tail;
  }
  if constexpr (Track) {
    clean->wellFormed = false;
  }
  return DecodedLengthSome(bytes, count, start, count, units).out;
}

std::size_t DecodedLengthAvx2(const std::uint8_t* bytes, std::size_t count) noexcept {
  return DecodedLengthLoop<false>(bytes, count, nullptr);
}

std::size_t DecodedLengthCleanAvx2(const std::uint8_t* bytes, std::size_t count,
                                   Clean* clean) noexcept {
  clean->wellFormed = true;
  return DecodedLengthLoop<true>(bytes, count, clean);
}

__m256i Widen(__m256i v, int half) {
  return _mm256_cvtepu8_epi16(half == 0 ? _mm256_castsi256_si128(v)
                                        : _mm256_extracti128_si256(v, 1));
}

// Packs the lanes of `cp` marked in `keep` (16 bits) to `out`.
char16_t* Keep(__m256i cp, unsigned keep, char16_t* out) {
  const Pack& lo = LanePacks[keep & 0xFF];
  const Pack& hi = LanePacks[keep >> 8];
  const __m256i packed = _mm256_shuffle_epi8(cp, _mm256_set_m128i(Load(hi), Load(lo)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  out += lo.length;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(packed, 1));
  return out + hi.length;
}

// Writes the units whose low and high bytes are in `low` and `high` at the
// bytes marked in `keep`. Inlined: called, it left the decoding of
// well-formed text up to a fifth slower.
__attribute__((always_inline)) inline char16_t* KeepPairs(__m256i low, __m256i high,
                                                          std::uint32_t keep, char16_t* out) {
  // Bytes 0-7 and 16-23, then 8-15 and 24-31, one 128-bit lane each.
  const __m256i first = _mm256_unpacklo_epi8(low, high);
  const __m256i second = _mm256_unpackhi_epi8(low, high);
  return WriteGroups(first, second, keep, LanePacks, out);
}

// Decodes a valid block without a step that waits on the one before: each
// byte is decoded as if it ended a character, from it and the bytes before
// it, and the lanes in `keep` are kept: the bytes that end a character and,
// with Four, the third bytes of four-byte ones, which give the high
// surrogate while the fourth gives the low one. With Replace, U+FFFD stands
// where `valid` is not set. Writes up to 8 units past what it decodes.
template <bool Four, bool Replace = false>
char16_t* DecodeBlock(const Block& blk, std::uint32_t keep, char16_t* out,
                      __m256i valid = _mm256_setzero_si256()) {
  for (int half = 0; half < 2; ++half) {
    const __m256i b = Widen(blk.v, half);
    const __m256i p1 = Widen(blk.prev1, half);
    const __m256i p2 = Widen(blk.prev2, half);
    const __m256i last = _mm256_and_si256(b, Set16x(0x3F));
    const __m256i two =
        _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(p1, Set16x(0x1F)), 6), last);
    const __m256i three =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(p2, 12),
                                        _mm256_slli_epi16(_mm256_and_si256(p1, Set16x(0x3F)), 6)),
                        last);
    const __m256i bContinues = _mm256_cmpeq_epi16(_mm256_and_si256(b, Set16x(0xC0)), Set16x(0x80));
    const __m256i p1Continues =
        _mm256_cmpeq_epi16(_mm256_and_si256(p1, Set16x(0xC0)), Set16x(0x80));
    __m256i longer = three;
    if constexpr (Four) {
      // 0xD800 + (cp - 0x10000) >> 10 and 0xDC00 + (cp & 0x3FF).
      const __m256i high = _mm256_add_epi16(
          _mm256_add_epi16(_mm256_slli_epi16(_mm256_and_si256(p2, Set16x(0x07)), 8),
                           _mm256_slli_epi16(_mm256_and_si256(p1, Set16x(0x3F)), 2)),
          _mm256_add_epi16(_mm256_and_si256(_mm256_srli_epi16(b, 4), Set16x(0x03)),
                           Set16x(0xD7C0)));
      const __m256i low = _mm256_or_si256(
          _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(p1, Set16x(0x0F)), 6), last),
          Set16x(0xDC00));
      const __m256i p2Continues =
          _mm256_cmpeq_epi16(_mm256_and_si256(p2, Set16x(0xC0)), Set16x(0x80));
      const __m256i p2Four = _mm256_cmpgt_epi16(p2, Set16x(0xEF));
      longer = _mm256_blendv_epi8(_mm256_blendv_epi8(three, high, p2Four), low, p2Continues);
    }
    __m256i cp = _mm256_blendv_epi8(b, _mm256_blendv_epi8(two, longer, p1Continues), bContinues);
    if constexpr (Replace) {
      const __m128i mask =
          half == 0 ? _mm256_castsi256_si128(valid) : _mm256_extracti128_si256(valid, 1);
      cp = _mm256_blendv_epi8(Set16x(0xFFFD), cp, _mm256_cvtepi8_epi16(mask));
    }
    out = Keep(cp, (keep >> (16 * half)) & 0xFFFF, out);
  }
  return out;
}

// The low and high bytes of the unit that each byte of a block ends, if it
// ends a character of up to three bytes: the low 7 bits of an ASCII byte or
// a continuation are its own part; the byte before gives its low 6 bits,
// which for a two-byte lead hold its 5 and a zero; and a three-byte lead
// two before gives its 4. Made in byte lanes and interleaved only when
// written, which measured up to a fifth faster than in 16-bit lanes.
struct UnitBytes {
  __m256i low;
  __m256i high;
};

__attribute__((always_inline)) inline UnitBytes UpTo3Bytes(__m256i v, __m256i p1, __m256i p2) {
  const __m256i inCont = Continues(v);
  const __m256i prev1 = _mm256_and_si256(p1, inCont);
  const __m256i prev2 = _mm256_and_si256(p2, _mm256_and_si256(inCont, Continues(p1)));
  // 16-bit shifts, with what crosses from the next byte masked off.
  const __m256i low = _mm256_or_si256(_mm256_andnot_si256(Set8x(0x80), v),
                                      _mm256_and_si256(_mm256_slli_epi16(prev1, 6), Set8x(0xC0)));
  const __m256i high = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(prev1, 2), Set8x(0x0F)),
                                       _mm256_slli_epi16(_mm256_and_si256(prev2, Set8x(0x0F)), 4));
  return {low, high};
}

// Decodes the characters that end in a well-formed block with no four-byte
// character in it, `ends` marking their last bytes. One step takes two- and
// three-byte text alike: a branch to a lighter step for blocks without
// three-byte characters measured up to 12 % slower where there are some
// (Thai), and no faster where there are none.
__attribute__((always_inline)) inline char16_t* DecodeUpTo3(__m256i v, __m256i p1, __m256i p2,
                                                            std::uint32_t ends, char16_t* out) {
  const UnitBytes u = UpTo3Bytes(v, p1, p2);
  return KeepPairs(u.low, u.high, ends, out);
}

// The same for at most 16 bytes with zeros after them: their units are
// packed as one row of 16 lanes, where KeepPairs packs four groups of 8, two
// of which would hold only the zeros.
char16_t* DecodeUpTo3Short(__m256i v, __m256i p1, __m256i p2, std::uint32_t ends, char16_t* out) {
  const UnitBytes u = UpTo3Bytes(v, p1, p2);
  const __m256i units =
      _mm256_or_si256(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(u.low)),
                      _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(u.high)), 8));
  return Keep(units, ends & 0xFFFF, out);
}

void WidenAscii32(const std::uint8_t* bytes, char16_t* out) {
  const auto* p = reinterpret_cast<const __m128i*>(bytes);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(_mm_loadu_si128(p)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                      _mm256_cvtepu8_epi16(_mm_loadu_si128(p + 1)));
}

void WidenAscii32(__m256i v, char16_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Widen(v, 0));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), Widen(v, 1));
}

void WidenAscii64(const std::uint8_t* bytes, char16_t* out) {
  const auto* p = reinterpret_cast<const __m128i*>(bytes);
  for (int k = 0; k < 4; ++k) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * k),
                        _mm256_cvtepu8_epi16(_mm_loadu_si128(p + k)));
  }
}

// A character ends before the next lead, and at the end of the block unless
// the block cuts it short by `cut` bytes.
struct Ends {
  std::uint32_t ends;
  std::uint32_t cut;
  std::uint32_t fromF0;
};

// True if the 32 well-formed bytes at `block`, with no four-byte character,
// end inside a character: the last is a lead, or the one before a lead of
// three bytes.
bool CutUpTo3(const std::uint8_t* block) { return block[31] >= 0xC0 || block[30] >= 0xE0; }

// The last bytes of the characters in such a block: each byte that the next
// does not continue, and the last unless `cut`. The next block writes a
// character that this one cuts, whole or not.
std::uint32_t EndsUpTo3(__m256i v, bool cut) {
  return (~Continuations(v) >> 1) | (cut ? 0 : std::uint32_t{1} << 31);
}

Ends EndsOf(const Block& b) {
  const std::uint32_t fromC0 = AtLeast(b.v, 0xC0);
  const std::uint32_t fromF0 = AtLeast(b.v, 0xF0);
  const std::uint32_t cut1 = fromC0 >> 31;
  const std::uint32_t cut2 = (AtLeast(b.v, 0xE0) >> 30) & 1 & ~cut1;
  const std::uint32_t cut3 = (fromF0 >> 29) & 1 & ~cut1 & ~cut2;
  const std::uint32_t cut = cut1 | (cut2 << 1) | (cut3 * 3);
  return {(~Continuations(b.v) >> 1) | (static_cast<std::uint32_t>(cut == 0) << 31), cut, fromF0};
}

struct Decoded {
  std::size_t consumed;
  char16_t* out;
};

// Decodes a well-formed block up to its cut. The output pointer is returned,
// not passed by reference, so that it stays in a register.
Decoded DecodeWellFormedBlock(const Block& b, char16_t* out) {
  const Ends e = EndsOf(b);
  if ((e.fromF0 | AtLeast(b.prev3, 0xF0)) == 0) {
    return {32, DecodeUpTo3(b.v, b.prev1, b.prev2, e.ends, out)};
  }
  return {32 - e.cut,
          DecodeBlock<true>(b, (e.ends | AtLeast(b.prev2, 0xF0)) & (0xFFFFFFFFu >> e.cut), out)};
}

// Decodes a block of any input, given where its bytes are and whether a unit
// begins after it: writes every unit of output that ends in it.
template <bool Four>
char16_t* DecodeAnyBlock(const Block& b, const std::uint8_t* at, bool nextStarts, char16_t* out) {
  const Units u = UnitsOf<Four>(b.v, b.prev1, b.prev2, b.prev3);
  const __m256i ascii = _mm256_cmpgt_epi8(b.v, Set8x(-1));
  const __m256i two = _mm256_andnot_si256(_mm256_or_si256(u.notSecond, FromE0(b.prev1)), Set8x(-1));
  const __m256i three = _mm256_andnot_si256(FromF0(b.prev2), u.thirds);
  if constexpr (Four) {
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const Units n = UnitsOf<Four>(next, b.v, b.prev1, b.prev2);
    const __m256i valid = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(ascii, two), three),
                                          _mm256_or_si256(u.fourths, n.fourths));
    // A unit ends before the next begins; a high surrogate before a fourth
    // byte, but not at the end, where the character goes to the next block.
    const auto keep = static_cast<std::uint32_t>(_mm256_movemask_epi8(n.starts)) |
                      (static_cast<std::uint32_t>(_mm256_movemask_epi8(n.fourths)) & 0x7FFFFFFFu);
    return DecodeBlock<Four, true>(b, keep, out, valid);
  } else {
    const __m256i valid = _mm256_or_si256(_mm256_or_si256(ascii, two), three);
    // A unit ends before the next begins, which for all but the last byte
    // the block's own starts tell.
    const std::uint32_t keep = (static_cast<std::uint32_t>(_mm256_movemask_epi8(u.starts)) >> 1) |
                               (static_cast<std::uint32_t>(nextStarts) << 31);
    // Without four-byte characters a unit is made as in well-formed text.
    const UnitBytes unit = UpTo3Bytes(b.v, b.prev1, b.prev2);
    return KeepPairs(_mm256_blendv_epi8(Set8x(0xFD), unit.low, valid),
                     _mm256_blendv_epi8(Set8x(0xFF), unit.high, valid), keep, out);
  }
}

// Decodes the block `b` at `i` as any input. Returns where a unit begins
// after it, with the output pointer.
Resume<char16_t*> DecodeAnyAt(const std::uint8_t* bytes, std::size_t count, std::size_t i,
                              const Block& b, char16_t* out) {
  const std::size_t next = UnitStart(bytes, i + 32, count);
  const bool nextStarts = next == i + 32;
  out = AtLeast(_mm256_max_epu8(b.v, b.prev3), 0xF0) == 0
            ? DecodeAnyBlock<false>(b, bytes + i, nextStarts, out)
            : DecodeAnyBlock<true>(b, bytes + i, nextStarts, out);
  return {next, out};
}

char16_t* DecodeTail(const std::uint8_t* bytes, std::size_t count, char16_t* out);

constexpr std::uint32_t EveryThird(int first, int last) {
  std::uint32_t m = 0;
  for (int k = first; k <= last; k += 3) {
    m |= 1u << k;
  }
  return m;
}

// True if the 48 bytes at `p` of well-formed input are 16 three-byte
// characters: leads every third byte imply the continuations between.
bool ThreeByteRun48(const std::uint8_t* p) {
  const auto leads = [](const std::uint8_t* q) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, Set8x(0xF0)), Set8x(0xE0))));
  };
  constexpr std::uint32_t first = EveryThird(0, 30);
  constexpr std::uint32_t second = EveryThird(2, 29); // from byte 16
  return (leads(p) & first) == first && (leads(p + 16) & second) == second;
}

// Decodes 16 three-byte characters, 12 bytes to each lane; reads 52 bytes.
char16_t* DecodeThreeByte48(const std::uint8_t* p, char16_t* out) {
  const auto at = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
  const __m256i order = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1));
  const auto decode = [&order](__m256i v) {
    const __m256i x = _mm256_shuffle_epi8(v, order);
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(x, _mm256_set1_epi32(0x3F)),
                        _mm256_and_si256(_mm256_srli_epi32(x, 2), _mm256_set1_epi32(0xFC0))),
        _mm256_and_si256(_mm256_srli_epi32(x, 4), _mm256_set1_epi32(0xF000)));
  };
  const __m256i a = decode(_mm256_set_m128i(at(12), at(0)));
  const __m256i b = decode(_mm256_set_m128i(at(36), at(24)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
  return out + 16;
}

// DecodeUpTo3 for the 32 bytes at `p`, not the first of the input, of
// well-formed input: a byte ends a character where the next is no
// continuation, so the next block writes a character this one cuts.
__attribute__((always_inline)) inline char16_t* DecodeValidUpTo3(const std::uint8_t* p,
                                                                 char16_t* out) {
  const auto at = [p](std::ptrdiff_t k) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
  };
  return DecodeUpTo3(at(0), at(-1), at(-2), ~Continuations(at(1)), out);
}

// Where a lead E0 or ED is followed by a continuation out of its range:
// E0 wants A0-BF and ED 80-9F, which bit 5 tells apart.
__m256i OutOfRange(__m256i leads, __m256i seconds) {
  const __m256i low =
      _mm256_cmpeq_epi8(_mm256_and_si256(seconds, Set8x(0x20)), _mm256_setzero_si256());
  return _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(leads, Set8x(0xE0)), low),
                         _mm256_andnot_si256(low, _mm256_cmpeq_epi8(leads, Set8x(0xED))));
}

// True if the 48 bytes at `p` are 16 well-formed three-byte characters.
bool CheckedThreeByteRun48(const std::uint8_t* p) {
  const auto at = [p](int k) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
  };
  const __m256i a = at(0);
  const __m256i b = at(16);
  const __m256i maskA = Load(ThreeByteMaskA);
  const __m256i wantA = Load(ThreeByteWantA);
  const __m256i maskB = Load(ThreeByteMaskB);
  const __m256i wantB = Load(ThreeByteWantB);
  const __m256i shaped = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(a, maskA), wantA),
                                          _mm256_cmpeq_epi8(_mm256_and_si256(b, maskB), wantB));
  if (_mm256_movemask_epi8(shaped) != -1) {
    return false;
  }
  const __m256i wrong = _mm256_or_si256(OutOfRange(a, at(1)), OutOfRange(b, at(17)));
  return _mm256_testz_si256(wrong, wrong) != 0;
}

// Where a run of three-byte characters may begin when the block of
// well-formed bytes at `i`, with no ASCII, begins inside a character: past
// it, if it is a three-byte one followed by another, and then with it;
// otherwise at `i`.
struct RunStart {
  std::size_t at;
  char16_t before;
};

RunStart ThreeByteRunStart(const std::uint8_t* bytes, std::size_t i) {
  const std::size_t j = i + 1 + static_cast<std::size_t>((bytes[i + 1] & 0xC0) == 0x80);
  if ((bytes[j - 3] & 0xF0) != 0xE0 || (bytes[j] & 0xF0) != 0xE0) {
    return {i, 0};
  }
  return {j, static_cast<char16_t>(((bytes[j - 3] & 0x0F) << 12) | ((bytes[j - 2] & 0x3F) << 6) |
                                   (bytes[j - 1] & 0x3F))};
}

// Where the leads of `count` bytes of four-byte characters are, as AtLeast
// marks them.
std::uint32_t FourByteLeads(std::size_t count) {
  return count >= 32 ? 0x11111111U : 0x11111111U & ((std::uint32_t{1} << count) - 1);
}

// True if the 32 bytes of well-formed input in `v` are 8 four-byte
// characters: a lead every fourth byte implies the continuations between.
bool FourByteRun32(__m256i v) {
  return (AtLeast(v, 0xF0) & FourByteLeads(32)) == FourByteLeads(32);
}

// Decodes 8 four-byte characters, one to each 32-bit lane: 16 units.
char16_t* DecodeFourByte32(__m256i v, char16_t* out) {
  const __m256i cp = _mm256_or_si256(
      _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x07)), 18),
                      _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x3F00)), 4)),
      _mm256_or_si256(_mm256_srli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x3F0000)), 10),
                      _mm256_srli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x3F000000)), 24)));
  const __m256i u = _mm256_sub_epi32(cp, _mm256_set1_epi32(0x10000));
  // The high surrogate first, in the lower half of each lane.
  const __m256i pair = _mm256_or_si256(
      _mm256_or_si256(_mm256_srli_epi32(u, 10), _mm256_set1_epi32(static_cast<int>(0xDC00D800))),
      _mm256_slli_epi32(_mm256_and_si256(u, _mm256_set1_epi32(0x3FF)), 16));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pair);
  return out + 16;
}

// With Roomy the output has room to spare, and the input 64 zero bytes past
// its end, which the blocks take in as well: each is one unit, taken back at
// the end, and a block of them costs less than the scalar code. Otherwise
// 64 bytes left hold at least 21 units, past the most a block writes.
template <bool Roomy>
char16_t* DecodeLoop(const std::uint8_t* bytes, std::size_t count, char16_t* out) {
  std::size_t i = 0;
  std::size_t boundary = 0;
  // The block before was well-formed and may have cut a character short.
  bool cut = false;
  const auto more = [count](std::size_t at) { return Roomy ? at < count : count - at >= 64; };
  while (more(i)) {
    if (_mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i))) ==
            0 &&
        (i == boundary || EndsBefore(bytes, i))) {
      // A run goes 64 bytes at a time, ASCII between accents 32.
      if (count - i >= 64 && Ascii64(bytes + i)) {
        do {
          WidenAscii64(bytes + i, out);
          out += 64;
          i += 64;
        } while (count - i >= 64 && Ascii64(bytes + i));
      } else {
        WidenAscii32(bytes + i, out);
        out += 32;
        i += 32;
      }
      boundary = i; // the run ended a character
      cut = false;
      continue;
    }
    Block b = LoadBlock(bytes, i, boundary);
    if (Errors(b) != 0) {
      // A character cut short by a well-formed block is not written yet,
      // whole or not: this block starts with it.
      if (cut) {
        const std::size_t start = Restart(bytes, i, boundary);
        if (start != i) {
          i = start;
          b = LoadBlock(bytes, i, boundary);
        }
      }
      // A fault where a unit begins after another fault or a run of ASCII,
      // with ASCII about, is followed by up to 8 blocks taken as any input:
      // in such text faults tend to come close together, and the checked
      // steps would mispredict at each.
      const bool clustered = i == boundary && _mm256_movemask_epi8(b.v) != -1;
      Resume<char16_t*> r = DecodeAnyAt(bytes, count, i, b, out);
      if (clustered) {
        for (int n = 0; n < 8 && more(r.next); ++n) {
          r = DecodeAnyAt(bytes, count, r.next, LoadBlock(bytes, r.next, r.next), r.out);
        }
      }
      i = boundary = r.next;
      out = r.out;
      cut = false;
      continue;
    }
    // A run of three-byte characters needs one to begin at `i`, which the
    // checks of the block tell when it is a lead; tried only without ASCII
    // about, so that short words cost no misses.
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(b.v));
    if (high == 0xFFFFFFFF && (bytes[i] & 0xF0) == 0xE0 && CheckedThreeByteRun48(bytes + i)) {
      do {
        out = DecodeThreeByte48(bytes + i, out);
        i += 48;
      } while (count - i >= 64 && CheckedThreeByteRun48(bytes + i));
      cut = false;
      continue;
    }
    // The same past a three-byte character the block before cut short, which
    // the checks of this block passed.
    if (high == 0xFFFFFFFF && i >= 3 && (bytes[i] & 0xC0) == 0x80) [[unlikely]] {
      const RunStart r = ThreeByteRunStart(bytes, i);
      if (r.at != i) {
        *out++ = r.before;
        i = r.at;
        cut = false;
        continue;
      }
    }
    // The checks passed, so a lead every fourth byte makes the block 8
    // whole characters, the shape of a run of emoji.
    if (high == 0xFFFFFFFF && FourByteRun32(b.v)) {
      out = DecodeFourByte32(b.v, out);
      i += 32;
      cut = false;
      continue;
    }
    const __m256i top = _mm256_max_epu8(b.v, b.prev3);
    if (AtLeast(top, 0xF0) == 0) {
      out = DecodeUpTo3(b.v, b.prev1, b.prev2, EndsUpTo3(b.v, CutUpTo3(bytes + i)), out);
      i += 32;
      cut = true;
      continue;
    }
    // A character the block cuts short is written by the next block or,
    // with four-byte characters about, left to it whole.
    const Decoded d = DecodeWellFormedBlock(b, out);
    i += d.consumed;
    out = d.out;
    cut = true;
  }
  if (Roomy && i > count) {
    return out - (i - count);
  }
  const std::size_t start = cut ? Restart(bytes, i, boundary) : i;
  if constexpr (Roomy) {
    return DecodeSome(bytes, count, start, count, out).out;
  } else {
    return DecodeTail(bytes + start, count - start, out);
  }
}

void DecodeAvx2(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept {
  DecodeLoop<false>(bytes, count, out);
}

// Decodes bytes that DecodedLengthCleanAvx2 found well-formed: the loop of
// DecodeLoop without its checks, the bytes before a block being real ones.
// Without Four no byte is 0xF0 or above, which spares the look for a
// four-byte character in each block.
template <bool Four>
void DecodeValidLoop(const std::uint8_t* bytes, std::size_t count, char16_t* out) {
  std::size_t i = 0;
  unsigned step = 0; // blocks taken, which tells when to look for ASCII
  // The steps below read the bytes before their block, which the first has
  // not: it is taken first, once, so that they need no test for it.
  if (count >= 64) {
    const Decoded d = DecodeWellFormedBlock(LoadBlock(bytes, 0, 0), out);
    i = d.consumed;
    out = d.out;
  }
  while (count - i >= 64) {
    // Text without four-byte characters stays in this inner loop, which
    // calls nothing, so that its constants stay in registers. Its tests of
    // the end compare with the last start that leaves 64 bytes, made once.
    const std::size_t last = count - 64;
    do {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
      // A block may stop inside a character, so a run of three-byte
      // characters needs a lead at `i`; in well-formed input an ASCII byte
      // never follows a character cut short.
      const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
      // Runs of ASCII, 64 bytes at a time, are looked for at every eighth
      // block only: in text with an accent in every few words a look at each
      // block is missed at about half of them, and a block of ASCII takes
      // the step below as well as any other.
      if ((++step & 7) == 0 && high == 0 && Ascii64(bytes + i)) {
        do {
          WidenAscii64(bytes + i, out);
          out += 64;
          i += 64;
        } while (i <= last && Ascii64(bytes + i));
        continue;
      }
      // Tried only without ASCII about, so that short words cost no misses;
      // such a run may begin past a three-byte character the block before
      // cut short, which is written first.
      if (high == 0xFFFFFFFF) [[unlikely]] {
        if (i >= 3 && (bytes[i] & 0xC0) == 0x80) {
          const RunStart r = ThreeByteRunStart(bytes, i);
          if (r.at != i) {
            *out++ = r.before;
            i = r.at;
            continue;
          }
        }
        if ((bytes[i] & 0xF0) == 0xE0 && ThreeByteRun48(bytes + i)) {
          do {
            out = DecodeThreeByte48(bytes + i, out);
            i += 48;
          } while (i <= last && ThreeByteRun48(bytes + i));
          continue;
        }
      }
      if constexpr (Four) {
        // Bytes i-3 to i+31 tell which characters end in the block.
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i - 3));
        if (AtLeast(_mm256_max_epu8(v, before), 0xF0) != 0) {
          break;
        }
      }
      out = DecodeValidUpTo3(bytes + i, out);
      i += 32;
    } while (i <= last);
    if (count - i < 64) {
      break;
    }
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    if (_mm256_movemask_epi8(v) == -1 && bytes[i] >= 0xF0 && FourByteRun32(v)) {
      do {
        out =
            DecodeFourByte32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)), out);
        i += 32;
      } while (count - i >= 64 &&
               FourByteRun32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i))));
      continue;
    }
    const Block b = LoadBlock(bytes, i, 0);
    const Decoded d = DecodeWellFormedBlock(b, out);
    i += d.consumed;
    out = d.out;
  }
  const std::size_t start = Restart(bytes, i, 0);
  DecodeTail(bytes + start, count - start, out);
}

void DecodeValidAvx2(const std::uint8_t* bytes, std::size_t count, char16_t* out,
                     bool fourByte) noexcept {
  if (fourByte) {
    DecodeValidLoop<true>(bytes, count, out);
  } else {
    DecodeValidLoop<false>(bytes, count, out);
  }
}

// Up to ShortBytes bytes are padded with zeros to a multiple of 32; each
// zero adds one U+0000 at the end, and ends a cut sequence as the end of
// input would. `out` needs room for ShortDecodeRoom units.
__attribute__((noinline)) std::size_t DecodePadded(const std::uint8_t* bytes, std::size_t count,
                                                   char16_t* out) {
  // The steps read up to 52 bytes on from the last block's start.
  alignas(32) std::uint8_t padded[ShortBytes + 64];
  const std::size_t size = count <= 32 ? 32 : (count + 31) & ~std::size_t{31};
  if (size == 32) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(padded), LoadShort(bytes, count));
    for (std::size_t k = 32; k < 96; k += 32) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(padded + k), _mm256_setzero_si256());
    }
  } else {
    // Copied a block at a time, so that a read of a block comes from one
    // store: after memcpy, whose last stores overlap, the reads waited for
    // the copy, which left 40 to 150 bytes up to a third slower.
    std::size_t k = 0;
    for (; k + 32 <= count; k += 32) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(padded + k),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + k)));
    }
    if (k < count) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(padded + k), LoadShort(bytes + k, count - k));
      k += 32;
    }
    for (; k < size + 64; k += 32) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(padded + k), _mm256_setzero_si256());
    }
  }
  return static_cast<std::size_t>(DecodeLoop<true>(padded, count, out) - out);
}

// The rest of the input, from where a character begins, decoded on its own:
// under 67 bytes.
char16_t* DecodeTail(const std::uint8_t* bytes, std::size_t count, char16_t* out) {
  char16_t units[ShortDecodeRoom];
  const std::size_t length = DecodePadded(bytes, count, units);
  std::memcpy(out, units, length * sizeof(char16_t));
  return out + length;
}

// Up to 64 bytes, read in place with zeros after them, in one step for each
// 32 where they are well-formed and either hold no four-byte character or
// nothing else, as most short strings are; each zero adds one U+0000, taken
// back from the length. Anything else goes through the padded buffer.
std::size_t DecodeShortAvx2(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept {
  if (count <= 32) {
    const __m256i v = LoadShort(bytes, count);
    if (_mm256_movemask_epi8(v) == 0) {
      WidenAscii32(v, out);
      return count;
    }
    const Block b{v, Before<1>(v), Before<2>(v), Before<3>(v)};
    const CheckConstants k = LoadedCheckConstants();
    const std::uint32_t errors = Errors(b, k);
    const std::uint32_t four = AtLeastF0(v, k);
    if ((errors | four) == 0 && count <= 16) {
      return static_cast<std::size_t>(
                 DecodeUpTo3Short(v, b.prev1, b.prev2, EndsUpTo3(v, false), out) - out) -
             (16 - count);
    }
    if ((errors | four) == 0 && (count < 32 || !CutUpTo3(bytes))) {
      return static_cast<std::size_t>(DecodeUpTo3(v, b.prev1, b.prev2, EndsUpTo3(v, false), out) -
                                      out) -
             (32 - count);
    }
    if (errors == 0 && four == FourByteLeads(count)) {
      DecodeFourByte32(v, out);
      return count / 2;
    }
  } else if (count <= 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i v1 = LoadShort(bytes + 32, count - 32);
    if (_mm256_movemask_epi8(_mm256_or_si256(v0, v1)) == 0) {
      WidenAscii32(v0, out);
      WidenAscii32(v1, out + 32);
      return count;
    }
    const Block b0{v0, Before<1>(v0), Before<2>(v0), Before<3>(v0)};
    const Block b1{v1, Before<1>(v1, v0), Before<2>(v1, v0), Before<3>(v1, v0)};
    const CheckConstants k = LoadedCheckConstants();
    const std::uint32_t errors = Errors(b0, k) | Errors(b1, k);
    const std::uint32_t four0 = AtLeastF0(v0, k);
    const std::uint32_t four1 = AtLeastF0(v1, k);
    if ((errors | four0 | four1) == 0 && (count < 64 || !CutUpTo3(bytes + 32))) {
      char16_t* end = DecodeUpTo3(v0, b0.prev1, b0.prev2, EndsUpTo3(v0, CutUpTo3(bytes)), out);
      end = DecodeUpTo3(v1, b1.prev1, b1.prev2, EndsUpTo3(v1, false), end);
      return static_cast<std::size_t>(end - out) - (64 - count);
    }
    if (errors == 0 && four0 == FourByteLeads(32) && four1 == FourByteLeads(count - 32)) {
      DecodeFourByte32(v1, DecodeFourByte32(v0, out));
      return count / 2;
    }
  }
  return DecodePadded(bytes, count, out);
}

} // namespace

const Codec Avx2Codec{"avx2",         EncodedLengthAvx2, EncodeAvx2,      DecodedLengthAvx2,
                      DecodeAvx2,     EncodeShortAvx2,   DecodeShortAvx2, DecodedLengthCleanAvx2,
                      DecodeValidAvx2};

} // namespace Talvo::VEXL::Utility::Kestrove::utf8

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif // KESTROVE_X86_KERNELS
