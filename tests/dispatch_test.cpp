// The choice of a kernel from what a CPU offers: every feature a kernel is
// built for, and the register state the operating system saves, must be
// there, or the kernel would die of SIGILL.
#include <gtest/gtest.h>

#include <string_view>

#include "utf8/Cpu.h"
#include "utf8/Dispatch.h"
#include "utf8/Kernels.h"

namespace utf8 = Talvo::VEXL::Utility::Kestrove::utf8;
namespace cpu = utf8::cpu;

namespace {

#if defined(KESTROVE_X86_KERNELS)
constexpr bool X86 = true;
#else
constexpr bool X86 = false;
#endif
#if defined(KESTROVE_AVX512_KERNEL)
constexpr bool Avx512Built = true;
#else
constexpr bool Avx512Built = false;
#endif

// What a build without the x86 kernels runs whatever the features say.
#if defined(KESTROVE_NEON_KERNELS)
constexpr std::string_view Elsewhere = "neon";
#else
constexpr std::string_view Elsewhere = "scalar";
#endif

constexpr cpu::Features Sse = cpu::Sse2 | cpu::Sse3 | cpu::Ssse3 | cpu::Sse41 | cpu::Sse42;
constexpr cpu::Features Haswell =
    Sse | cpu::Popcnt | cpu::Avx | cpu::Avx2 | cpu::Bmi1 | cpu::Bmi2 | cpu::Lzcnt | cpu::AvxState;
constexpr cpu::Features Avx512 = cpu::Avx512F | cpu::Avx512DQ | cpu::Avx512CD | cpu::Avx512BW |
                                 cpu::Avx512VL | cpu::Avx512Vbmi | cpu::Avx512Vbmi2 |
                                 cpu::Avx512Bitalg | cpu::Avx512Vpopcntdq | cpu::ZmmState;

struct Case {
  const char* what;
  cpu::Features features;
  std::string_view x86; // the codec chosen where the x86 kernels are built
};

const Case Cases[] = {
    {"nothing", 0, "scalar"},
    {"SSE2 alone", cpu::Sse2, "sse2"},
    {"SSE up to 4.2 and POPCNT", Sse | cpu::Popcnt, "sse2"},
    {"AVX2, BMI and the YMM state", Haswell, "avx2"},
    {"AVX-512 too", Haswell | Avx512, "avx512"},
    {"AVX-512 without BMI1", (Haswell | Avx512) & ~cpu::Bmi1, "sse2"},
    {"AVX-512 without VBMI2", (Haswell | Avx512) & ~cpu::Avx512Vbmi2, "avx2"},
    {"AVX-512 without BW", (Haswell | Avx512) & ~cpu::Avx512BW, "avx2"},
    {"AVX-512 with XCR0 lacking ZMM", (Haswell | Avx512) & ~cpu::ZmmState, "avx2"},
    {"AVX2 without BMI1", Haswell & ~cpu::Bmi1, "sse2"},
    {"AVX2 without POPCNT", Haswell & ~cpu::Popcnt, "sse2"},
    {"AVX2 without AVX", Haswell & ~cpu::Avx, "sse2"},
    {"AVX2 without SSE4.2", Haswell & ~cpu::Sse42, "sse2"},
    {"AVX2 with XCR0 lacking YMM", Haswell & ~cpu::YmmState, "sse2"},
    {"AVX2 with XCR0 lacking XMM", Haswell & ~cpu::XmmState, "sse2"},
    {"AVX2 without SSE2", Haswell & ~cpu::Sse2, "scalar"},
    {"AVX2 state without AVX2", Haswell & ~cpu::Avx2, "sse2"},
};

TEST(Dispatch, ChoosesTheFastestKernelTheFeaturesAllow) {
  for (const Case& c : Cases) {
    // Where AVX-512 is not built (32-bit x86), AVX2 takes its case.
    const std::string_view x86 = c.x86 == "avx512" && !Avx512Built ? "avx2" : c.x86;
    EXPECT_EQ(utf8::CodecFor(c.features).name, X86 ? x86 : Elsewhere) << c.what;
  }
}

TEST(Dispatch, EveryKernelRunsWhereItsFeaturesAreAll) {
  for (const utf8::Kernel& k : utf8::Kernels) {
    // Given exactly what it needs, a kernel is chosen unless a faster one
    // needs no more.
    const utf8::Codec& chosen = utf8::CodecFor(k.needs);
    bool fasterFits = false;
    bool after = false;
    for (const utf8::Kernel& other : utf8::Kernels) {
      fasterFits |= after && cpu::Offers(k.needs, other.needs);
      after |= &other == &k;
    }
    if (!fasterFits) {
      EXPECT_EQ(chosen.name, k.codec->name);
    }
    // Without any one of them it is not.
    for (cpu::Features bit = 1; bit != 0; bit <<= 1) {
      if ((k.needs & bit) != 0) {
        EXPECT_NE(utf8::CodecFor(k.needs & ~bit).name, k.codec->name)
            << k.codec->name << " without feature bit " << bit;
      }
    }
  }
}

TEST(Dispatch, TheCodecInUseIsTheOneThisCpuIsGiven) {
  EXPECT_EQ(utf8::CodecFor(cpu::Detect()).name, utf8::AvailableCodecs().back());
}

} // namespace
