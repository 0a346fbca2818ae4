// Texts around the 4095-byte limit through ToVEXLChar and back through
// FromVEXLChar: the result is the oracle's encoding, nothing is written past it and
// its terminator, and a text that does not fit raises length_error and leaves
// the whole 4096-byte buffer as it was. ASan watches the buffer's edges.
#include <Kestrove/VEXLConvert.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "FuzzSupport.h"
#include "Oracle.h"
#include "TestSupport.h"

using Talvo::VEXL::Utility::Kestrove::VEXLConvert;
using namespace kestrove_test;
using kestrove_fuzz::Fail;

namespace {

constexpr std::size_t BufferSize = 4096;

// Padding of one kind of character brings the text near the limit, so the
// fuzzed units decide on which side of it the encoding ends.
std::u16string MakeText(const std::uint8_t* data, std::size_t size) {
  if (size < 3) {
    return std::u16string(data, data + size);
  }
  static const std::u16string units[] = {u"a", u"\u00E9", u"\u20AC", u"\U0001F600"};
  const std::u16string& unit = units[data[0] & 3];
  const std::size_t unitBytes = std::size_t{1} + (data[0] & 3);
  const std::size_t target = 3600 + (std::size_t{data[1]} | std::size_t{data[2]} << 8) % 700;
  std::u16string padding;
  for (std::size_t i = 0; i < target / unitBytes; ++i) {
    padding += unit;
  }
  std::u16string fuzzed((size - 3) / 2, u'\0');
  std::memcpy(fuzzed.data(), data + 3, fuzzed.size() * 2);
  return (data[0] & 4) ? fuzzed + padding : padding + fuzzed;
}

std::u16string DecodeUpToZero(const std::uint8_t* bytes, std::size_t size) {
  const std::uint8_t* end = std::find(bytes, bytes + size, 0);
  return OracleDecode(Bytes(bytes, end));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = MakeText(data, size);
  const Bytes expected = OracleEncode(text);

  // The raw input is a database string too.
  std::string raw(reinterpret_cast<const char*>(data), size);
  const std::u16string rawExpected = DecodeUpToZero(data, size);

  kestrove_fuzz::ForEachCodec([&](std::string_view codec) {
    if (VEXLConvert::FromVEXLChar(raw.c_str()) != rawExpected) {
      Fail("FromVEXLChar differs from the oracle", codec, Hex(raw));
    }

    // A known pattern in the whole buffer first.
    char* buffer = VEXLConvert::ToVEXLChar(std::u16string(BufferSize - 1, u'#'));
    const Bytes before(buffer, buffer + BufferSize);

    if (expected.size() >= BufferSize) {
      try {
        VEXLConvert::ToVEXLChar(text);
        Fail("no length_error for a text that does not fit", codec,
             std::to_string(expected.size()) + " bytes");
      } catch (const std::length_error&) {
      }
      if (Bytes(buffer, buffer + BufferSize) != before) {
        Fail("a refused text changed the buffer", codec, std::to_string(expected.size()));
      }
      return;
    }

    const char* p = VEXLConvert::ToVEXLChar(text);
    if (p != buffer) {
      Fail("ToVEXLChar returned another address", codec, "");
    }
    const Bytes after(p, p + BufferSize);
    const auto used = static_cast<std::ptrdiff_t>(expected.size());
    if (!std::equal(expected.begin(), expected.end(), after.begin()) ||
        after[expected.size()] != 0) {
      Fail("the database string differs from the oracle", codec, Hex(text));
    }
    if (!std::equal(after.begin() + used + 1, after.end(), before.begin() + used + 1)) {
      Fail("bytes after the terminator changed", codec, std::to_string(expected.size()));
    }
    if (VEXLConvert::FromVEXLChar(p) != DecodeUpToZero(expected.data(), expected.size())) {
      Fail("FromVEXLChar of the result differs from the oracle", codec, Hex(text));
    }
  });
  return 0;
}
