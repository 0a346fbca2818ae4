/*
 * Checks that UTF8String keeps the form it was built from, computes the other form, and copies
 * bytes out within the given limit. The parameterised suites each pair a struct of inputs and
 * expected results with one test body, run over a table whose entries are named through CaseName.
 * The byte form is read back through GetUTF8String, either into a GuardedBuffer that shows writes
 * outside the expected range or through BytesOf, which drops the terminator. The remaining tests
 * cover refused arguments, the choice between the copying and moving constructors, assignment,
 * every scalar value and the 32-bit length limit. The failed-allocation test changes the global
 * kestrove_alloc::failAfter, which has to be back at -1 before its comparisons run.
 */
#include <Kestrove/UTF8String.h>

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "CountingNew.h"
#include "TestSupport.h"

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using namespace kestrove_test;

namespace {

// The bytes field leaves out the terminator, which the test appends itself. GoogleTest finds
// PrintTo by argument-dependent lookup and so prints a failing case by its name instead of dumping
// its members.
struct EncodeCase {
  const char* name;
  std::u16string text;
  Bytes bytes;
  friend void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }
};

class Encode : public testing::TestWithParam<EncodeCase> {};

// The text must come back unit for unit even where the bytes cannot represent it: LoneHigh keeps
// D800 as its text while its bytes are EF BF BD, the encoding of U+FFFD.
TEST_P(Encode, KeepsTextAndComputesBytes) {
  const EncodeCase& c = GetParam();
  const UTF8String s(c.text);
  EXPECT_EQ(s.UnicodeString(), c.text);
  // This is an ASSERT because the buffer below is sized from the expected bytes, while the copy is
  // limited by the object's own length. If the two disagreed, going on could write past the space
  // meant for the result.
  ASSERT_EQ(s.UTF8Length(), static_cast<std::int32_t>(c.bytes.size()));
  GuardedBuffer out(c.bytes.size() + 1);
  s.GetUTF8String(out.data(), s.UTF8Length());
  Bytes expected = c.bytes;
  expected.push_back(0);
  EXPECT_EQ(Hex(out.Written(expected.size())), Hex(expected));
  EXPECT_TRUE(out.UntouchedOutside(expected.size()));
}

// The rows sit on both sides of each change in encoded length and of the surrogate range.
// GrinningFace shows the pair arithmetic: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes
// four bytes. A high surrogate pairs only with a low one directly after it, so ReversedPair gives
// two replacements (6 bytes), and in HighHighLow the first high is replaced while the second forms
// a pair (3 + 4 bytes).
INSTANTIATE_TEST_SUITE_P(
    Table, Encode,
    testing::Values(EncodeCase{"Empty", u"", {}}, EncodeCase{"Nul", U({0}), B({0x00})},
                    EncodeCase{"EmbeddedNul", U({'a', 0, 'b'}), B({0x61, 0x00, 0x62})},
                    EncodeCase{"Last1Byte", U({0x7F}), B({0x7F})},
                    EncodeCase{"First2Byte", U({0x80}), B({0xC2, 0x80})},
                    EncodeCase{"EAcute", U({0xE9}), B({0xC3, 0xA9})},
                    EncodeCase{"Last2Byte", U({0x7FF}), B({0xDF, 0xBF})},
                    EncodeCase{"First3Byte", U({0x800}), B({0xE0, 0xA0, 0x80})},
                    EncodeCase{"Euro", U({0x20AC}), B({0xE2, 0x82, 0xAC})},
                    EncodeCase{"BeforeSurrogates", U({0xD7FF}), B({0xED, 0x9F, 0xBF})},
                    EncodeCase{"AfterSurrogates", U({0xE000}), B({0xEE, 0x80, 0x80})},
                    EncodeCase{"BomIsKept", U({0xFEFF, 'A'}), B({0xEF, 0xBB, 0xBF, 0x41})},
                    EncodeCase{"Last3Byte", U({0xFFFF}), B({0xEF, 0xBF, 0xBF})},
                    EncodeCase{"First4Byte", U({0xD800, 0xDC00}), B({0xF0, 0x90, 0x80, 0x80})},
                    EncodeCase{"GrinningFace", U({0xD83D, 0xDE00}), B({0xF0, 0x9F, 0x98, 0x80})},
                    EncodeCase{"LastScalar", U({0xDBFF, 0xDFFF}), B({0xF4, 0x8F, 0xBF, 0xBF})},
                    EncodeCase{"LoneHigh", U({0xD800}), B({0xEF, 0xBF, 0xBD})},
                    EncodeCase{"LoneLow", U({0xDC00}), B({0xEF, 0xBF, 0xBD})},
                    EncodeCase{"HighAtEnd", U({'a', 0xDBFF}), B({0x61, 0xEF, 0xBF, 0xBD})},
                    EncodeCase{"ReversedPair", U({0xDC00, 0xD800}),
                               B({0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD})},
                    EncodeCase{"HighHighLow", U({0xD800, 0xD800, 0xDC00}),
                               B({0xEF, 0xBF, 0xBD, 0xF0, 0x90, 0x80, 0x80})},
                    EncodeCase{"HighThenText", U({0xD800, 'x'}), B({0xEF, 0xBF, 0xBD, 0x78})}),
    CaseName{});

