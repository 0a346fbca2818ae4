// Runs the active codec's GetBytes or GetString K times on one file cut to a
// size, for tools/icount/icount.py, which counts the instructions that qemu
// executes for it: under emulation that count, not the time, is what
// carries over to hardware.
//
//   passes FILE BYTES K e|d
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "utf8/UTF8Encoding.h"

using Talvo::VEXL::Utility::Kestrove::UTF8Encoding;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s FILE BYTES K e|d\n", argv[0]);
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
  for (int i = 0; i < rounds; ++i) {
    made +=
        encode ? codec.GetBytes(text).size() : codec.GetString(data, bytes.size(), nullptr).size();
  }
  // Printed, so that no round is optimised away.
  std::printf("%zu\n", made);
  return 0;
}
