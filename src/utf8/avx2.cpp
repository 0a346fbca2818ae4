// The AVX2 codec. Each pass walks its input in blocks; a block that passes a
// quick check is converted with vector instructions, and any other block,
// and the tail, goes to the scalar pieces, so replacement happens in one
// place. Blocks always start where a character begins, which makes every
// block's check independent of what came before it.
#include "Kernels.h"

#if defined(KESTROVE_X86_KERNELS)

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "UTF8Encoding.h"

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

// Shuffles that drop the unused bytes of 8 two-byte lanes, keyed by which
// lanes are ASCII (one byte).
struct Pack {
  std::uint8_t index[16];
  std::uint8_t length;
};

constexpr std::array<Pack, 256> MakeTwoBytePacks() {
  std::array<Pack, 256> table{};
  for (unsigned key = 0; key < 256; ++key) {
    Pack& p = table[key];
    unsigned n = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      p.index[n++] = static_cast<std::uint8_t>(2 * lane);
      if (((key >> lane) & 1) == 0) {
        p.index[n++] = static_cast<std::uint8_t>(2 * lane + 1);
      }
    }
    p.length = static_cast<std::uint8_t>(n);
    while (n < 16) {
      p.index[n++] = 0x80;
    }
  }
  return table;
}

// The same for 4 lanes of up to three bytes, keyed by the lanes of 2 or more
// bytes (bits 0-3) and of 3 bytes (bits 4-7).
constexpr std::array<Pack, 256> MakeThreeBytePacks() {
  std::array<Pack, 256> table{};
  for (unsigned key = 0; key < 256; ++key) {
    Pack& p = table[key];
    unsigned n = 0;
    for (unsigned lane = 0; lane < 4; ++lane) {
      const unsigned length = 1 + ((key >> lane) & 1) + ((key >> (lane + 4)) & 1);
      for (unsigned b = 0; b < length; ++b) {
        p.index[n++] = static_cast<std::uint8_t>(4 * lane + b);
      }
    }
    p.length = static_cast<std::uint8_t>(n);
    while (n < 16) {
      p.index[n++] = 0x80;
    }
  }
  return table;
}

// One step of decoding valid UTF-8 of one to three bytes a character: up to
// 8 characters that end within 12 bytes, keyed by the positions where they
// end. `tail` gathers each character's last byte and the one before into a
// 16-bit lane, `lead` the first byte of a three-byte character.
struct DecodeStep {
  std::uint8_t tail[16];
  std::uint8_t lead[16];
  std::uint8_t units;
  std::uint8_t consumed; // 0: the first character is longer (four bytes)
};

constexpr std::array<DecodeStep, 4096> MakeDecodeSteps() {
  std::array<DecodeStep, 4096> table{};
  for (unsigned ends = 0; ends < 4096; ++ends) {
    DecodeStep& s = table[ends];
    for (unsigned j = 0; j < 16; ++j) {
      s.tail[j] = 0x80;
      s.lead[j] = 0x80;
    }
    unsigned start = 0;
    unsigned n = 0;
    for (unsigned k = 0; k < 12 && n < 8; ++k) {
      if (((ends >> k) & 1) == 0) {
        continue;
      }
      const unsigned length = k - start + 1;
      if (length > 3) {
        break;
      }
      s.tail[2 * n] = static_cast<std::uint8_t>(k);
      if (length >= 2) {
        s.tail[2 * n + 1] = static_cast<std::uint8_t>(k - 1);
      }
      if (length == 3) {
        s.lead[2 * n] = static_cast<std::uint8_t>(k - 2);
      }
      ++n;
      start = k + 1;
    }
    s.units = static_cast<std::uint8_t>(n);
    s.consumed = static_cast<std::uint8_t>(start);
  }
  return table;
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

constexpr std::array<Pack, 256> TwoBytePacks = MakeTwoBytePacks();
constexpr std::array<Pack, 256> ThreeBytePacks = MakeThreeBytePacks();
constexpr std::array<DecodeStep, 4096> DecodeSteps = MakeDecodeSteps();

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

__m128i Load(const Pack& p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.index)); }

