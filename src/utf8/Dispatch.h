#pragma once

#include <atomic>
#include <string_view>
#include <vector>

#include "utf8/Codec.h"
#include "utf8/Cpu.h"

namespace Talvo::VEXL::Utility::Kestrove::utf8 {

// The codec in use, null until the first call of Active(). Relaxed loads
// are enough: every codec gives the same results, so a thread that sees an
// older choice still computes the right answer.
extern constinit std::atomic<const Codec*> ActiveCodecPointer;

// The fastest codec that a CPU with `features` can run.
const Codec& CodecFor(cpu::Features features) noexcept;

// Picks the fastest codec this CPU supports and makes it the one in use.
const Codec& ChooseCodec() noexcept;

// The codec in use: the fastest this CPU supports, unless SelectCodec chose
// another. Chosen once, on first use. Inline, since every short conversion
// asks for it.
inline const Codec& Active() noexcept {
  const Codec* codec = ActiveCodecPointer.load(std::memory_order_relaxed);
  return codec != nullptr ? *codec : ChooseCodec();
}

// Names of the codecs this build and CPU can run, "scalar" first.
std::vector<std::string_view> AvailableCodecs();

// For tests and benchmarks only: makes `name` the codec in use for the whole
// process. Returns false, changing nothing, if it is unknown or unsupported.
// Not to be called while other threads convert.
bool SelectCodec(std::string_view name);

// The name of the codec in use.
std::string_view ActiveCodec();

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
