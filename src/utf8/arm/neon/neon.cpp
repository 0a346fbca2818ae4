// The NEON codec, for every 64-bit ARM CPU (NEON is part of the
// architecture, so it needs no check at run time). Text goes 8 units a
// block: ASCII, up to two bytes and up to three bytes a unit each take a
// step of their own, and a block with a surrogate goes to the scalar
// pieces. Bytes go 16 a block that starts where a character does: checked
// by the pair tables, each whole character in it is decoded in vector code,
// and an ill-formed block goes to the scalar pieces, which replace its
// maximal subparts.
//
// One source, built as one unit so that its steps inline into its loops;
// the files it includes hold its jobs, in the order they build on each other.
#include "utf8/Kernels.h"

#if defined(KESTROVE_NEON_KERNELS)

#include <arm_neon.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "utf8/scalar/Scalar.h"
#include "utf8/vector/Subparts.h"
#include "utf8/vector/Tables.h"

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

#include "Common.inc"

#include "Encode.inc"

#include "Checks.inc"

#include "Decode.inc"

} // namespace

const Codec NeonCodec{"neon",          EncodedLengthNeon,
                      EncodeNeon,      DecodedLengthNeon,
                      DecodeNeon,      EncodeShortNeon,
                      DecodeShortNeon, DecodedLengthCleanNeon,
                      DecodeValidNeon, DecodeInRoomNeon,
                      EncodeAsciiNeon, nullptr,
                      nullptr,         nullptr};

} // namespace Talvo::VEXL::Utility::Kestrove::utf8

#endif // KESTROVE_NEON_KERNELS