__m128i Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
__m256i Set16x(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
__m256i Set8x(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }

int Popcount(std::uint32_t v) { return _mm_popcnt_u32(v); }

std::size_t EncodedLengthAvx2(const char16_t* str, std::size_t count) noexcept {
  std::size_t length = 0;
  std::size_t i = 0;
  // Every unit counts 1, and 1 more from U+0080 and again from U+0800; a high
  // surrogate followed by a low one counts 2 less, so the pair makes 4 and a
  // lone surrogate 3, like U+FFFD. The next unit is read one ahead, so the
  // scalar tail may start with the low half of a counted pair: it counts it
  // 3, which is what the pair still lacks.
  while (count - i >= 17) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str + i));
    if (_mm256_testz_si256(v, Set16x(0xFF80))) {
      length += 16;
      i += 16;
      continue;
    }
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str + i + 1));
    const __m256i zero = _mm256_setzero_si256();
    const auto ascii = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(v, Set16x(0xFF80)), zero)));
    const auto below800 = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(v, Set16x(0xF800)), zero)));
    const __m256i high = _mm256_cmpeq_epi16(_mm256_and_si256(v, Set16x(0xFC00)), Set16x(0xD800));
    const __m256i low = _mm256_cmpeq_epi16(_mm256_and_si256(next, Set16x(0xFC00)), Set16x(0xDC00));
    const auto pairs =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(high, low)));
    // Each mask has two bits a unit.
    length +=
        static_cast<std::size_t>(96 - Popcount(ascii) - Popcount(below800) - 2 * Popcount(pairs)) /
        2;
    i += 16;
  }
  return length + EncodedLength(str + i, count - i);
}

// Encodes 8 units that hold no surrogate, of which some are above U+07FF,
// 4 at a time. Writes 16 bytes at `out` twice, so it needs 20 bytes of room.
void EncodeThreeByte(__m128i v, std::uint8_t*& out) {
  for (int half = 0; half < 2; ++half) {
    const __m128i u = _mm_cvtepu16_epi32(half == 0 ? v : _mm_srli_si128(v, 8));
    const __m128i three =
        _mm_or_si128(_mm_or_si128(_mm_srli_epi32(u, 12),
                                  _mm_and_si128(_mm_slli_epi32(u, 2), _mm_set1_epi32(0x3F00))),
                     _mm_or_si128(_mm_and_si128(_mm_slli_epi32(u, 16), _mm_set1_epi32(0x3F0000)),
                                  _mm_set1_epi32(0x8080E0)));
    const __m128i two =
        _mm_or_si128(_mm_or_si128(_mm_srli_epi32(u, 6),
                                  _mm_and_si128(_mm_slli_epi32(u, 8), _mm_set1_epi32(0x3F00))),
                     _mm_set1_epi32(0x80C0));
    const __m128i from80 = _mm_cmpgt_epi32(u, _mm_set1_epi32(0x7F));
    const __m128i from800 = _mm_cmpgt_epi32(u, _mm_set1_epi32(0x7FF));
    const __m128i lanes = _mm_blendv_epi8(_mm_blendv_epi8(u, two, from80), three, from800);
    const auto key = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(from80)) |
                                           (_mm_movemask_ps(_mm_castsi128_ps(from800)) << 4));
    const Pack& p = ThreeBytePacks[key];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(lanes, Load(p)));
    out += p.length;
  }
}

