// The SSE2 codec, for every x86-64 CPU and 32-bit x86 ones with SSE2. SSE2
// has no byte shuffle: text is encoded 8 units a block, each unit's bytes
// built in a 32-bit lane and two lanes joined by a multiply, and surrogate
// pairs 4 a block; bytes are decoded 16 a block where they are ASCII and
// 24 where they are eight three-byte characters, a character after ASCII
// on its own, and the rest by the scalar codec's pieces, in stretches long
// enough for their own word-at-a-time paths.
#include "utf8/Kernels.h"

#if defined(KESTROVE_X86_KERNELS)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "utf8/scalar/Scalar.h"

KESTROVE_TARGET_BEGIN(KESTROVE_SSE2_TARGET)

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

#include "utf8/x86/sse2/Common.inc"
#include "utf8/x86/sse2/Decode.inc"
#include "utf8/x86/sse2/Encode.inc"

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
                      DecodeInRoomSse2,
                      EncodeAsciiSse2,
                      nullptr,
                      nullptr,
                      nullptr};

} // namespace Talvo::VEXL::Utility::Kestrove::utf8

KESTROVE_TARGET_END

#endif // KESTROVE_X86_KERNELS
