// Arbitrary code units through the text constructor: the text form is the
// input, the bytes are the oracle's encoding with U+FFFD, every codec agrees, and
// well-formed text comes back unchanged through the byte constructor.
#include <Kestrove/UTF8String.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "FuzzSupport.h"
#include "Oracle.h"
#include "TestSupport.h"

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using namespace kestrove_test;
using kestrove_fuzz::Fail;

namespace {

// Builds a UTF-16 text from the fuzzer's bytes and holds UTF8String to the oracle's encoding under
// each codec in turn. WellFormed decides beforehand whether the return trip can be demanded, since
// a text with an unpaired surrogate cannot survive it. Any broken expectation goes to Fail, which
// aborts.
bool WellFormed(const std::u16string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An odd last byte is dropped: 5 input bytes give 2 units, and 4 bytes are copied.
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  const Bytes expected = OracleEncode(text);
  const bool wellFormed = WellFormed(text);

  std::optional<Bytes> first;
  kestrove_fuzz::ForEachCodec([&](std::string_view codec) {
    const UTF8String s(text);
    if (s.UnicodeString() != text) {
      Fail("the text form is not the input", codec, Hex(text));
    }
    if (s.UTF8Length() != static_cast<std::int32_t>(expected.size())) {
      Fail("UTF8Length differs from the oracle", codec, Hex(text));
    }
    GuardedBuffer out(expected.size() + 1);
    s.GetUTF8String(out.data(), s.UTF8Length());
    Bytes bytes = out.Written(expected.size());
    // The byte after the encoding must be the terminating zero, and nothing beyond it may have
    // changed.
    if (bytes != expected || out.Written(expected.size() + 1).back() != 0 ||
        !out.UntouchedOutside(expected.size() + 1)) {
      Fail("bytes differ from the oracle", codec,
           Hex(text) + "\nours   " + Hex(bytes) + "\noracle " + Hex(expected));
    }
    // The first codec's bytes become the reference for those that follow.
    if (!first) {
      first = bytes;
    } else if (bytes != *first) {
      Fail("codecs disagree", codec, Hex(text));
    }
    if (wellFormed) {
      // An empty text also exercises the constructor's null pointer case, which is allowed only
      // with length 0.
      const UTF8String back(bytes.empty() ? nullptr : bytes.data(), s.UTF8Length());
      if (back.UnicodeString() != text) {
        Fail("well-formed text does not round-trip", codec, Hex(text));
      }
    }
  });
  return 0;
}
