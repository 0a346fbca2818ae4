#include "utf8/Dispatch.h"

#include <atomic>

#include "utf8/Kernels.h"

namespace Talvo::VEXL::Utility::Kestrove::utf8 {

const Codec& CodecFor(cpu::Features features) noexcept {
  const Codec* best = &ScalarCodec;
  for (const Kernel& k : Kernels) {
    if (cpu::Offers(features, k.needs)) {
      best = k.codec;
    }
  }
  return *best;
}

constinit std::atomic<const Codec*> ActiveCodecPointer{nullptr};

const Codec& ChooseCodec() noexcept {
  const Codec* codec = &CodecFor(cpu::Detect());
  ActiveCodecPointer.store(codec, std::memory_order_relaxed);
  return *codec;
}

std::vector<std::string_view> AvailableCodecs() {
  const cpu::Features features = cpu::Detect();
  std::vector<std::string_view> names;
  for (const Kernel& k : Kernels) {
    if (cpu::Offers(features, k.needs)) {
      names.push_back(k.codec->name);
    }
  }
  return names;
}

bool SelectCodec(std::string_view name) {
  const cpu::Features features = cpu::Detect();
  for (const Kernel& k : Kernels) {
    if (k.codec->name == name && cpu::Offers(features, k.needs)) {
      ActiveCodecPointer.store(k.codec, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

std::string_view ActiveCodec() { return Active().name; }

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
