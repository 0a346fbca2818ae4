// Arbitrary bytes through the byte constructor: the byte form is the input,
// the text is the oracle's decoding with U+FFFD, every codec agrees, and
// GetUTF8String writes exactly min(length, max(maxlen, 0)) + 1 bytes.
#include <Kestrove/UTF8String.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "FuzzSupport.h"
#include "Oracle.h"
#include "TestSupport.h"

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using namespace kestrove_test;
using kestrove_fuzz::Fail;

namespace {

// The first four bytes choose maxlen: half the time any 32-bit value, half
// the time a value near the length, where the cut matters.
std::int32_t PickMaxlen(std::uint32_t raw, std::size_t length) {
  if (raw & 1) {
    std::int32_t any;
    std::memcpy(&any, &raw, sizeof any);
    return any;
  }
  return static_cast<std::int32_t>((raw >> 1) % (length + 3)) - 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t raw = 0;
  const std::size_t head = std::min(size, sizeof raw);
  std::memcpy(&raw, data, head);
  const Bytes bytes(data + head, data + size);
  const auto length = static_cast<std::int32_t>(bytes.size());
  const std::int32_t maxlen = PickMaxlen(raw, bytes.size());
  const std::u16string expected = OracleDecode(bytes);

  std::optional<std::u16string> first;
  kestrove_fuzz::ForEachCodec([&](std::string_view codec) {
    // An exactly sized copy, so that ASan sees a read past the end.
    const std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), input.get());
    const UTF8String s(bytes.empty() ? nullptr : input.get(), length);
    if (s.UTF8Length() != length) {
      Fail("UTF8Length is not the input length", codec, Hex(bytes));
    }
    if (s.UnicodeString() != expected) {
      Fail("text differs from the oracle", codec,
           Hex(bytes) + "\nours   " + Hex(s.UnicodeString()) + "\noracle " + Hex(expected));
    }
    if (!first) {
      first = s.UnicodeString();
    } else if (s.UnicodeString() != *first) {
      Fail("codecs disagree", codec, Hex(bytes));
    }

    GuardedBuffer whole(bytes.size() + 1);
    s.GetUTF8String(whole.data(), length);
    Bytes expectedCopy = bytes;
    expectedCopy.push_back(0);
    if (whole.Written(expectedCopy.size()) != expectedCopy ||
        !whole.UntouchedOutside(expectedCopy.size())) {
      Fail("the byte form is not the input", codec, Hex(bytes));
    }

    const auto n = static_cast<std::size_t>(std::min(length, std::max(maxlen, 0)));
    GuardedBuffer cut(n + 1);
    s.GetUTF8String(cut.data(), maxlen);
    Bytes expectedCut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    expectedCut.push_back(0);
    if (cut.Written(n + 1) != expectedCut || !cut.UntouchedOutside(n + 1)) {
      Fail("GetUTF8String wrote other than n + 1 bytes", codec,
           "maxlen " + std::to_string(maxlen) + ", bytes " + Hex(bytes));
    }
  });
  return 0;
}
