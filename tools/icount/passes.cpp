// Runs the active codec's GetBytes or GetString K times on one file cut to a
// size, for tools/icount/icount.py, which counts the instructions that qemu
// executes for it: under emulation that count, not the time, is what
// carries over to hardware.
//
//   passes FILE BYTES K e|d [icu]
//
// Built with -DKESTROVE_ICOUNT_ICU and ICU, `icu` runs ICU's conversions
// instead (U+FFFD for what is ill-formed, into buffers sized beforehand), as
// the benchmark's ICU rows do.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "utf8/UTF8Encoding.h"

#if defined(KESTROVE_ICOUNT_ICU)
#include <unicode/ustring.h>
#endif

using Talvo::VEXL::Utility::Kestrove::UTF8Encoding;

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s FILE BYTES K e|d [icu]\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  std::size_t size = std::strtoul(argv[2], nullptr, 10);
  const int rounds = std::atoi(argv[3]);
  const bool encode = argv[4][0] == 'e';
  if (bytes.size() > size) {
    // Cut on a character boundary.
    while (size > 0 && (static_cast<unsigned char>(bytes[size]) & 0xC0) == 0x80) {
      --size;
    }
    bytes.resize(size);
  }
  const UTF8Encoding codec;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::u16string text = codec.GetString(data, bytes.size(), nullptr);
  std::size_t made = 0;
#if defined(KESTROVE_ICOUNT_ICU)
  if (argc == 6) {
    std::string out(3 * text.size(), '\0');
    std::u16string units(bytes.size(), u'\0');
    for (int i = 0; i < rounds; ++i) {
      UErrorCode status = U_ZERO_ERROR;
      std::int32_t length = 0;
      if (encode) {
        u_strToUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length, text.data(),
                           static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
      } else {
        u_strFromUTF8WithSub(units.data(), static_cast<std::int32_t>(units.size()), &length,
                             bytes.data(), static_cast<std::int32_t>(bytes.size()), 0xFFFD, nullptr,
                             &status);
      }
      made += static_cast<std::size_t>(length);
    }
    std::printf("%zu\n", made);
    return 0;
  }
#endif
  for (int i = 0; i < rounds; ++i) {
    made +=
        encode ? codec.GetBytes(text).size() : codec.GetString(data, bytes.size(), nullptr).size();
  }
  // Printed, so that no round is optimised away.
  std::printf("%zu\n", made);
  return 0;
}
