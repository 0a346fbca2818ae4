#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#if defined(KESTROVE_FUZZ_CODECS)
#include "utf8/Dispatch.h"
#endif

namespace kestrove_fuzz {

// A broken promise: say which, then abort so the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, std::string_view codec, const std::string& detail) {
  std::fprintf(stderr, "\nFAILED: %s (codec %.*s)\n%s\n", what, static_cast<int>(codec.size()),
               codec.data(), detail.c_str());
  std::abort();
}

// Runs `check` once per codec this CPU can run, with that codec in use, and
// leaves the original one selected. Builds without the internal target have
// one codec: whichever the library picks.
template <typename Check> void ForEachCodec(Check check) {
#if defined(KESTROVE_FUZZ_CODECS)
  namespace utf8 = Talvo::VEXL::Utility::Kestrove::utf8;
  const std::string original(utf8::ActiveCodec());
  for (std::string_view name : utf8::AvailableCodecs()) {
    if (!utf8::SelectCodec(name)) {
      Fail("an available codec could not be selected", name, "");
    }
    check(name);
  }
  utf8::SelectCodec(original);
#else
  check(std::string_view("default"));
#endif
}

} // namespace kestrove_fuzz
