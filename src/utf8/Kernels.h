#pragma once

#include "utf8/Codec.h"
#include "utf8/Cpu.h"
#include "utf8/scalar/Scalar.h"

// The vectorised codecs are built for x86, 64-bit and 32-bit, with GCC or
// Clang (which give per-function target attributes), unless the build asks
// for the scalar codec alone. The AVX-512 one uses 64-bit registers for its
// masks and counts, and is built for x86-64 alone.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) &&     \
    !defined(KESTROVE_SCALAR_ONLY)
#define KESTROVE_X86_KERNELS 1
#if defined(__x86_64__)
#define KESTROVE_AVX512_KERNEL 1
#endif
#endif

// NEON is part of every 64-bit ARM CPU. The kernel is written for the
// little-endian byte order of its lanes.
#if defined(__aarch64__) && defined(__ARM_NEON) && !defined(__ARM_BIG_ENDIAN) &&                   \
    (defined(__GNUC__) || defined(__clang__)) && !defined(KESTROVE_SCALAR_ONLY)
#define KESTROVE_NEON_KERNELS 1
#endif

// Code between KESTROVE_TARGET_BEGIN(instruction sets) and KESTROVE_TARGET_END
// is built for those instruction sets, and nothing outside it.
#define KESTROVE_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define KESTROVE_TARGET_BEGIN(isa)                                                                 \
  KESTROVE_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define KESTROVE_TARGET_END KESTROVE_PRAGMA(clang attribute pop)
#else
#define KESTROVE_TARGET_BEGIN(isa)                                                                 \
  KESTROVE_PRAGMA(GCC push_options) KESTROVE_PRAGMA(GCC target(isa))
#define KESTROVE_TARGET_END KESTROVE_PRAGMA(GCC pop_options)
#endif

// The kernels, and for each the instruction sets its code is built for and
// the features a CPU must report to run it: all of those instruction sets,
// the ones they imply (AVX2 implies AVX and SSE up to 4.2), and the register
// state the operating system must save. The two are kept side by side, as a
// kernel built for more than the CPU is checked for dies of SIGILL.
#if defined(KESTROVE_X86_KERNELS)
// SSE2 is part of every x86-64 CPU, but of a 32-bit build only when asked.
#define KESTROVE_SSE2_TARGET "sse2"
#define KESTROVE_AVX2_TARGET "avx2,bmi,popcnt"
#define KESTROVE_AVX512_TARGET "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt"
#endif

namespace Talvo::VEXL::Utility::Kestrove::utf8 {

#if defined(KESTROVE_X86_KERNELS)
extern const Codec Sse2Codec;
extern const Codec Avx2Codec;
// AVX2's short conversions, which the AVX-512 codec uses too: straight steps
// for each size of a short input cost less than a loop of 64-byte blocks
// and its constants. So does its length pass that tells well-formed bytes
// apart, which costs less than the AVX-512 decoder's count of units.
std::size_t EncodeShortAvx2Steps(const char16_t* str, std::size_t count,
                                 std::uint8_t* out) noexcept;
std::size_t DecodeShortAvx2Steps(const std::uint8_t* bytes, std::size_t count,
                                 char16_t* out) noexcept;
std::size_t DecodedLengthCleanAvx2Steps(const std::uint8_t* bytes, std::size_t count,
                                        Clean* clean) noexcept;
#endif
#if defined(KESTROVE_AVX512_KERNEL)
extern const Codec Avx512Codec;
#endif
#if defined(KESTROVE_NEON_KERNELS)
extern const Codec NeonCodec;
#endif

struct Kernel {
  const Codec* codec;
  cpu::Features needs;
};

// Slowest first; the last one the CPU can run is the default.
inline constexpr Kernel Kernels[] = {
    {&ScalarCodec, 0},
#if defined(KESTROVE_X86_KERNELS)
    {&Sse2Codec, cpu::Sse2},
    {&Avx2Codec, cpu::Sse2 | cpu::Sse3 | cpu::Ssse3 | cpu::Sse41 | cpu::Sse42 | cpu::Avx |
                     cpu::Avx2 | cpu::Bmi1 | cpu::Popcnt | cpu::AvxState},
#endif
#if defined(KESTROVE_AVX512_KERNEL)
    // AVX-512F implies AVX2, and with it AVX and SSE up to 4.2; BMI1 is for
    // the AVX2 short conversions it shares.
    {&Avx512Codec, cpu::Sse2 | cpu::Sse3 | cpu::Ssse3 | cpu::Sse41 | cpu::Sse42 | cpu::Avx |
                       cpu::Avx2 | cpu::Bmi1 | cpu::Popcnt | cpu::Avx512F | cpu::Avx512BW |
                       cpu::Avx512VL | cpu::Avx512Vbmi | cpu::Avx512Vbmi2 | cpu::Avx512State},
#endif
#if defined(KESTROVE_NEON_KERNELS)
    {&NeonCodec, 0},
#endif
};

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
