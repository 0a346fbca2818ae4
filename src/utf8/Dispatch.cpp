/*
 * Picks the UTF-8 codec for the whole process and holds the choice in one atomic pointer, which
 * starts null. The candidates stand in a table, each with a test of whether it can run here, and
 * ChooseCodec stores the last one that passes. SelectCodec replaces that choice by name, under the
 * same test.
 */
#include "Dispatch.h"

#include <atomic>

#include "Kernels.h"
#include "UTF8Encoding.h"

namespace Talvo::VEXL::Utility::Kestrove::utf8 {

// The distance the returned pointer has moved from out is the number of bytes written.
std::size_t EncodeShortScalar(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept {
  return static_cast<std::size_t>(EncodeSome(str, count, 0, count, out).out - out);
}

std::size_t DecodeShortScalar(const std::uint8_t* bytes, std::size_t count,
                              char16_t* out) noexcept {
  return static_cast<std::size_t>(DecodeSome(bytes, count, 0, count, out).out - out);
}

const Codec ScalarCodec{"scalar",          EncodedLength,     Encode,  DecodedLength, Decode,
                        EncodeShortScalar, DecodeShortScalar, nullptr, nullptr};

namespace {

struct Candidate {
  const Codec* codec;
  bool (*supported)();
};

bool Yes() { return true; }

#if defined(KESTROVE_X86_KERNELS)
// The init call lets the test work even before constructors have run, as from a static
// initialiser.
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#endif

// Slowest first; the last supported one is the default.
const Candidate Candidates[] = {
    {&ScalarCodec, Yes},
#if defined(KESTROVE_X86_KERNELS)
    {&Sse2Codec, Yes},
    {&Avx2Codec, HasAvx2},
#endif
};

const Codec* Best() {
  const Codec* best = &ScalarCodec;
  for (const Candidate& c : Candidates) {
    if (c.supported()) {
      best = c.codec;
    }
  }
  return best;
}

} // namespace

constinit std::atomic<const Codec*> ActiveCodecPointer{nullptr};

// Threads that race here find the same codec and store the same pointer, so relaxed order is
// enough.
const Codec& ChooseCodec() noexcept {
  const Codec* codec = Best();
  ActiveCodecPointer.store(codec, std::memory_order_relaxed);
  return *codec;
}

std::vector<std::string_view> AvailableCodecs() {
  std::vector<std::string_view> names;
  for (const Candidate& c : Candidates) {
    if (c.supported()) {
      names.push_back(c.codec->name);
    }
  }
  return names;
}

// An unknown name, or one this CPU cannot run, leaves the current codec in place.
bool SelectCodec(std::string_view name) {
  for (const Candidate& c : Candidates) {
    if (c.codec->name == name && c.supported()) {
      ActiveCodecPointer.store(c.codec, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

std::string_view ActiveCodec() { return Active().name; }

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
