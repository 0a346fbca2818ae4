#include "utf8/Cpu.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define KESTROVE_HAVE_CPUID 1
#endif

namespace Talvo::VEXL::Utility::Kestrove::utf8::cpu {

#if defined(KESTROVE_HAVE_CPUID)
namespace {

constexpr bool Bit(unsigned reg, int bit) { return ((reg >> bit) & 1U) != 0; }

// XCR0, which only an operating system that uses XSAVE lets a program read.
std::uint64_t EnabledState() {
  unsigned lo = 0;
  unsigned hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

} // namespace

Features Detect() noexcept {
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
    return 0;
  }
  Features f = 0;
  const auto add = [&f](bool present, Features feature) {
    if (present) {
      f |= feature;
    }
  };
  add(Bit(d, 26), Sse2);
  add(Bit(c, 0), Sse3);
  add(Bit(c, 9), Ssse3);
  add(Bit(c, 19), Sse41);
  add(Bit(c, 20), Sse42);
  add(Bit(c, 23), Popcnt);
  add(Bit(c, 28), Avx);
  if (Bit(c, 27)) { // OSXSAVE
    const std::uint64_t xcr0 = EnabledState();
    add((xcr0 & 0x2) != 0, XmmState);
    add((xcr0 & 0x4) != 0, YmmState);
    add((xcr0 & 0xE0) == 0xE0, ZmmState);
  }
  if (__get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    add(Bit(b, 3), Bmi1);
    add(Bit(b, 5), Avx2);
    add(Bit(b, 8), Bmi2);
    add(Bit(b, 16), Avx512F);
    add(Bit(b, 17), Avx512DQ);
    add(Bit(b, 28), Avx512CD);
    add(Bit(b, 30), Avx512BW);
    add(Bit(b, 31), Avx512VL);
    add(Bit(c, 1), Avx512Vbmi);
    add(Bit(c, 6), Avx512Vbmi2);
    add(Bit(c, 12), Avx512Bitalg);
    add(Bit(c, 14), Avx512Vpopcntdq);
  }
  if (__get_cpuid(0x80000001, &a, &b, &c, &d) != 0) {
    add(Bit(c, 5), Lzcnt);
  }
  return f;
}
#else
Features Detect() noexcept { return 0; }
#endif

} // namespace Talvo::VEXL::Utility::Kestrove::utf8::cpu