// Encodes 8 units if they are of a kind the vector code handles, writing up
// to 16 bytes past `out` (at most 20 for the three-byte kind, which `room`
// must allow); false, writing nothing, for anything else.
bool Encode8(__m128i v, std::uint8_t*& out, std::size_t room) {
  const __m128i zero = _mm_setzero_si128();
  if (_mm_testz_si128(v, Set16(0xFF80))) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
    out += 8;
    return true;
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
    out += p.length;
    return true;
  }
  const __m128i surrogates = _mm_cmpeq_epi16(_mm_and_si128(v, Set16(0xF800)), Set16(0xD800));
  if (_mm_testz_si128(surrogates, surrogates)) {
    if (room < 20) {
      return false;
    }
    EncodeThreeByte(v, out);
    return true;
  }
  // Four well-formed pairs, the shape of emoji and historic scripts.
  const __m128i pattern = _mm_set1_epi32(static_cast<int>(0xDC00D800));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, Set16(0xFC00)), pattern)) == 0xFFFF) {
    const __m128i high = _mm_and_si128(v, _mm_set1_epi32(0xFFFF));
    const __m128i low = _mm_srli_epi32(v, 16);
    const __m128i cp =
        _mm_sub_epi32(_mm_add_epi32(_mm_slli_epi32(high, 10), low), _mm_set1_epi32(0x35FDC00));
    const __m128i bytes = _mm_or_si128(
        _mm_or_si128(_mm_srli_epi32(cp, 18),
                     _mm_and_si128(_mm_srli_epi32(cp, 4), _mm_set1_epi32(0x3F00))),
        _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_slli_epi32(cp, 10), _mm_set1_epi32(0x3F0000)),
                         _mm_and_si128(_mm_slli_epi32(cp, 24), _mm_set1_epi32(0x3F000000))),
            _mm_set1_epi32(static_cast<int>(0x808080F0))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    out += 16;
    return true;
  }
  return false;
}

void EncodeAvx2(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept {
  std::size_t i = 0;
  // Each unit needs at least one byte, so 16 units left mean 16 bytes of room.
  while (count - i >= 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(str + i));
    if (_mm256_testz_si256(v, Set16x(0xFF80))) {
      const __m128i bytes =
          _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
      out += 16;
      i += 16;
    } else if (Encode8(_mm256_castsi256_si128(v), out, count - i)) {
      i += 8;
    } else {
      i = EncodeSome(str, count, i, i + 8, out);
    }
  }
  EncodeSome(str, count, i, count, out);
}

// The bytes of `v` moved up by N places, zeros coming in: what precedes
// each byte when the block starts a character.
template <int N> __m256i Before(__m256i v) {
  const __m256i low = _mm256_permute2x128_si256(v, v, 0x08);
  return _mm256_alignr_epi8(v, low, 16 - N);
}

// True if the 32 bytes at `v`, read as starting a character, hold nothing
// ill-formed; a character cut by the end of the block is not checked past it.
__m256i Broadcast(const Nibbles& t) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.bytes)));
}

bool Valid(__m256i v) {
  const __m256i nibble = Set8x(0x0F);
  const __m256i prev1 = Before<1>(v);
  const __m256i prevHigh = _mm256_shuffle_epi8(
      Broadcast(PrevHighTable), _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
  const __m256i prevLow =
      _mm256_shuffle_epi8(Broadcast(PrevLowTable), _mm256_and_si256(prev1, nibble));
  const __m256i curHigh = _mm256_shuffle_epi8(Broadcast(CurHighTable),
                                              _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
  const __m256i errors = _mm256_and_si256(_mm256_and_si256(prevHigh, prevLow), curHigh);
  // The third byte of a three- or four-byte character and the fourth of a
  // four-byte one must be continuations: exactly where TwoConts belongs.
  const __m256i third = _mm256_subs_epu8(Before<2>(v), Set8x(0xDF));
  const __m256i fourth = _mm256_subs_epu8(Before<3>(v), Set8x(0xEF));
  const __m256i must = _mm256_and_si256(
      _mm256_cmpgt_epi8(_mm256_or_si256(third, fourth), _mm256_setzero_si256()), Set8x(0x80));
  const __m256i wrong = _mm256_xor_si256(errors, must);
  return _mm256_testz_si256(wrong, wrong) != 0;
}

// How many bytes at the end of a valid 32-byte block begin a character that
// the block cuts short.
std::size_t CutAtEnd(const std::uint8_t* block) {
  if (block[31] >= 0xC0) {
    return 1;
  }
  if (block[30] >= 0xE0) {
    return 2;
  }
  if (block[29] >= 0xF0) {
    return 3;
  }
  return 0;
}

std::uint32_t Continuations(__m256i v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(Set8x(0xC0), v)));
}

