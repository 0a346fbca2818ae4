// Times the constructors of UTF8String, once per codec this build and CPU
// can run, on every corpus file and its damaged variants cut to one size.
// It needs nothing but the library and the standard library, so that the
// same program builds for every target, a 32-bit Windows one under Wine
// included, and two builds' figures can be set side by side
// (tools/timing_compare.py).
//
//   kestrove_timing --corpus=DIR [--size=BYTES] [--rounds=N] [--codec=NAME] [--passes]
//
// --passes times the codec's GetBytes and GetString alone instead, the
// passes that ICU's rows (in a build with KESTROVE_TIMING_WITH_ICU) match.
//
// Prints one line per codec, direction and input: the best time of a call
// over N rounds, in nanoseconds, and the UTF-8 bytes per second it makes.
//
// Freed blocks of 64 KiB and more are kept for the next allocation, as
// glibc's malloc keeps them anyway: the Windows heap (Wine's too) hands such
// blocks back to the system, and every call then spent more time faulting
// fresh pages in than converting. So both builds time the codec and the
// copies, not their heaps' policy.
#include <Kestrove/UTF8String.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Inputs.h"
#include "utf8/Dispatch.h"
#include "utf8/UTF8Encoding.h"

#if defined(KESTROVE_TIMING_UTFCPP)
#include <utf8.h>
#endif
#if defined(KESTROVE_TIMING_ICU)
#include <unicode/ustring.h>
#endif

namespace {

// The program is single-threaded.
struct Block {
  void* memory;
  std::size_t size;
};
constexpr std::size_t LargeBlock = 64 * 1024;
std::array<Block, 8> keptBlocks{};
// Each block starts with its size, in a header that keeps the alignment.
constexpr std::size_t Header = alignof(std::max_align_t);

} // namespace

void* operator new(std::size_t size) {
  if (size >= LargeBlock) {
    // The smallest that fits, so that a small call keeps no large block
    // from the next large one.
    Block* fit = nullptr;
    for (Block& b : keptBlocks) {
      if (b.memory != nullptr && b.size >= size && (fit == nullptr || b.size < fit->size)) {
        fit = &b;
      }
    }
    if (fit != nullptr) {
      return std::exchange(fit->memory, nullptr);
    }
  }
  auto* memory = static_cast<unsigned char*>(std::malloc(Header + size));
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  std::memcpy(memory, &size, sizeof size);
  return memory + Header;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) {
    return;
  }
  auto* memory = static_cast<unsigned char*>(p) - Header;
  std::size_t size;
  std::memcpy(&size, memory, sizeof size);
  if (size >= LargeBlock) {
    // An empty slot, else the smallest block kept if this one is larger:
    // slots kept full of blocks too small for any later call sent every
    // large one to fresh pages, which then took most of its time.
    Block* slot = nullptr;
    for (Block& b : keptBlocks) {
      if (b.memory == nullptr) {
        slot = &b;
        break;
      }
      if (b.size < size && (slot == nullptr || b.size < slot->size)) {
        slot = &b;
      }
    }
    if (slot != nullptr) {
      if (slot->memory != nullptr) {
        std::free(static_cast<unsigned char*>(slot->memory) - Header);
      }
      *slot = {p, size};
      return;
    }
  }
  std::free(memory);
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

namespace K = Talvo::VEXL::Utility::Kestrove;
using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping a result it sees unused.
volatile std::size_t sink;

// The best time of one call of `call` over `rounds` rounds of at least 20 ms.
template <typename Call> double BestNanoseconds(int rounds, Call call) {
  std::size_t calls = 1;
  double best = 1e300;
  for (int round = 0; round < rounds;) {
    const auto start = Clock::now();
    for (std::size_t k = 0; k < calls; ++k) {
      call();
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (ns < 2e7) {
      calls *= 2;
      continue;
    }
    best = std::min(best, ns / static_cast<double>(calls));
    ++round;
  }
  return best;
}

void Report(const std::string& impl, const char* direction, const std::string& input, double ns,
            std::size_t utf8Bytes) {
  std::printf("%s\t%s\t%s\t%.0f\t%.1f\n", impl.c_str(), direction, input.c_str(), ns,
              static_cast<double>(utf8Bytes) / ns * 1e9 / (1 << 20));
}

} // namespace

