// The SSE2 codec, for every x86-64 CPU and 32-bit x86 ones with SSE2: ASCII runs go 16 bytes or 8
// units at a time, the length of text is counted 8 units at a time, and everything else goes to the
// scalar pieces. SSE2 has no byte shuffle, which the other scripts would need.
#include "utf8/Kernels.h"

#if defined(KESTROVE_X86_KERNELS)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "utf8/scalar/Scalar.h"

KESTROVE_TARGET_BEGIN(KESTROVE_SSE2_TARGET)

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

__m128i Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }

bool AllZero(__m128i v) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}

int Bits(__m128i mask) {
  return __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(mask)));
}

std::size_t EncodedLengthSse2(const char16_t* str, std::size_t count) noexcept {
  // Counted as in the AVX2 codec: 1 a unit, 1 more from U+0080, 1 more from
  // U+0800, 2 less for each high surrogate followed by a low one.
  std::size_t length = 0;
  std::size_t i = 0;
  while (count - i >= 9) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(str + i));
    if (AllZero(_mm_and_si128(v, Set16(0xFF80)))) {
      length += 8;
      i += 8;
      continue;
    }
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(str + i + 1));
    const __m128i zero = _mm_setzero_si128();
    const int ascii = Bits(_mm_cmpeq_epi16(_mm_and_si128(v, Set16(0xFF80)), zero));
    const int below800 = Bits(_mm_cmpeq_epi16(_mm_and_si128(v, Set16(0xF800)), zero));
    const int pairs =
        Bits(_mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(v, Set16(0xFC00)), Set16(0xD800)),
                           _mm_cmpeq_epi16(_mm_and_si128(next, Set16(0xFC00)), Set16(0xDC00))));
    length += static_cast<std::size_t>(48 - ascii - below800 - 2 * pairs) / 2;
    i += 8;
  }
  return length + EncodedLength(str + i, count - i);
}

void EncodeSse2(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept {
  std::size_t i = 0;
  while (count - i >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(str + i));
    if (AllZero(_mm_and_si128(v, Set16(0xFF80)))) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
      out += 8;
      i += 8;
    } else {
      const auto r = EncodeSome(str, count, i, i + 8, out);
      i = r.next;
      out = r.out;
    }
  }
  EncodeSome(str, count, i, count, out);
}

std::size_t DecodedLengthSse2(const std::uint8_t* bytes, std::size_t count) noexcept {
  std::size_t units = 0;
  std::size_t i = 0;
  while (count - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    if (_mm_movemask_epi8(v) == 0) {
      units += 16;
      i += 16;
    } else {
      const auto r = DecodedLengthSome(bytes, count, i, i + 16, units);
      i = r.next;
      units = r.out;
    }
  }
  return DecodedLengthSome(bytes, count, i, count, units).out;
}

void DecodeSse2(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept {
  std::size_t i = 0;
  while (count - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    if (_mm_movemask_epi8(v) == 0) {
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
      out += 16;
      i += 16;
    } else {
      const auto r = DecodeSome(bytes, count, i, i + 16, out);
      i = r.next;
      out = r.out;
    }
  }
  DecodeSome(bytes, count, i, count, out);
}

} // namespace

const Codec Sse2Codec{"sse2",
                      EncodedLengthSse2,
                      EncodeSse2,
                      DecodedLengthSse2,
                      DecodeSse2,
                      EncodeShortScalar,
                      DecodeShortScalar,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};

} // namespace Talvo::VEXL::Utility::Kestrove::utf8

KESTROVE_TARGET_END

#endif // KESTROVE_X86_KERNELS
