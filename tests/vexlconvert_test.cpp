/*
 * Checks both directions of VEXLConvert: ToVEXLChar encodes UTF-16 as zero-terminated UTF-8 in one
 * shared 4096-byte buffer, and FromVEXLChar decodes such a string up to its first zero byte. Each
 * ToVEXLChar call overwrites the previous result, so a test has to inspect or copy the bytes
 * before it converts again. Two parameter tables probe the 4095-byte limit, one for the buffer's
 * contents and one for allocations. The allocation tests read the shared kestrove_alloc counters,
 * which must be reset or sampled just before the call being measured.
 */
#include <Kestrove/VEXLConvert.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CountingNew.h"
#include "TestSupport.h"

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using Talvo::VEXL::Utility::Kestrove::VEXLConvert;
using namespace kestrove_test;

namespace {

// Room for 4095 bytes of text and the terminator. Snapshot reads this many bytes, so the value
// must not exceed the converter's real buffer.
constexpr std::size_t BufferSize = 4096;

// Returns a copy, because the next conversion writes over the same memory. The argument must point
// to the start of the shared buffer.
Bytes Snapshot(const char* buffer) {
  return Bytes(reinterpret_cast<const std::uint8_t*>(buffer),
               reinterpret_cast<const std::uint8_t*>(buffer) + BufferSize);
}

TEST(ToVEXLChar, WritesEncodingAndTerminatorAtTheStart) {
  char* empty = VEXLConvert::ToVEXLChar(u"");
  EXPECT_EQ(empty[0], '\0');
  char* adiaeresis = VEXLConvert::ToVEXLChar(U({0xC4}));
  EXPECT_EQ(adiaeresis, empty) << "every call returns the one shared buffer";
  // 0xC4 is 00011 000100 in binary, giving the lead byte C0 + 03 = C3 and the trail byte 80 + 04 =
  // 84.
  EXPECT_EQ(Hex(Bytes(adiaeresis, adiaeresis + 3)), "C3 84 00");
}

TEST(ToVEXLChar, LeavesBytesAfterTheTerminator) {
  VEXLConvert::ToVEXLChar(u"abc");
  const char* p = VEXLConvert::ToVEXLChar(u"x");
  // The first call left 61 62 63 00. The second replaces only the first two bytes with 78 00, so
  // the old 63 and its terminator remain.
  EXPECT_EQ(Hex(Bytes(p, p + 4)), "78 00 63 00");
}

TEST(ToVEXLChar, NulEndsTheDatabaseString) {
  const char* p = VEXLConvert::ToVEXLChar(U({'a', 0, 'b'}));
  // The encoder carries on past the embedded zero, so 'b' does reach the buffer; it is the reader
  // of the result that stops at the zero.
  EXPECT_EQ(Hex(Bytes(p, p + 4)), "61 00 62 00");
  EXPECT_EQ(VEXLConvert::FromVEXLChar(p), u"a");
}

TEST(ToVEXLChar, LoneSurrogateBecomesReplacement) {
  const char* p = VEXLConvert::ToVEXLChar(U({'a', 0xDC00}));
  EXPECT_EQ(Hex(Bytes(p, p + 5)), "61 EF BF BD 00");
}

// A view cut inside a surrogate pair: the halves outside it are not its to pair.
TEST(ToVEXLChar, ReadsOnlyTheUnitsOfAView) {
  const std::u16string text = U({'a', 0xD83D, 0xDE00, 'b'});
  const std::u16string_view view(text);
  // The view ends after 0xD83D, but 0xDE00 still follows it in memory. An encoder that peeked one
  // unit too far would write the four-byte F0 9F 98 80 instead of EF BF BD.
  const char* p = VEXLConvert::ToVEXLChar(view.substr(0, 2));
  EXPECT_EQ(Hex(Bytes(p, p + 5)), "61 EF BF BD 00");
  p = VEXLConvert::ToVEXLChar(view.substr(2));
  EXPECT_EQ(Hex(Bytes(p, p + 5)), "EF BF BD 62 00");
  // An empty view may have no data at all.
  EXPECT_EQ(VEXLConvert::ToVEXLChar(std::u16string_view())[0], '\0');
}

// `ascii` letters, then `count` times `tail`.
std::u16string Text(std::size_t ascii, std::u16string_view tail = {}, std::size_t count = 1) {
  std::u16string text(ascii, u'q');
  for (std::size_t i = 0; i < count; ++i) {
    text += tail;
  }
  return text;
}

// Each row states its byte count outright, so the expectation does not depend on the encoder under
// test. PrintTo makes a failure show the row's name rather than thousands of units.
struct LimitCase {
  const char* name;
  std::u16string text;
  std::size_t needed; // bytes of UTF-8 in all
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class Limit : public testing::TestWithParam<LimitCase> {};

TEST_P(Limit, FitsUpTo4095BytesAndRefusesMoreWithoutWriting) {
  const LimitCase& c = GetParam();
  const std::u16string& text = c.text;
  // Fill the buffer with a known pattern first.
  const char* buffer = VEXLConvert::ToVEXLChar(std::u16string(4095, u'#'));
  // Must be taken before the call under test, which writes to this same memory. It holds 4095 '#'
  // bytes and a zero at index 4095.
  const Bytes before = Snapshot(buffer);

  if (c.needed <= 4095) {
    const char* p = VEXLConvert::ToVEXLChar(text);
    EXPECT_EQ(std::strlen(p), c.needed);
    // Holds only for well-formed text, since a lone surrogate would come back as U+FFFD. The one
    // row with a lone surrogate needs 4096 bytes and so never gets here.
    EXPECT_EQ(VEXLConvert::FromVEXLChar(p), text);
    // Only the encoding and its terminator changed.
    const Bytes after = Snapshot(buffer);
    // With 4094 bytes needed, this compares just index 4095; with 4095 needed, the range is empty.
    EXPECT_TRUE(std::equal(after.begin() + static_cast<std::ptrdiff_t>(c.needed + 1), after.end(),
                           before.begin() + static_cast<std::ptrdiff_t>(c.needed + 1)));
    return;
  }
  try {
    VEXLConvert::ToVEXLChar(text);
    FAIL() << "no length_error for " << c.needed << " bytes";
  } catch (const std::length_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(std::to_string(c.needed)), std::string::npos) << what;
    EXPECT_NE(what.find("4095"), std::string::npos) << what;
  }
  EXPECT_EQ(Snapshot(buffer), before) << "a refused text must leave the buffer as it was";
}

// The limit counts bytes, not units: 1365 euro signs take 3 * 1365 = 4095 bytes and fit, while
// 1366 take 4098 and are refused despite the small unit count. The straddling rows place a
// multi-byte character across the limit, as in 4092 + 4 = 4096.
INSTANTIATE_TEST_SUITE_P(
    Table, Limit,
    testing::Values(LimitCase{"Ascii4094", Text(4094), 4094},
                    LimitCase{"Ascii4095", Text(4095), 4095},
                    LimitCase{"Ascii4096", Text(4096), 4096},
                    LimitCase{"Ascii4097", Text(4097), 4097},
                    LimitCase{"TwoByteEndsAt4095", Text(4093, u"\u00E9"), 4095},
                    LimitCase{"TwoByteStraddles4096", Text(4094, u"\u00E9"), 4096},
                    LimitCase{"PairEndsAt4095", Text(4091, u"\U0001F600"), 4095},
                    LimitCase{"PairStraddles4096", Text(4092, u"\U0001F600"), 4096},
                    LimitCase{"LoneSurrogateStraddles4096", Text(4093, U({0xD800})), 4096},
                    LimitCase{"ThreeByte1365Units", Text(0, u"\u20AC", 1365), 4095},
                    LimitCase{"ThreeByte1366Units", Text(0, u"\u20AC", 1366), 4098},
                    LimitCase{"TwoByte2048Units", Text(0, u"\u00E9", 2048), 4096},
                    LimitCase{"FarTooLong", Text(100000), 100000}),
    CaseName{});

struct RefusedCase {
  const char* name;
  std::u16string text;
  std::size_t needed;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class Refused : public testing::TestWithParam<RefusedCase> {};

// Whether the library's allocations reach this program's operator new.
bool LibraryAllocationsSeen() {
  // Allocated before the reset below, so that this vector's own 2000 bytes cannot pass for an
  // allocation by the library.
  const std::vector<std::uint8_t> bytes(2000, 'a');
  kestrove_alloc::largest = 0;
  const UTF8String probe(bytes.data(), 2000);
  return kestrove_alloc::largest >= 2000;
}

// A refused text costs its length pass alone: nothing the size of its
// encoding is allocated, only the message.
TEST_P(Refused, AllocatesNothingForTheEncoding) {
  const RefusedCase& c = GetParam();
  if (!LibraryAllocationsSeen()) {
    GTEST_SKIP() << "the library's allocations do not reach this program's operator new";
  }
  // Reset again after the probe, whose 2000 bytes or more would otherwise break the 1024 bound.
  kestrove_alloc::largest = 0;
  try {
    VEXLConvert::ToVEXLChar(c.text);
    FAIL() << "no length_error for " << c.needed << " bytes";
  } catch (const std::length_error& e) {
    EXPECT_NE(std::string(e.what()).find(std::to_string(c.needed)), std::string::npos) << e.what();
  }
  // The smallest row needs 4096 bytes, so a buffer for its encoding would exceed this bound, while
  // the exception and its message have room below it.
  EXPECT_LT(kestrove_alloc::largest, 1024U);
}

// A text that fits is encoded into the buffer with no allocation, short
// or long, ASCII or not.
TEST(ToVEXLChar, AllocatesNothing) {
  if (!LibraryAllocationsSeen()) {
    GTEST_SKIP() << "the library's allocations do not reach this program's operator new";
  }
  for (const std::u16string& text : {Text(100), Text(256), Text(257), Text(4095),
                                     Text(0, u"\u20AC", 200), Text(0, u"\u20AC", 1365)}) {
    // Sampled inside the loop, after the list of texts has been built, so the strings' own
    // allocations are not counted.
    const std::size_t before = kestrove_alloc::allocations;
    VEXLConvert::ToVEXLChar(text);
    EXPECT_EQ(kestrove_alloc::allocations - before, 0U) << text.size() << " units";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    testing::Values(RefusedCase{"ThreeByte1366Units", Text(0, u"\u20AC", 1366), 4098},
                    RefusedCase{"Ascii4096", Text(4096), 4096},
                    RefusedCase{"ThreeByteMillion", Text(0, u"\u20AC", 1'000'000), 3'000'000}),
    CaseName{});

TEST(FromVEXLChar, DecodesUpToTheFirstZeroByte) {
  EXPECT_EQ(VEXLConvert::FromVEXLChar(""), u"");
  // 0xE9 opens a three-byte sequence that the terminator cuts short. It decodes to a single
  // U+FFFD, and the zero still ends the string.
  const char cut[] = {'c', 'a', 'f', static_cast<char>(0xE9), 0};
  EXPECT_EQ(VEXLConvert::FromVEXLChar(cut), U({'c', 'a', 'f', 0xFFFD}));
  const char twoStrings[] = {'a', 0, 'b', 0};
  EXPECT_EQ(VEXLConvert::FromVEXLChar(twoStrings), u"a");
}

// The length scan once had a fixed bound of 2^31 bytes, which runs past the
// top of a 32-bit address space for strings stored high up (the stack of a
// 32-bit Linux process, for one).
TEST(FromVEXLChar, ReadsStringsInEveryKindOfStorage) {
  static const char inStatic[] = "static \xC3\xA9";
  const char onStack[] = "stack \xC3\xA9";
  const std::string onHeap(70000, 'h');
  EXPECT_EQ(VEXLConvert::FromVEXLChar(inStatic), u"static \u00E9");
  EXPECT_EQ(VEXLConvert::FromVEXLChar(onStack), u"stack \u00E9");
  EXPECT_EQ(VEXLConvert::FromVEXLChar(onHeap.c_str()), std::u16string(70000, u'h'));
}

TEST(FromVEXLChar, NullIsInvalidArgument) {
  EXPECT_THROW(VEXLConvert::FromVEXLChar(nullptr), std::invalid_argument);
}

TEST(VEXLConvertRoundTrip, TextInManyScripts) {
  const std::u16string texts[] = {
      u"Ærøskøbing, Überprüfung, déjà vu",
      u"Καλημέρα κόσμε",
      u"Съешь же ещё этих мягких французских булок",
      u"שלום עולם",
      u"مرحبا بالعالم",
      u"नमस्ते दुनिया",
      u"สวัสดีชาวโลก",
      u"你好，世界",
      u"こんにちは世界",
      u"안녕하세요 세계",
      u"👩‍👩‍👧‍👦 🇫🇷 😀",
      u"\uFEFFleading byte-order mark",
      std::u16string(1365, u'€'), // 4095 bytes exactly
  };
  for (const std::u16string& text : texts) {
    // The result is decoded before the next iteration overwrites the buffer, so each text must fit
    // in 4095 bytes.
    EXPECT_EQ(VEXLConvert::FromVEXLChar(VEXLConvert::ToVEXLChar(text)), text);
  }
}

TEST(VEXLConvertHuge, StringPastInt32MaxIsOverflow) {
#if SIZE_MAX > UINT32_MAX
  // 2^31 is 2147483648, while the largest signed 32-bit value is 2147483647. The test needs over 2
  // GiB of memory, as memset touches every byte.
  const std::size_t length = std::size_t{1} << 31; // one past the 32-bit signed range
  const std::unique_ptr<char[]> big(new char[length + 1]);
  std::memset(big.get(), 'a', length);
  big[length] = '\0';
  EXPECT_THROW(VEXLConvert::FromVEXLChar(big.get()), std::overflow_error);
#else
  // An object of 2^31 bytes cannot even be declared in a 32-bit process.
  GTEST_SKIP() << "needs more address space than a 32-bit process has";
#endif
}

} // namespace