// The bytes may be ill-formed; text is what they decode to, with U+FFFD standing in for the broken
// parts.
struct DecodeCase {
  const char* name;
  Bytes bytes;
  std::u16string text;
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class Decode : public testing::TestWithParam<DecodeCase> {};

// Ill-formed bytes are decoded with replacements but must be handed back unchanged.
// MixedTruncations splits as E1 80, E2, F0 91 92, F1 BF and 41: four cut sequences give one U+FFFD
// each, then comes the letter, yet all nine bytes are returned as they came in.
TEST_P(Decode, KeepsBytesAndComputesText) {
  const DecodeCase& c = GetParam();
  const UTF8String s(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
  EXPECT_EQ(Hex(s.UnicodeString()), Hex(c.text));
  ASSERT_EQ(s.UTF8Length(), static_cast<std::int32_t>(c.bytes.size()));
  GuardedBuffer out(c.bytes.size() + 1);
  // The limit is far above the buffer's size on purpose: the copy must stop at the object's own
  // length plus the terminator, and adding one to this limit in 32 bits would overflow.
  s.GetUTF8String(out.data(), std::numeric_limits<std::int32_t>::max());
  Bytes expected = c.bytes;
  expected.push_back(0);
  EXPECT_EQ(Hex(out.Written(expected.size())), Hex(expected));
  EXPECT_TRUE(out.UntouchedOutside(expected.size()));
}

// Expected texts are Python 3's bytes.decode('utf-8', 'replace'): one U+FFFD
// per maximal subpart of an ill-formed sequence.
INSTANTIATE_TEST_SUITE_P(
    Table, Decode,
    testing::Values(
        DecodeCase{"Empty", {}, u""},
        DecodeCase{"EmbeddedNul", B({0x41, 0x00, 0x42}), U({0x41, 0x00, 0x42})},
        DecodeCase{"BomIsKept", B({0xEF, 0xBB, 0xBF, 0x41}), U({0xFEFF, 0x41})},
        DecodeCase{"Last2Byte", B({0xDF, 0xBF}), U({0x7FF})},
        DecodeCase{"BeforeSurrogates", B({0xED, 0x9F, 0xBF}), U({0xD7FF})},
        DecodeCase{"AfterSurrogates", B({0xEE, 0x80, 0x80}), U({0xE000})},
        DecodeCase{"LastScalar", B({0xF4, 0x8F, 0xBF, 0xBF}), U({0xDBFF, 0xDFFF})},
        DecodeCase{"BadThenAscii", B({0xC3, 0x28}), U({0xFFFD, 0x28})},
        DecodeCase{"Overlong2", B({0xC0, 0xAF}), U({0xFFFD, 0xFFFD})},
        DecodeCase{"Overlong2Max", B({0xC1, 0xBF}), U({0xFFFD, 0xFFFD})},
        DecodeCase{"Overlong3", B({0xE0, 0x80, 0xAF}), U({0xFFFD, 0xFFFD, 0xFFFD})},
        DecodeCase{"Overlong3Max", B({0xE0, 0x9F, 0xBF}), U({0xFFFD, 0xFFFD, 0xFFFD})},
        DecodeCase{"Overlong4", B({0xF0, 0x8F, 0xBF, 0xBF}), U({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        DecodeCase{"EncodedSurrogate", B({0xED, 0xA0, 0x80}), U({0xFFFD, 0xFFFD, 0xFFFD})},
        DecodeCase{"PastMax", B({0xF4, 0x90, 0x80, 0x80}), U({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        DecodeCase{"LeadF5", B({0xF5, 0x41}), U({0xFFFD, 0x41})},
        DecodeCase{"FiveByteLead", B({0xF8, 0x88, 0x80, 0x80, 0x80}),
                   U({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        DecodeCase{"FFFE", B({0xFF, 0xFE}), U({0xFFFD, 0xFFFD})},
        DecodeCase{"LoneContinuations", B({0x80, 0x80}), U({0xFFFD, 0xFFFD})},
        DecodeCase{"Truncated2AtEnd", B({0xC2}), U({0xFFFD})},
        DecodeCase{"Truncated3AtEnd", B({0xE2, 0x82}), U({0xFFFD})},
        DecodeCase{"Truncated4AtEnd", B({0xF0, 0x90, 0x80}), U({0xFFFD})},
        DecodeCase{"Truncated4ThenAscii", B({0xF0, 0x9F, 0x98, 0x41}), U({0xFFFD, 0x41})},
        DecodeCase{"Truncated4ThenLead", B({0xF0, 0x90, 0x80, 0xC0}), U({0xFFFD, 0xFFFD})},
        DecodeCase{"MixedTruncations", B({0xE1, 0x80, 0xE2, 0xF0, 0x91, 0x92, 0xF1, 0xBF, 0x41}),
                   U({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x41})},
        DecodeCase{"CutByTerminatorPosition", B({0x63, 0x61, 0x66, 0xE9}),
                   U({0x63, 0x61, 0x66, 0xFFFD})}),
    CaseName{});

// The number of bytes written is the smaller of maxlen and the byte length, with a negative maxlen
// counted as zero, plus one for the terminator.
struct CopyCase {
  const char* name;
  std::u16string text;
  std::int32_t maxlen;
  Bytes written; // the bytes GetUTF8String must write, terminator included
  friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
};

class Copy : public testing::TestWithParam<CopyCase> {};

// The buffer is sized from the expected output and not from maxlen, so a copy that trusted a
// maxlen of 100 for a three-byte text would show up as a write outside it.
TEST_P(Copy, WritesExactlyNPlusOneBytes) {
  const CopyCase& c = GetParam();
  const UTF8String s(c.text);
  GuardedBuffer out(c.written.size());
  s.GetUTF8String(out.data(), c.maxlen);
  EXPECT_EQ(Hex(out.Written(c.written.size())), Hex(c.written));
  EXPECT_TRUE(out.UntouchedOutside(c.written.size()));
}

// The two ends of the range catch limit arithmetic that overflows, such as adding one to the
// largest value or negating the smallest.
constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

// The limit counts bytes, not characters, so a sequence may be cut in the middle: CutEmoji encodes
// to 61 F0 9F 98 80, and a maxlen of 3 leaves 61 F0 9F and the terminator. A U+0000 in the text
// does not end the copy.
INSTANTIATE_TEST_SUITE_P(
    Table, Copy,
    testing::Values(CopyCase{"EmptyAnyMaxlen", u"", 10, B({0})},
                    CopyCase{"EmptyZero", u"", 0, B({0})},
                    CopyCase{"EmptyNegative", u"", -1, B({0})},
                    CopyCase{"Whole", U({0xE9}), 2, B({0xC3, 0xA9, 0})},
                    CopyCase{"CutInsideSequence", U({0xE9}), 1, B({0xC3, 0})},
                    CopyCase{"MaxlenAboveLength", u"abc", 100, B({'a', 'b', 'c', 0})},
                    CopyCase{"MaxlenInt32Max", u"abc", Int32Max, B({'a', 'b', 'c', 0})},
                    CopyCase{"MaxlenZero", u"abc", 0, B({0})},
                    CopyCase{"MaxlenNegative", u"abc", -5, B({0})},
                    CopyCase{"MaxlenInt32Min", u"abc", Int32Min, B({0})},
                    CopyCase{"CutEmoji", U({'a', 0xD83D, 0xDE00}), 3, B({'a', 0xF0, 0x9F, 0})},
                    CopyCase{"CopiesPastNul", U({'a', 0, 'b'}), 3, B({'a', 0, 'b', 0})}),
    CaseName{});

// Each count of bytes, whether the byte form lives inside the object or not,
// is copied whole and in place, in both directions.
TEST(UTF8StringCopies, EveryCountExactly) {
  Bytes bytes;
  std::u16string text;
  // The values cycle through 0x21 to 0x7E, so no byte is zero and neighbours differ; a dropped,
  // shifted or early-terminated byte is therefore visible. Each is ASCII, so text and bytes both
  // have 140 elements and any count of bytes is also a count of units.
  for (std::size_t k = 0; k < 140; ++k) {
    bytes.push_back(static_cast<std::uint8_t>(0x21 + k % 94));
    text.push_back(static_cast<char16_t>(bytes.back()));
  }
  // This object holds all 140 bytes throughout, and the loop varies only how many are copied out
  // of it.
  const UTF8String fromText(text);
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    SCOPED_TRACE(n);
    const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    Bytes terminated = prefix;
    terminated.push_back(0);
    GuardedBuffer out(n + 1);
    fromText.GetUTF8String(out.data(), static_cast<std::int32_t>(n));
    EXPECT_EQ(Hex(out.Written(n + 1)), Hex(terminated));
    EXPECT_TRUE(out.UntouchedOutside(n + 1));

    // Here the object itself has n bytes, so the loop passes through sizes on both sides of the
    // 64-byte inline limit.
    const UTF8String fromBytes(prefix.data(), static_cast<std::int32_t>(n));
    GuardedBuffer back(n + 1);
    fromBytes.GetUTF8String(back.data(), fromBytes.UTF8Length());
    EXPECT_EQ(Hex(back.Written(n + 1)), Hex(terminated));
  }
}

// With a null pointer and a negative length both faults are present, and overflow_error must win:
// the length is judged before the pointer.
TEST(UTF8StringErrors, NegativeLengthIsOverflow) {
  const std::uint8_t byte = 'a';
  EXPECT_THROW(UTF8String(&byte, -1), std::overflow_error);
  EXPECT_THROW(UTF8String(nullptr, Int32Min), std::overflow_error);
}

TEST(UTF8StringErrors, NullTextWithBytesToReadIsInvalidArgument) {
  EXPECT_THROW(UTF8String(nullptr, 1), std::invalid_argument);
}

TEST(UTF8StringErrors, NullTextWithZeroLengthIsEmpty) {
  const UTF8String s(nullptr, 0);
  EXPECT_EQ(s.UTF8Length(), 0);
  EXPECT_TRUE(s.UnicodeString().empty());
}

// Null is refused even for a negative maxlen, because a terminator is written whatever the limit
// is.
TEST(UTF8StringErrors, NullDestinationIsInvalidArgument) {
  const UTF8String s(u"abc");
  EXPECT_THROW(s.GetUTF8String(nullptr, 3), std::invalid_argument);
  EXPECT_THROW(s.GetUTF8String(nullptr, -1), std::invalid_argument);
}

TEST(UTF8StringForms, EachFormKeepsItsInput) {
  // The form the object was made from is never normalised by the other.
  const UTF8String fromText(U({'x', 0xD800}));
  // The lone surrogate stays in the text, while the byte length counts its replacement: one byte
  // for x and three for U+FFFD.
  EXPECT_EQ(fromText.UnicodeString(), U({'x', 0xD800}));
  EXPECT_EQ(fromText.UTF8Length(), 4);

  const Bytes bad = B({0xC3, 0x28});
  const UTF8String fromBytes(bad.data(), 2);
  EXPECT_EQ(fromBytes.UnicodeString(), U({0xFFFD, 0x28}));
  // The array starts as ones so that the final 00 can only come from the terminator being written.
  std::uint8_t out[3] = {1, 1, 1};
  fromBytes.GetUTF8String(out, 2);
  EXPECT_EQ(Hex(out), "C3 28 00");
}

// Returns the byte form without its terminator. The extra byte is needed because GetUTF8String
// writes maxlen bytes and then a zero; it also keeps the buffer non-empty, and its pointer
// non-null, for an empty string.
Bytes BytesOf(const UTF8String& s) {
  Bytes out(static_cast<std::size_t>(s.UTF8Length()) + 1);
  s.GetUTF8String(out.data(), s.UTF8Length());
  out.pop_back();
  return out;
}

// Every call the by-value constructor took still compiles, and each
// builds the same object, whichever of the two constructors it picks.
TEST(UTF8StringFromText, EveryFormOfCallBuildsTheSameObject) {
  static_assert(!std::is_convertible_v<std::u16string, UTF8String>, "stays explicit");
  static_assert(!std::is_convertible_v<const std::u16string&, UTF8String>, "stays explicit");
  std::u16string text = u"a\u00E9\u4E2D";
  const std::u16string constText = text;
  const char16_t* pointer = constText.c_str();
  // Returns by value, so calling it gives a non-const temporary, a different kind of argument from
  // the named strings.
  const auto temporary = [&constText] { return constText; };
  // Braced initialisers are evaluated in order, so the entry that moves from text has to stay
  // last; any entry after it that read text would see a moved-from string. The checks compare with
  // constText for the same reason.
  const UTF8String made[] = {
      UTF8String(text),
      UTF8String(constText),
      UTF8String(std::u16string(text)),
      UTF8String(temporary()),
      UTF8String(u"a\u00E9\u4E2D"),
      UTF8String(pointer),
      UTF8String({u'a', u'\u00E9', u'\u4E2D'}),
      UTF8String{constText},
      UTF8String(std::move(text)),
  };
  for (const UTF8String& s : made) {
    EXPECT_EQ(s.UnicodeString(), constText);
    EXPECT_EQ(Hex(BytesOf(s)), "61 C3 A9 E4 B8 AD");
  }
}

// From an lvalue the text is copied while it is encoded: the copy and the
// bytes are those of the text moved in, and the source is left as it was.
TEST(UTF8StringFromText, CopiedTextMatchesMovedText) {
  // One piece for each encoded length from one to four bytes, and a lone surrogate, which becomes
  // a three-byte replacement.
  const std::u16string pieces[] = {u"a", u"\u00E9", u"\u4E2D", U({0xD83D, 0xDE00}), U({0xD800})};
  std::vector<std::size_t> lengths(21);
  std::iota(lengths.begin(), lengths.end(), std::size_t{0});
  lengths.insert(lengths.end(), {255, 256, 257, 300, 1000, 5000, 70000});
  for (const std::size_t length : lengths) {
    // The ASCII prefix is absent, half the text or all of it, so the change from ASCII to longer
    // sequences falls at different places.
    for (std::size_t asciiFirst : {std::size_t{0}, length / 2, length}) {
      std::u16string text(asciiFirst, u'x');
      // The surrogate pair adds two units at once, so the text can end one unit over the wanted
      // length: for length 4 with no ASCII prefix, the first three pieces give 3 units and the
      // pair makes 5. The trace below therefore reports the real size.
      for (std::size_t k = 0; text.size() < length; ++k) {
        text += pieces[k % std::size(pieces)];
      }
      SCOPED_TRACE(std::to_string(text.size()) + " units, " + std::to_string(asciiFirst) +
                   " ASCII first");
      const std::u16string before = text;
      const UTF8String copied(text);
      // The braces matter: with parentheses around text this line would declare a function instead
      // of an object.
      const UTF8String moved(std::u16string{text});
      EXPECT_EQ(text, before);
      ASSERT_EQ(copied.UnicodeString(), text);
      ASSERT_EQ(copied.UTF8Length(), moved.UTF8Length());
      ASSERT_EQ(BytesOf(copied), BytesOf(moved));
    }
  }
}

// The caller's buffer is changed before the text is first asked for, so an object that still
// pointed into that buffer would yield "zb".
TEST(UTF8StringForms, CopiesShareNothingWithTheSource) {
  Bytes bytes = B({'a', 'b'});
  const UTF8String s(bytes.data(), 2);
  bytes[0] = 'z';
  EXPECT_EQ(s.UnicodeString(), u"ab");
  const UTF8String copy = s;
  EXPECT_EQ(copy.UnicodeString(), u"ab");
  EXPECT_EQ(copy.UTF8Length(), 2);
}

// Only the input chosen by fromBytes is used; the table leaves the other one empty.
struct SelfAssignCase {
  const char* name;
  bool fromBytes;      // made by the byte constructor, else by the text one
  std::u16string text; // the text constructor's input
  Bytes bytes;         // the byte constructor's input
  friend void PrintTo(const SelfAssignCase& c, std::ostream* os) { *os << c.name; }
};

class SelfAssign : public testing::TestWithParam<SelfAssignCase> {};

// A std::u16string moved into itself is left empty, which once left the text
// form empty beside a full byte form.
TEST_P(SelfAssign, ByCopyAndByMoveLeavesBothForms) {
  const SelfAssignCase& c = GetParam();
  // Each round starts from a fresh object, so damage done by the copy round cannot carry over into
  // the move round, and original is never assigned to.
  const auto make = [&c] {
    return c.fromBytes ? UTF8String(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()))
                       : UTF8String(c.text);
  };
  const UTF8String original = make();
  for (const bool byMove : {false, true}) {
    SCOPED_TRACE(byMove ? "by move" : "by copy");
    UTF8String s = make();
    UTF8String& alias = s; // the same object, out of sight of -Wself-move
    if (byMove) {
      s = std::move(alias);
    } else {
      s = alias;
    }
    EXPECT_EQ(Hex(s.UnicodeString()), Hex(original.UnicodeString()));
    ASSERT_EQ(s.UTF8Length(), original.UTF8Length());
    EXPECT_EQ(Hex(BytesOf(s)), Hex(BytesOf(original)));
  }
}

// The byte form lives inside the object up to 64 bytes, on the heap above.
INSTANTIATE_TEST_SUITE_P(
    Table, SelfAssign,
    testing::Values(SelfAssignCase{"ShortText", false, u"h\u00E9llo", {}},
                    SelfAssignCase{"ShortTextWithLoneSurrogate", false, U({'x', 0xD800}), {}},
                    SelfAssignCase{"InlineLimitText", false, std::u16string(64, u'i'), {}},
                    SelfAssignCase{"HeapText", false, std::u16string(300, u'\u20AC'), {}},
                    SelfAssignCase{"ShortBytes", true, {}, B({0xC3, 0x28})},
                    SelfAssignCase{"InlineLimitBytes", true, {}, Bytes(64, 0xE9)},
                    SelfAssignCase{"HeapBytes", true, {}, Bytes(300, 'b')}),
    CaseName{});

// An assignment that fails to allocate leaves the object as it was, never
// the new bytes beside the old text. Each allocation of the copy is made to
// fail in turn, until one assignment needs no more.
TEST(UTF8StringAssign, FailedCopyLeavesBothFormsAsTheyWere) {
  const UTF8String source(std::u16string(300, u'\u20AC')); // both forms on the heap
  const UTF8String before(u"old \u00E9");
  bool failed = false;
  // The loop has no bound of its own: it ends at the first assignment that does not throw, after
  // checking that this one took over the source completely.
  for (long n = 0;; ++n) {
    SCOPED_TRACE(n);
    UTF8String s = before;
    bool threw = false;
    // Set only once s has been built, so that the failure falls within the assignment and not in
    // the set-up.
    kestrove_alloc::failAfter = n;
    try {
      s = source;
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    // Reset on both paths and before the comparisons, which allocate strings and vectors of their
    // own and would otherwise fail too.
    kestrove_alloc::failAfter = -1;
    const UTF8String& want = threw ? before : source;
    EXPECT_EQ(Hex(s.UnicodeString()), Hex(want.UnicodeString()));
    EXPECT_EQ(Hex(BytesOf(s)), Hex(BytesOf(want)));
    failed = failed || threw;
    if (!threw) {
      break;
    }
  }
  // If not even the first round threw, no failure was exercised, so the test reports a skip and
  // not a pass.
  if (!failed) {
    GTEST_SKIP() << "the copy's allocations do not reach this program's operator new";
  }
}

// Every scalar value through both constructors, against the reference encoder.
TEST(UTF8StringExhaustive, EveryScalarValueRoundTrips) {
  std::u16string text;
  Bytes bytes;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not scalar values and would come back as U+FFFD, so they cannot round-trip;
    // 1,112,064 values remain.
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      continue;
    }
    text.clear();
    bytes.clear();
    AppendUTF16(text, cp);
    AppendUTF8(bytes, cp);
    const UTF8String fromText(text);
    // Room for the longest sequence, four bytes, and the terminator.
    std::uint8_t out[5];
    fromText.GetUTF8String(out, 4);
    // The length is checked first, since the comparison after it covers only the expected bytes
    // and would miss extra ones.
    ASSERT_EQ(fromText.UTF8Length(), static_cast<std::int32_t>(bytes.size()))
        << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), out))
        << std::hex << static_cast<std::uint32_t>(cp);
    const UTF8String fromBytes(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    ASSERT_EQ(fromBytes.UnicodeString(), text) << std::hex << static_cast<std::uint32_t>(cp);
  }
}

// A byte count past the 32-bit range must be refused, not wrapped.
TEST(UTF8StringHuge, EncodingPastInt32MaxIsOverflow) {
  if (sizeof(void*) < 8) {
    GTEST_SKIP() << "needs more address space than a 32-bit process has";
  }
  // 715,827,883 units of three bytes each: 2,147,483,649 bytes.
  std::u16string text(715'827'883, char16_t{0x800});
  // The total is two above the largest 32-bit value, 2,147,483,647; one unit fewer would give
  // 2,147,483,646 and fit. Wrapped, it would turn into the negative length -2,147,483,647. Moving
  // the text in avoids a second copy of its 1.4 GB at the call.
  EXPECT_THROW(UTF8String(std::move(text)), std::overflow_error);
}

} // namespace
