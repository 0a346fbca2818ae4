#pragma once

#include <cstdint>

namespace Talvo::VEXL::Utility::Kestrove::utf8::cpu {

// What a CPU offers a kernel: its instruction sets, and the register state
// that the operating system saves across a context switch, without which
// the instructions fault however the CPU reports them.
using Features = std::uint32_t;

inline constexpr Features Sse2 = 1U << 0;
inline constexpr Features Sse3 = 1U << 1;
inline constexpr Features Ssse3 = 1U << 2;
inline constexpr Features Sse41 = 1U << 3;
inline constexpr Features Sse42 = 1U << 4;
inline constexpr Features Popcnt = 1U << 5;
inline constexpr Features Avx = 1U << 6;
inline constexpr Features Avx2 = 1U << 7;
inline constexpr Features Bmi1 = 1U << 8;
inline constexpr Features Bmi2 = 1U << 9;
inline constexpr Features Lzcnt = 1U << 10;
inline constexpr Features Avx512F = 1U << 11;
inline constexpr Features Avx512DQ = 1U << 12;
inline constexpr Features Avx512CD = 1U << 13;
inline constexpr Features Avx512BW = 1U << 14;
inline constexpr Features Avx512VL = 1U << 15;
inline constexpr Features Avx512Vbmi = 1U << 16;
inline constexpr Features Avx512Vbmi2 = 1U << 17;
inline constexpr Features Avx512Bitalg = 1U << 18;
inline constexpr Features Avx512Vpopcntdq = 1U << 19;
// Register state the operating system has enabled in XCR0: the XMM
// registers, the upper halves of the YMM registers, and the opmask
// registers with the ZMM registers' upper halves and ZMM16-31 (all three).
inline constexpr Features XmmState = 1U << 24;
inline constexpr Features YmmState = 1U << 25;
inline constexpr Features ZmmState = 1U << 26;

// The register state of 256-bit and of 512-bit code.
inline constexpr Features AvxState = XmmState | YmmState;
inline constexpr Features Avx512State = XmmState | YmmState | ZmmState;

// True if `have` holds every feature in `need`.
constexpr bool Offers(Features have, Features need) { return (have & need) == need; }

// The features of the CPU this runs on, as the CPU and the operating
// system report them; none on a CPU this build has no kernels for.
Features Detect() noexcept;

} // namespace Talvo::VEXL::Utility::Kestrove::utf8::cpu
