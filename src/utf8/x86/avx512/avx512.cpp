// The AVX-512 codec (F, BW, VL, VBMI, VBMI2), for the CPUs that have all of
// them, as Ice Lake and Zen 4 and their successors do. Masked loads and
// stores take the tail of any input in the same steps as its blocks, and
// compression packs output of any mix of lengths, so that every pass is one
// loop without a scalar hand-over, ill-formed input included.
//
// One source, built as one unit so that its steps inline into its loops;
// the files it includes hold its jobs.
#include "utf8/Kernels.h"

#if defined(KESTROVE_AVX512_KERNEL)

// GCC 12 takes the undefined vectors inside its AVX-512 intrinsics for
// uninitialised variables.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "utf8/vector/Subparts.h"

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

#include "Tables.inc"

} // namespace
} // namespace Talvo::VEXL::Utility::Kestrove::utf8

// Only the code below is built for AVX-512, not the tables' constexpr code.
KESTROVE_TARGET_BEGIN(KESTROVE_AVX512_TARGET)

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

#include "Common.inc"

#include "EncodeSteps.inc"

#include "EncodedLength.inc"

#include "Encode.inc"

#include "Decode.inc"

} // namespace

// The short conversions and the length pass before an exact decode are
// AVX2's.
const Codec Avx512Codec{"avx512",
                        EncodedLengthAvx512,
                        EncodeAvx512,
                        DecodedLengthAvx512,
                        DecodeAvx512,
                        EncodeShortAvx2Steps,
                        DecodeShortAvx2Steps,
                        DecodedLengthCleanAvx2Steps,
                        DecodeValidAvx512,
                        DecodeInRoomAvx512,
                        EncodeAsciiAvx512,
                        nullptr,
                        EncodeAsciiCopyAvx512,
                        EncodedLengthCopyAvx512};

} // namespace Talvo::VEXL::Utility::Kestrove::utf8

KESTROVE_TARGET_END

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif // KESTROVE_AVX512_KERNEL
