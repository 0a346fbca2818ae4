// The AVX2 codec. Each pass walks its input in blocks of 16 units or 32
// bytes, each block taking the shortest step its contents allow. Ill-formed
// bytes and lone surrogates are replaced in vector code too, by the rule of
// the scalar codec; the scalar pieces take only the few bytes left past the
// last block of a padded short input, an ill-formed tail's count, and
// blocks of text that mix surrogate pairs with other units. A byte block is
// read with the three bytes before it, so it need not start where a
// character does.
//
// One source, built as one unit so that its steps inline into its loops;
// the files it includes hold its jobs, in the order they build on each other.
#include "utf8/Kernels.h"

#if defined(KESTROVE_X86_KERNELS)

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "utf8/scalar/Scalar.h"
#include "utf8/vector/Tables.h"

#include "utf8/vector/Subparts.h"

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

#include "Constants.inc"

} // namespace
} // namespace Talvo::VEXL::Utility::Kestrove::utf8

// Only the code below is built for AVX2; the headers above are not, so no
// inline function of theirs can carry AVX2 instructions into shared code.
KESTROVE_TARGET_BEGIN(KESTROVE_AVX2_TARGET)

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

#include "Common.inc"

#include "EncodedLength.inc"

#include "EncodeSteps.inc"

#include "EncodeShort.inc"

#include "Encode.inc"

#include "Checks.inc"

#include "DecodedLength.inc"

#include "DecodeSteps.inc"

#include "Decode.inc"

#include "DecodeShort.inc"

// In a section of its own where the object format allows, so that the code
// of the rest keeps its place.
#if defined(__ELF__)
__attribute__((section(".text.kestrove_avx2_copy")))
#endif
std::size_t
EncodedLengthCopyAvx2(const char16_t* str, std::size_t count, char16_t* copy) noexcept {
  return EncodedLengthLoop<true>(str, count, copy);
}

} // namespace

const Codec Avx2Codec{"avx2",          EncodedLengthAvx2,
                      EncodeAvx2,      DecodedLengthAvx2,
                      DecodeAvx2,      EncodeShortAvx2,
                      DecodeShortAvx2, DecodedLengthCleanAvx2,
                      DecodeValidAvx2, nullptr,
                      nullptr,         nullptr,
                      nullptr,         EncodedLengthCopyAvx2};

std::size_t EncodeShortAvx2Steps(const char16_t* str, std::size_t count,
                                 std::uint8_t* out) noexcept {
  return EncodeShortAvx2(str, count, out);
}

std::size_t DecodeShortAvx2Steps(const std::uint8_t* bytes, std::size_t count,
                                 char16_t* out) noexcept {
  return DecodeShortAvx2(bytes, count, out);
}

std::size_t DecodedLengthCleanAvx2Steps(const std::uint8_t* bytes, std::size_t count,
                                        Clean* clean) noexcept {
  return DecodedLengthCleanAvx2(bytes, count, clean);
}

} // namespace Talvo::VEXL::Utility::Kestrove::utf8

KESTROVE_TARGET_END

#endif // KESTROVE_X86_KERNELS
