#pragma once

#include "Dispatch.h"

// The vectorised codecs are built for x86-64 with GCC or Clang (which give
// per-function target attributes and __builtin_cpu_supports), unless the
// build asks for the scalar codec alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    !defined(KESTROVE_SCALAR_ONLY)
#define KESTROVE_X86_KERNELS 1
#endif

namespace Talvo::VEXL::Utility::Kestrove::utf8 {

extern const Codec ScalarCodec;

// The scalar short conversions, which need no more room than the output.
std::size_t EncodeShortScalar(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept;
std::size_t DecodeShortScalar(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept;
#if defined(KESTROVE_X86_KERNELS)
extern const Codec Sse2Codec;
extern const Codec Avx2Codec;
#endif

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