std::size_t DecodedLengthAvx2(const std::uint8_t* bytes, std::size_t count) noexcept {
  std::size_t units = 0;
  std::size_t i = 0;
  while (count - i >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    if (_mm256_movemask_epi8(v) == 0) {
      units += 32;
      i += 32;
      continue;
    }
    if (!Valid(v)) {
      i = DecodedLengthSome(bytes, count, i, i + 32, units);
      continue;
    }
    // One unit a character, two for the four-byte ones.
    const std::size_t cut = CutAtEnd(bytes + i);
    const std::uint32_t keep = 0xFFFFFFFFu >> cut;
    const std::uint32_t leads = ~Continuations(v) & keep;
    const auto fours = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, Set8x(0xF0)), v)));
    units += static_cast<std::size_t>(Popcount(leads) + Popcount(fours & keep));
    i += 32 - cut;
  }
  DecodedLengthSome(bytes, count, i, count, units);
  return units;
}

// Decodes the valid bytes [i, end) of the block at `i`; `leads` marks the
// bytes of the block that begin a character.
void DecodeValid(const std::uint8_t* bytes, std::size_t count, std::size_t i, std::size_t end,
                 std::uint64_t leads, std::uint32_t high, char16_t*& out) {
  const std::size_t size = end - i;
  // A character ends before each lead; one ends at the end of the valid part
  // and none past it.
  leads = (leads | (std::uint64_t{1} << size)) & ((std::uint64_t{2} << size) - 1);
  std::size_t at = 0;
  while (at < size) {
    const std::size_t p = i + at;
    if (size - at >= 16 && ((high >> at) & 0xFFFF) == 0) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(v));
      out += 16;
      at += 16;
      continue;
    }
    // A character takes at most 3 bytes a unit, so 24 bytes left promise the
    // 8 units of room that one vector store needs.
    if (count - p < 24) {
      at = DecodeSome(bytes, count, p, p + 1, out) - i;
      continue;
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
    if (size - at >= 16 && ((leads >> at) & 0xFFFF) == 0x1111) {
      // Four four-byte characters: 8 units.
      const __m128i cp =
          _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, _mm_set1_epi32(0x07)), 18),
                                    _mm_slli_epi32(_mm_and_si128(v, _mm_set1_epi32(0x3F00)), 4)),
                       _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 10), _mm_set1_epi32(0xFC0)),
                                    _mm_and_si128(_mm_srli_epi32(v, 24), _mm_set1_epi32(0x3F))));
      const __m128i pair = _mm_or_si128(
          _mm_add_epi32(_mm_srli_epi32(cp, 10), _mm_set1_epi32(0xD7C0)),
          _mm_slli_epi32(
              _mm_or_si128(_mm_and_si128(cp, _mm_set1_epi32(0x3FF)), _mm_set1_epi32(0xDC00)), 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pair);
      out += 8;
      at += 16;
      continue;
    }
    const DecodeStep& s = DecodeSteps[(leads >> (at + 1)) & 0xFFF];
    if (s.consumed == 0) {
      at = DecodeSome(bytes, count, p, p + 1, out) - i;
      continue;
    }
    const __m128i tail =
        _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.tail)));
    const __m128i lead =
        _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.lead)));
    const __m128i cp =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(tail, Set16(0x7F)),
                                  _mm_and_si128(_mm_srli_epi16(tail, 2), Set16(0x0FC0))),
                     _mm_slli_epi16(lead, 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), cp);
    out += s.units;
    at += s.consumed;
  }
}

void DecodeAvx2(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept {
  std::size_t i = 0;
  while (count - i >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    if (high == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                          _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                          _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
      out += 32;
      i += 32;
      continue;
    }
    if (!Valid(v)) {
      i = DecodeSome(bytes, count, i, i + 32, out);
      continue;
    }
    const std::size_t end = i + 32 - CutAtEnd(bytes + i);
    DecodeValid(bytes, count, i, end, ~Continuations(v), high, out);
    i = end;
  }
  DecodeSome(bytes, count, i, count, out);
}

} // namespace

const Codec Avx2Codec{"avx2", EncodedLengthAvx2, EncodeAvx2, DecodedLengthAvx2, DecodeAvx2};

} // namespace Talvo::VEXL::Utility::Kestrove::utf8

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif // KESTROVE_X86_KERNELS