int main(int argc, char** argv) {
  std::string corpus;
  std::size_t size = 256 * 1024;
  int rounds = 5;
  std::string only;
  bool passes = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
      corpus = argv[i] + 9;
    } else if (std::strncmp(argv[i], "--size=", 7) == 0) {
      size = std::strtoul(argv[i] + 7, nullptr, 10);
    } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = std::atoi(argv[i] + 9);
    } else if (std::strncmp(argv[i], "--codec=", 8) == 0) {
      only = argv[i] + 8;
    } else if (std::strcmp(argv[i], "--passes") == 0) {
      passes = true;
    } else {
      corpus.clear();
      break;
    }
  }
  if (corpus.empty() || size == 0 || rounds <= 0) {
    std::fprintf(stderr,
                 "usage: %s --corpus=DIR [--size=BYTES] [--rounds=N] [--codec=NAME] "
                 "[--passes]\n",
                 argv[0]);
    return 2;
  }
  const std::vector<kestrove_bench::Input> inputs = kestrove_bench::LoadInputs(corpus);
  std::printf("# impl\tdirection\tinput\tns\tMiB/s\t(%zu-byte pieces, %zu-bit build)\n", size,
              sizeof(void*) * 8);
  for (const kestrove_bench::Input& in : inputs) {
    const std::u16string text = kestrove_bench::RepeatText(in, size);
    const std::string bytes = kestrove_bench::RepeatBytes(in, size);
    const std::size_t encoded = kestrove_bench::ToUTF8(text).size();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::string_view codec : K::utf8::AvailableCodecs()) {
      if (!only.empty() && codec != only) {
        continue;
      }
      K::utf8::SelectCodec(codec);
      const std::string impl(codec);
      if (passes) {
        const K::UTF8Encoding encoding;
        Report(impl, "encode", in.name,
               BestNanoseconds(rounds, [&] { sink = encoding.GetBytes(text).size(); }), encoded);
        Report(
            impl, "decode", in.name,
            BestNanoseconds(rounds, [&] { sink = encoding.GetString(data, bytes.size()).size(); }),
            bytes.size());
        continue;
      }
      Report(
          impl, "encode", in.name,
          BestNanoseconds(
              rounds, [&] { sink = static_cast<std::size_t>(K::UTF8String(text).UTF8Length()); }),
          encoded);
      Report(impl, "decode", in.name,
             BestNanoseconds(rounds,
                             [&] { sink = K::UTF8String(data, length).UnicodeString().size(); }),
             bytes.size());
    }
#if defined(KESTROVE_TIMING_ICU)
    // U+FFFD for what is ill-formed, into buffers sized beforehand.
    if (only.empty() || only == "icu") {
      std::string out8(text.size() * 3, '\0');
      std::u16string out16(bytes.size(), u'\0');
      const auto* units = reinterpret_cast<const UChar*>(text.data());
      const auto unitCount = static_cast<std::int32_t>(text.size());
      Report("icu", "encode", in.name,
             BestNanoseconds(rounds,
                             [&] {
                               std::int32_t written = 0;
                               UErrorCode status = U_ZERO_ERROR;
                               u_strToUTF8WithSub(out8.data(),
                                                  static_cast<std::int32_t>(out8.size()), &written,
                                                  units, unitCount, 0xFFFD, nullptr, &status);
                               sink = static_cast<std::size_t>(written);
                             }),
             encoded);
      Report("icu", "decode", in.name,
             BestNanoseconds(rounds,
                             [&] {
                               std::int32_t written = 0;
                               UErrorCode status = U_ZERO_ERROR;
                               u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out16.data()),
                                                    static_cast<std::int32_t>(out16.size()),
                                                    &written, bytes.data(), length, 0xFFFD, nullptr,
                                                    &status);
                               sink = static_cast<std::size_t>(written);
                             }),
             bytes.size());
    }
#endif
#if defined(KESTROVE_TIMING_UTFCPP)
    if (!only.empty() && only != "utfcpp") {
      continue;
    }
    // An unchecked converter, for scale; it takes well-formed input only.
    if (in.name.find("bad") == std::string::npos) {
      std::string out8(text.size() * 3, '\0');
      Report(
          "utfcpp", "encode", in.name,
          BestNanoseconds(rounds,
                          [&] {
                            sink = static_cast<std::size_t>(
                                utf8::unchecked::utf16to8(text.begin(), text.end(), out8.begin()) -
                                out8.begin());
                          }),
          encoded);
      std::u16string out16(bytes.size(), u'\0');
      Report("utfcpp", "decode", in.name,
             BestNanoseconds(rounds,
                             [&] {
                               sink = static_cast<std::size_t>(
                                   utf8::unchecked::utf8to16(bytes.begin(), bytes.end(),
                                                             out16.begin()) -
                                   out16.begin());
                             }),
             bytes.size());
    }
#endif
  }
  return 0;
}
