// The codec in use against the scalar reference, on text made to hit the
// vector code's edges: every length around a vector width, and every kind of
// awkward sequence at every offset across a block boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "HexEq.h"
#include "TestSupport.h"
#include "utf8/Dispatch.h"
#include "utf8/UTF8Encoding.h"
#include "utf8/scalar/Scalar.h"

using namespace kestrove_test;
namespace utf8 = Talvo::VEXL::Utility::Kestrove::utf8;

namespace {

constexpr std::size_t Lengths[] = {0,  1,  2,  3,  7,  8,  15, 16,  17,  31,  32,  33,  47,  48,
                                   49, 63, 64, 65, 95, 96, 97, 127, 128, 129, 191, 192, 193, 1000};

// A fresh seed each run widens the search; failures name it, and
// --gtest_random_seed=N replays it.
unsigned Seed() {
  static const unsigned seed = [] {
    const auto given = static_cast<unsigned>(testing::UnitTest::GetInstance()->random_seed());
    return given != 0 ? given : std::random_device{}() % 99999 + 1;
  }();
  return seed;
}

std::uint32_t Next(std::mt19937& rng) { return static_cast<std::uint32_t>(rng()); }

std::string Trace() {
  return "replay with --gtest_random_seed=" + std::to_string(Seed()) +
         " --codec=" + std::string(utf8::ActiveCodec());
}

// Exactly sized output with guard units on both sides: the vector code stores
// whole registers and must never do so past the end.
template <typename Unit> class Guarded {
public:
  static constexpr Unit Guard = static_cast<Unit>(0xA5A5);
  explicit Guarded(std::size_t size) : mUnits(size + 64, Guard), mSize(size) {}
  Unit* data() { return mUnits.data() + 32; }
  std::vector<Unit> Content() const {
    return std::vector<Unit>(mUnits.begin() + 32, mUnits.begin() + 32 + static_cast<long>(mSize));
  }
  bool GuardsIntact() const {
    for (std::size_t i = 0; i < mUnits.size(); ++i) {
      if ((i < 32 || i >= 32 + mSize) && mUnits[i] != Guard) {
        return false;
      }
    }
    return true;
  }

private:
  std::vector<Unit> mUnits;
  std::size_t mSize;
};

// The one-pass conversion of a short text, into its fixed room.
void ExpectSameShortEncoding(const std::u16string& text, const Bytes& expected) {
  // The input too is exactly sized, so that a sanitizer sees any read past it.
  const std::vector<char16_t> input(text.begin(), text.end());
  Guarded<std::uint8_t> out(utf8::ShortEncodeRoom);
  ASSERT_EQ(utf8::Active().encodeShort(input.data(), input.size(), out.data()), expected.size())
      << "short text " << Hex(text);
  const auto written = out.Content();
  ASSERT_PRED_FORMAT2(
      HexEq, Bytes(written.begin(), written.begin() + static_cast<long>(expected.size())), expected)
      << "short text " << Hex(text);
  ASSERT_TRUE(out.GuardsIntact()) << "short text " << Hex(text);
}

void ExpectSameEncoding(const std::u16string& text) {
  const utf8::Codec& codec = utf8::Active();
  const std::size_t expectedLength = utf8::EncodedLength(text.data(), text.size());
  ASSERT_EQ(codec.encodedLength(text.data(), text.size()), expectedLength) << Hex(text);
  Bytes expected(expectedLength);
  utf8::Encode(text.data(), text.size(), expected.data());
  // The input too is exactly sized, so that a sanitizer sees any read past it.
  const std::vector<char16_t> input(text.begin(), text.end());
  Guarded<std::uint8_t> out(expectedLength);
  codec.encode(input.data(), input.size(), out.data());
  ASSERT_PRED_FORMAT2(HexEq, out.Content(), expected) << "text " << Hex(text);
  ASSERT_TRUE(out.GuardsIntact()) << "text " << Hex(text);
  if (text.size() <= utf8::ShortUnits) {
    ExpectSameShortEncoding(text, expected);
  }
  if (codec.encodedLengthCopy != nullptr) {
    Guarded<char16_t> copy(input.size());
    ASSERT_EQ(codec.encodedLengthCopy(input.data(), input.size(), copy.data()), expectedLength)
        << "text " << Hex(text);
    ASSERT_PRED_FORMAT2(HexEq, copy.Content(), text) << "copy";
    ASSERT_TRUE(copy.GuardsIntact()) << "copy of " << Hex(text);
  }
}

// The one-pass conversion of short bytes, into their fixed room.
void ExpectSameShortDecoding(const Bytes& bytes, const std::u16string& expected) {
  Guarded<char16_t> units(utf8::ShortDecodeRoom);
  const std::size_t count = utf8::Active().decodeShort(bytes.data(), bytes.size(), units.data());
  ASSERT_EQ(count, expected.size()) << "short bytes " << Hex(bytes);
  const auto got = units.Content();
  ASSERT_PRED_FORMAT2(HexEq, std::u16string(got.begin(), got.begin() + static_cast<long>(count)),
                      expected)
      << "short bytes " << Hex(bytes);
  ASSERT_TRUE(units.GuardsIntact()) << "short bytes " << Hex(bytes);
}

void ExpectSameDecoding(const Bytes& bytes) {
  const utf8::Codec& codec = utf8::Active();
  const std::size_t expectedLength = utf8::DecodedLength(bytes.data(), bytes.size());
  ASSERT_EQ(codec.decodedLength(bytes.data(), bytes.size()), expectedLength) << Hex(bytes);
  std::u16string expected(expectedLength, u'\0');
  utf8::Decode(bytes.data(), bytes.size(), expected.data());
  Guarded<char16_t> out(expectedLength);
  codec.decode(bytes.data(), bytes.size(), out.data());
  ASSERT_PRED_FORMAT2(HexEq, out.Content(), expected) << "bytes " << Hex(bytes);
  ASSERT_TRUE(out.GuardsIntact()) << "bytes " << Hex(bytes);
  if (bytes.size() <= utf8::ShortBytes) {
    ExpectSameShortDecoding(bytes, expected);
  }
  if (codec.decodeInRoom != nullptr) {
    // Room for one unit a byte, and a copy of the bytes in the same pass.
    for (const bool copying : {false, true}) {
      Guarded<char16_t> room(bytes.size());
      Guarded<std::uint8_t> copy(bytes.size());
      std::size_t next = 0;
      const std::size_t n =
          codec.decodeInRoom(bytes.data(), bytes.size(), 0, room.data(), bytes.size(),
                             copying ? copy.data() : nullptr, &next);
      ASSERT_EQ(n, expectedLength) << "bytes " << Hex(bytes);
      ASSERT_EQ(next, bytes.size()) << "bytes " << Hex(bytes);
      const auto got = room.Content();
      ASSERT_PRED_FORMAT2(HexEq, std::u16string(got.begin(), got.begin() + static_cast<long>(n)),
                          expected)
          << "bytes " << Hex(bytes);
      ASSERT_TRUE(room.GuardsIntact()) << "bytes " << Hex(bytes);
      ASSERT_TRUE(copy.GuardsIntact()) << "bytes " << Hex(bytes);
      if (copying) {
        ASSERT_PRED_FORMAT2(HexEq, copy.Content(), bytes) << "copy of " << Hex(bytes);
      }
    }
  }
  if (codec.decodeInRoom != nullptr) {
    // Into rooms shorter than the bytes, each call going on where the one
    // before stopped, as a decode does whose room was guessed short.
    for (const std::size_t piece : {std::size_t{64}, std::size_t{150}}) {
      if (piece >= bytes.size()) {
        continue;
      }
      std::u16string got;
      Guarded<std::uint8_t> copy(bytes.size());
      for (std::size_t from = 0; from < bytes.size();) {
        Guarded<char16_t> room(piece);
        std::size_t next = 0;
        const std::size_t n = codec.decodeInRoom(bytes.data(), bytes.size(), from, room.data(),
                                                 piece, copy.data(), &next);
        ASSERT_GT(next, from) << "bytes " << Hex(bytes);
        ASSERT_LE(n, piece) << "bytes " << Hex(bytes);
        ASSERT_TRUE(room.GuardsIntact()) << "bytes " << Hex(bytes);
        const auto units = room.Content();
        got.append(units.begin(), units.begin() + static_cast<long>(n));
        from = next;
      }
      ASSERT_PRED_FORMAT2(HexEq, got, expected)
          << "bytes " << Hex(bytes) << " in rooms of " << piece;
      ASSERT_PRED_FORMAT2(HexEq, copy.Content(), bytes) << "copy of " << Hex(bytes);
    }
  }
  if (codec.decodedLengthClean == nullptr) {
    return;
  }
  // Well-formed bytes are exactly those that the decoding gives back.
  Bytes again(utf8::EncodedLength(expected.data(), expected.size()));
  utf8::Encode(expected.data(), expected.size(), again.data());
  const bool wellFormed = again == bytes;
  utf8::Clean clean{!wellFormed, false};
  ASSERT_EQ(codec.decodedLengthClean(bytes.data(), bytes.size(), &clean), expectedLength)
      << Hex(bytes);
  ASSERT_EQ(clean.wellFormed, wellFormed) << "bytes " << Hex(bytes);
  // Saying there is no four-byte lead where there is one would let the
  // decode miss it; saying there may be one where there is none costs
  // only time. It holds for ill-formed bytes too, which no decode relies
  // on today, so that none can come to rely on a flag that lies.
  const bool four = std::any_of(bytes.begin(), bytes.end(), [](auto b) { return b >= 0xF0; });
  ASSERT_TRUE(clean.fourByte || !four) << "bytes " << Hex(bytes);
  if (!clean.wellFormed) {
    return;
  }
  for (const bool fourByte : {true, clean.fourByte}) {
    Guarded<char16_t> valid(expectedLength);
    codec.decodeValid(bytes.data(), bytes.size(), valid.data(), fourByte);
    ASSERT_PRED_FORMAT2(HexEq, valid.Content(), expected) << "bytes " << Hex(bytes);
    ASSERT_TRUE(valid.GuardsIntact()) << "bytes " << Hex(bytes);
  }
}

// Code points drawn from every encoded length, plus the edges of each.
char32_t RandomScalar(std::mt19937& rng) {
  static const char32_t edges[] = {0x00,   0x7F,   0x80,   0x7FF,  0x800,   0xD7FF,
                                   0xE000, 0xFFFD, 0xFEFF, 0xFFFF, 0x10000, 0x10FFFF};
  switch (Next(rng) % 6) {
  case 0:
    return Next(rng) % 0x80;
  case 1:
    return 0x80 + Next(rng) % (0x800 - 0x80);
  case 2: {
    const char32_t cp = 0x800 + Next(rng) % (0x10000 - 0x800);
    return cp >= 0xD800 && cp <= 0xDFFF ? cp - 0x800 : cp;
  }
  case 3:
    return 0x10000 + Next(rng) % 0x100000;
  case 4:
    return edges[Next(rng) % std::size(edges)];
  default:
    return 0x20 + Next(rng) % 0x5F; // runs of ASCII, as in real text
  }
}

// Text in one "script" (one encoded length) or mixed, with lone and reversed
// surrogates now and then.
std::u16string RandomText(std::mt19937& rng, std::size_t units) {
  std::u16string text;
  const unsigned mode = Next(rng) % 5;
  while (text.size() < units) {
    const unsigned r = Next(rng) % 64;
    if (r == 0) {
      text.push_back(static_cast<char16_t>(0xD800 + Next(rng) % 0x800)); // lone either half
      continue;
    }
    char32_t cp = RandomScalar(rng);
    if (mode < 4) {
      static const char32_t base[] = {0x41, 0x3B1, 0x4E00, 0x1F600};
      cp = base[mode] + Next(rng) % 32;
    }
    if (mode < 4 && r < 4) {
      cp = 0x20; // spaces between words
    }
    AppendUTF16(text, cp);
  }
  text.resize(units); // may cut a pair in half: a lone high surrogate
  return text;
}

Bytes RandomBytes(std::mt19937& rng, std::size_t count) {
  // Mostly valid text, then damage: bytes flipped to arbitrary values,
  // especially continuations and leads.
  Bytes bytes;
  while (bytes.size() < count) {
    AppendUTF8(bytes, RandomScalar(rng));
  }
  bytes.resize(count);
  const unsigned damage = Next(rng) % 4;
  for (std::size_t k = 0; k < damage; ++k) {
    if (!bytes.empty()) {
      const std::size_t at = Next(rng) % bytes.size();
      static const std::uint8_t pick[] = {0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED,
                                          0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x00, 0x7F, 0x9F};
      bytes[at] =
          Next(rng) % 2 ? pick[Next(rng) % std::size(pick)] : static_cast<std::uint8_t>(Next(rng));
    }
  }
  return bytes;
}

TEST(CodecCompare, RandomTextAtEveryWidth) {
  SCOPED_TRACE(Trace());
  std::mt19937 rng(Seed());
  for (std::size_t length : Lengths) {
    for (int round = 0; round < 200; ++round) {
      ExpectSameEncoding(RandomText(rng, length));
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// The one-pass conversions of short inputs, into their fixed room.
TEST(CodecCompare, ShortConversions) {
  SCOPED_TRACE(Trace());
  std::mt19937 rng(Seed() + 2);
  for (int round = 0; round < 3000; ++round) {
    const std::u16string text = RandomText(rng, Next(rng) % (utf8::ShortUnits + 1));
    Bytes expected(utf8::EncodedLength(text.data(), text.size()));
    utf8::Encode(text.data(), text.size(), expected.data());
    ExpectSameShortEncoding(text, expected);

    const Bytes bytes = RandomBytes(rng, Next(rng) % (utf8::ShortBytes + 1));
    std::u16string decoded(utf8::DecodedLength(bytes.data(), bytes.size()), u'\0');
    utf8::Decode(bytes.data(), bytes.size(), decoded.data());
    ExpectSameShortDecoding(bytes, decoded);
  }
}

TEST(CodecCompare, RandomBytesAtEveryWidth) {
  SCOPED_TRACE(Trace());
  std::mt19937 rng(Seed() + 1);
  for (std::size_t length : Lengths) {
    for (int round = 0; round < 200; ++round) {
      ExpectSameDecoding(RandomBytes(rng, length));
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// Real text with damage: runs of one encoded length each, ASCII runs long
// and short, and a malformed piece about every hundred characters, so that
// faults come in clusters with well-formed stretches of every kind between.
Bytes RunsWithFaults(std::mt19937& rng, std::size_t count) {
  static const Bytes faults[] = {B({0x80}),       B({0xC3}),       B({0xE2, 0x82}),
                                 B({0xF0, 0x9F}), B({0xC0, 0xAF}), B({0xED, 0xA0, 0x80}),
                                 B({0xFF})};
  static const char32_t bases[] = {0x20, 0xC0, 0x4E00, 0x1F600};
  Bytes bytes;
  while (bytes.size() < count) {
    const char32_t base = bases[Next(rng) % std::size(bases)];
    const std::size_t run = base == 0x20 ? 1 + Next(rng) % 150 : 1 + Next(rng) % 30;
    for (std::size_t k = 0; k < run; ++k) {
      if (Next(rng) % 100 == 0) {
        const Bytes& fault = faults[Next(rng) % std::size(faults)];
        bytes.insert(bytes.end(), fault.begin(), fault.end());
      }
      AppendUTF8(bytes, base + Next(rng) % 64);
    }
  }
  bytes.resize(count);
  return bytes;
}

TEST(CodecCompare, ClusteredFaultsInLongText) {
  SCOPED_TRACE(Trace());
  std::mt19937 rng(Seed() + 2);
  for (int round = 0; round < 300; ++round) {
    ExpectSameDecoding(RunsWithFaults(rng, 500 + Next(rng) % 3000));
    if (HasFatalFailure()) {
      return;
    }
  }
}

// Long text in runs of one script each, as real text is, with lone
// surrogates at a rate that differs from text to text, now and then two
// that make a pair: the encoder changes how it takes blocks after runs of
// each kind, and leaves them where a pair comes.
std::u16string RunsWithLoneSurrogates(std::mt19937& rng, std::size_t units) {
  static const char32_t bases[] = {0x20, 0xC0, 0x4E00, 0x1F600};
  static const unsigned rates[] = {0, 10, 40, 100, 400}; // one lone unit in so many
  const unsigned rate = rates[Next(rng) % std::size(rates)];
  std::u16string text;
  while (text.size() < units) {
    const char32_t base = bases[Next(rng) % std::size(bases)];
    const std::size_t run = base == 0x20 ? 1 + Next(rng) % 300 : 1 + Next(rng) % 120;
    for (std::size_t k = 0; k < run; ++k) {
      if (rate != 0 && Next(rng) % rate == 0) {
        text.push_back(Next(rng) % 2 != 0 ? u'\xD8A5' : u'\xDE01');
      }
      AppendUTF16(text, base + Next(rng) % 64);
    }
  }
  text.resize(units);
  return text;
}

TEST(CodecCompare, RunsOfScriptsWithLoneSurrogates) {
  SCOPED_TRACE(Trace());
  std::mt19937 rng(Seed() + 3);
  for (int round = 0; round < 300; ++round) {
    ExpectSameEncoding(RunsWithLoneSurrogates(rng, 500 + Next(rng) % 4000));
    if (HasFatalFailure()) {
      return;
    }
  }
}

struct Filler {
  const char* name;
  std::u32string_view cycle; // repeated
};

// Backgrounds of one script each, so that the vector paths for that script
// run right up to the awkward piece; "words" are three-byte characters
// between spaces, as Hindi and Korean have them, a cycle of 17 bytes that
// puts the spaces at every offset of a block.
const Filler Fillers[] = {{"ascii", U"a"},
                          {"greek", U"\u03B1"},
                          {"cjk", U"\u4E2D"},
                          {"emoji", U"\U0001F600"},
                          {"mixed", U"a\u00E9\u4E2D\U0001F600 "},
                          {"words", U"\u0915\u093E\u0930 \uD55C\uAE00 "}};

std::u16string FillText(const Filler& f, std::size_t units) {
  std::u16string text;
  for (std::size_t k = 0; text.size() < units; ++k) {
    AppendUTF16(text, f.cycle[k % f.cycle.size()]);
  }
  text.resize(units);
  return text;
}

// Cut to `count` bytes, or with Whole, ended after the character that
// reaches it.
Bytes FillBytes(const Filler& f, std::size_t count, bool whole = false) {
  Bytes bytes;
  for (std::size_t k = 0; bytes.size() < count; ++k) {
    AppendUTF8(bytes, f.cycle[k % f.cycle.size()]);
  }
  if (!whole) {
    bytes.resize(count);
  }
  return bytes;
}

TEST(CodecCompare, AwkwardUnitsAcrossBlockEdges) {
  const std::u16string pieces[] = {U({0xD83D, 0xDE00}),
                                   U({0xD800}),
                                   U({0xDC00}),
                                   U({0xDC00, 0xD800}),
                                   U({0xD800, 0xD800, 0xDC00}),
                                   U({0x7F, 0x80}),
                                   U({0x7FF, 0x800}),
                                   U({0xFFFF}),
                                   U({0}),
                                   U({0xFEFF})};
  // Block edges, and the end of the first window of 256 units, which is
  // counted at once where it holds no surrogate.
  std::vector<std::size_t> places(140);
  std::iota(places.begin(), places.end(), std::size_t{0});
  for (std::size_t at = 248; at < 260; ++at) {
    places.push_back(at);
  }
  for (const Filler& f : Fillers) {
    for (const std::u16string& piece : pieces) {
      for (const std::size_t at : places) {
        std::u16string text = FillText(f, 300);
        text.replace(at, piece.size(), piece);
        SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(at));
        ExpectSameEncoding(text);
        // The same piece near the end, where the vector code hands over.
        ExpectSameEncoding(text.substr(0, at + piece.size()));
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

TEST(CodecCompare, MalformedBytesAcrossBlockEdges) {
  const Bytes pieces[] = {
      B({0x80}),
      B({0xBF}),
      B({0xC0, 0xAF}),
      B({0xC1, 0xBF}),
      B({0xC2}),
      B({0xDF}),
      B({0xE0, 0x80, 0x80}),
      B({0xE0, 0x9F, 0xBF}),
      B({0xE2, 0x82}),
      B({0xED, 0xA0, 0x80}),
      B({0xED, 0x9F, 0xBF}),
      B({0xEF, 0xBB, 0xBF}),
      B({0xF0, 0x80, 0x80, 0x80}),
      B({0xF0, 0x9F, 0x98}),
      B({0xF0, 0x90, 0x80, 0x80}),
      B({0xF4, 0x8F, 0xBF, 0xBF}),
      B({0xF4, 0x90, 0x80, 0x80}),
      B({0xF5, 0x80}),
      B({0xF8, 0x88, 0x80, 0x80, 0x80}),
      B({0xFE}),
      B({0xFF}),
      B({0x00}),
      B({0xC3, 0x28}),
      B({0xE2, 0x28, 0xA1}),
      B({0x80, 0x80, 0x80, 0x80}),
  };
  for (const Filler& f : Fillers) {
    for (const Bytes& piece : pieces) {
      // Past two block edges, with room left for the vector code after it.
      for (std::size_t at = 0; at < 140; ++at) {
        Bytes bytes = FillBytes(f, 220);
        std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<long>(at));
        SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(at));
        ExpectSameDecoding(bytes);
        ExpectSameDecoding(
            Bytes(bytes.begin(), bytes.begin() + static_cast<long>(at + piece.size())));
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

// One character among ASCII that differs from byte to byte, as an accent or
// a dash is in a Latin script, at every offset across the blocks: the step
// that widens the ASCII around it must put every byte in its place.
TEST(CodecCompare, OneCharacterAmongAscii) {
  const char32_t others[] = {0xE9, 0x7FF, 0x2014, 0x1F600};
  for (const char32_t other : others) {
    for (std::size_t at = 0; at < 40; ++at) {
      Bytes bytes;
      for (std::size_t k = 0; k < 80; ++k) {
        if (k == at) {
          AppendUTF8(bytes, other);
        }
        bytes.push_back(static_cast<std::uint8_t>(0x21 + k % 94));
      }
      SCOPED_TRACE("U+" + Hex(std::u32string(1, other)) + " at " + std::to_string(at));
      ExpectSameDecoding(bytes);
      ExpectSameDecoding(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(at + 20)));
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// Text that puts ASCII between three-byte characters, as Korean does, ending
// in ASCII of every length, or in a lone surrogate or a character below
// U+0800 at every offset: the encoder takes such text two blocks at a time
// up to where too little room is left for a pair, or where a pair holds
// another kind.
TEST(CodecCompare, ThreeByteTextWithAsciiEndingAtEveryOffset) {
  const char16_t ends[] = {u'a', 0xD800, 0xDC00, 0xE9};
  for (const char16_t end : ends) {
    for (std::size_t body = 32; body < 140; ++body) {
      for (std::size_t tail = 0; tail < 40; ++tail) {
        std::u16string text;
        for (std::size_t k = 0; k < body; ++k) {
          text += k % 3 == 2 ? u' ' : static_cast<char16_t>(0xAC00 + k);
        }
        text += std::u16string(tail, end == 0xE9 ? u'a' : end);
        if (end == 0xE9 && tail != 0) {
          text[body + tail / 2] = end;
        }
        SCOPED_TRACE(std::to_string(body) + " units, then " + std::to_string(tail) + " of U+" +
                     Hex(std::u16string(1, end)));
        ExpectSameEncoding(text);
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

// Well-formed text of every length over a few windows of 256 bytes, which
// the vector code checks at once, so that a character crosses the end of
// each window at every offset.
TEST(CodecCompare, WellFormedTextAroundWindows) {
  for (const Filler& f : Fillers) {
    for (std::size_t count = 240; count < 800; ++count) {
      SCOPED_TRACE(std::string(f.name) + " of " + std::to_string(count));
      ExpectSameDecoding(FillBytes(f, count, true));
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// One four-byte character in text that has no other: across the end of the
// first window, where its fourth byte counts in a window without a lead;
// and across each block edge after a fault, past which blocks are counted
// as any input.
TEST(CodecCompare, LoneFourByteCharacterAcrossEdges) {
  struct Case {
    const char* where;
    bool fault;           // an ill-formed byte first, then the background
    std::size_t from, to; // where the character goes
    std::size_t rest;     // background bytes after it
  };
  const Case cases[] = {{"across the first window's end", false, 240, 260, 300},
                        {"after a fault", true, 0, 100, 200}};
  for (const Case& c : cases) {
    for (const Filler& f : Fillers) {
      for (std::size_t at = c.from; at < c.to; ++at) {
        Bytes bytes = c.fault ? B({0xFF}) : Bytes(at, 'a');
        if (c.fault) {
          const Bytes before = FillBytes(f, at, true);
          bytes.insert(bytes.end(), before.begin(), before.end());
        }
        AppendUTF8(bytes, 0x1F600);
        const Bytes rest = FillBytes(f, c.rest, true);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        SCOPED_TRACE(std::string(f.name) + " " + c.where + " at " + std::to_string(at));
        ExpectSameDecoding(bytes);
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

// A character cut short, or whole, just before a long run of ASCII, past
// the first few hundred bytes, where the vector code skips such runs.
TEST(CodecCompare, CutCharacterBeforeAsciiRun) {
  const Bytes pieces[] = {B({0xC3}), B({0xE2, 0x82}), B({0xF0, 0x9F, 0x98}), B({0xE2, 0x82, 0xAC}),
                          B({0xF0, 0x9F, 0x98, 0x80})};
  for (const Filler& f : Fillers) {
    for (const Bytes& piece : pieces) {
      for (std::size_t at = 200; at < 340; ++at) {
        Bytes bytes = FillBytes(f, at);
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        bytes.insert(bytes.end(), 130, 'a');
        SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(at));
        ExpectSameDecoding(bytes);
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

// Three-byte text shifted by a shorter or longer character, after ASCII of
// every length up to a block, so that blocks begin at every byte of that
// character and the long run after it starts at every offset.
TEST(CodecCompare, ThreeByteRunAtEveryOffset) {
  const char32_t shifts[] = {'a', 0xE9, 0x1F600};
  for (const char32_t shift : shifts) {
    for (std::size_t ascii = 0; ascii < 32; ++ascii) {
      for (std::size_t at = 0; at < 24; ++at) {
        Bytes bytes(ascii, 'a');
        for (std::size_t k = 0; k < 120; ++k) {
          if (k == at) {
            AppendUTF8(bytes, shift);
          }
          AppendUTF8(bytes, 0x4E2D + static_cast<char32_t>(k % 7));
        }
        SCOPED_TRACE(std::to_string(ascii) + " ASCII, U+" + Hex(std::u32string(1, shift)) +
                     " after " + std::to_string(at));
        ExpectSameDecoding(bytes);
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

// Characters shorter than three bytes just before a run of three-byte ones,
// at every offset over two blocks: a block that begins inside or after them
// has its leads where a block that begins inside a three-byte character has
// them, and must not be taken for one.
TEST(CodecCompare, ThreeByteRunAfterShorterCharacters) {
  const Bytes befores[] = {B({0xC3, 0xA9, 'a'}), B({0xC3, 0xA9, 0xC3, 0xA9}),
                           B({0xC3, 0xA9, 'a', 'a'})};
  for (const Bytes& before : befores) {
    for (std::size_t at = 0; at < 140; ++at) {
      Bytes bytes(at, 'x');
      bytes.insert(bytes.end(), before.begin(), before.end());
      for (std::size_t k = 0; k < 80; ++k) {
        AppendUTF8(bytes, 0x4E2D + static_cast<char32_t>(k % 7));
      }
      SCOPED_TRACE(Hex(before) + " after " + std::to_string(at) + " ASCII");
      ExpectSameDecoding(bytes);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// Short strings of four-byte characters with another character before or
// after them, so that the step for a block of nothing but four-byte
// characters sees each other kind at each of its edges.
TEST(CodecCompare, FourByteRunsNextToOtherCharacters) {
  const char32_t others[] = {'a', 0xE9, 0x4E2D, 0};
  for (const char32_t other : others) {
    for (std::size_t run = 1; run <= 16; ++run) {
      for (const bool otherFirst : {false, true}) {
        Bytes bytes;
        if (otherFirst) {
          AppendUTF8(bytes, other);
        }
        for (std::size_t k = 0; k < run; ++k) {
          AppendUTF8(bytes, 0x1F600 + static_cast<char32_t>(k));
        }
        if (!otherFirst) {
          AppendUTF8(bytes, other);
        }
        SCOPED_TRACE(std::to_string(run) +
                     " four-byte characters, other first: " + std::to_string(otherFirst));
        ExpectSameDecoding(bytes);
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

// A run of four-byte characters, from both ends of their range, with one
// byte replaced at each place in turn and the run shifted against the
// blocks: the steps that take such runs whole must see every fault.
TEST(CodecCompare, FaultInFourByteRun) {
  const char32_t run[] = {0x10000, 0x10FFFF, 0x1F600, 0x3FFFF, 0x40000, 0xFFFFF, 0x100000};
  const std::uint8_t faults[] = {0x80, 0xBF, 0x8F, 0x90, 0xF0, 0xF4, 0xF5, 0xC2, 0xE0, 'a'};
  for (std::size_t shift = 0; shift < 4; ++shift) {
    Bytes clean(shift, 'a');
    for (std::size_t k = 0; k < 24; ++k) {
      AppendUTF8(clean, run[k % std::size(run)]);
    }
    for (std::size_t at = shift; at < clean.size(); ++at) {
      for (const std::uint8_t fault : faults) {
        Bytes bytes = clean;
        bytes[at] = fault;
        SCOPED_TRACE(std::to_string(shift) + " ASCII, byte " + std::to_string(at) + " made " +
                     Hex(Bytes{fault}));
        ExpectSameDecoding(bytes);
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

// The same for a run of surrogate pairs, with one unit replaced by a lone
// surrogate, ASCII or another character.
TEST(CodecCompare, FaultInRunOfPairs) {
  const char16_t faults[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 'a', 0xE9, 0x4E2D};
  for (std::size_t shift = 0; shift < 3; ++shift) {
    std::u16string clean(shift, u'a');
    for (std::size_t k = 0; k < 24; ++k) {
      AppendUTF16(clean, 0x10000 + static_cast<char32_t>(k * 0xB1F1));
    }
    for (std::size_t at = shift; at < clean.size(); ++at) {
      for (const char16_t fault : faults) {
        std::u16string text = clean;
        text[at] = fault;
        SCOPED_TRACE(std::to_string(shift) + " ASCII, unit " + std::to_string(at) + " made " +
                     Hex(std::u16string(1, fault)));
        ExpectSameEncoding(text);
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

// A high and a low surrogate at every two places of a text of one-, two-
// and three-byte units: lone halves in a block, a pair across two blocks,
// a low one first in a block after a high one last in the block before.
TEST(CodecCompare, TwoSurrogatesAnywhere) {
  std::u16string clean;
  for (std::size_t k = 0; clean.size() < 40; ++k) {
    clean.push_back(k % 3 == 0 ? u'a' : k % 3 == 1 ? u'\xE9' : u'\x4E2D');
  }
  for (std::size_t high = 0; high < clean.size(); ++high) {
    for (std::size_t low = 0; low < clean.size(); ++low) {
      std::u16string text = clean;
      text[high] = 0xDA00;
      text[low] = 0xDE00;
      SCOPED_TRACE("high at " + std::to_string(high) + ", low at " + std::to_string(low));
      ExpectSameEncoding(text);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// Long texts that begin with ASCII are written as ASCII as far as it goes,
// then the rest as a text of its own: a first other unit at every offset
// around the blocks, of each kind, and texts that are ASCII throughout.
TEST(CodecCompare, AsciiThenOtherText) {
  const char16_t others[] = {0xE9, 0x4E2D, 0xD83D, 0xDE00, 0};
  const Talvo::VEXL::Utility::Kestrove::UTF8Encoding encoding;
  for (const char16_t other : others) {
    for (std::size_t at = 250; at < 400; ++at) {
      std::u16string text(at, u'a');
      if (other != 0) {
        text += other;
        text += u"\xD83D\xDE00 b \x4E2D";
        text += std::u16string(at % 70, u'c');
      }
      SCOPED_TRACE("U+" + Hex(std::u16string(1, other)) + " after " + std::to_string(at));
      Bytes expected(utf8::EncodedLength(text.data(), text.size()));
      utf8::Encode(text.data(), text.size(), expected.data());
      const auto got = encoding.GetBytes(text);
      ASSERT_PRED_FORMAT2(HexEq, Bytes(got.data(), got.data() + got.size()), expected);
      // And with a copy of the units made on the way, whichever pass makes it.
      Guarded<char16_t> copy(text.size());
      const auto again = encoding.GetBytes(text, copy.data());
      ASSERT_PRED_FORMAT2(HexEq, Bytes(again.data(), again.data() + again.size()), expected);
      ASSERT_PRED_FORMAT2(HexEq, copy.Content(), text);
      ASSERT_TRUE(copy.GuardsIntact());
      const utf8::Codec& codec = utf8::Active();
      if (codec.encodeAscii != nullptr) {
        for (const bool copying : {false, true}) {
          if (copying && codec.encodeAsciiCopy == nullptr) {
            continue;
          }
          Guarded<std::uint8_t> out(text.size());
          Guarded<char16_t> units(text.size());
          const std::size_t ascii =
              copying ? codec.encodeAsciiCopy(text.data(), text.size(), out.data(), units.data())
                      : codec.encodeAscii(text.data(), text.size(), out.data());
          ASSERT_LE(ascii, at);
          ASSERT_EQ(ascii == text.size(), other == 0);
          const auto written = out.Content();
          ASSERT_PRED_FORMAT2(HexEq,
                              Bytes(written.begin(), written.begin() + static_cast<long>(ascii)),
                              Bytes(expected.begin(), expected.begin() + static_cast<long>(ascii)));
          ASSERT_TRUE(out.GuardsIntact());
          // The units it wrote are copied, and no others.
          std::u16string want = text.substr(0, copying ? ascii : 0);
          want.append(text.size() - want.size(), Guarded<char16_t>::Guard);
          ASSERT_PRED_FORMAT2(HexEq, units.Content(), want) << "copy";
          ASSERT_TRUE(units.GuardsIntact());
        }
      }
    }
  }
}

// Every codec this build knows, whichever is in use: the comparison above
// covers the active one; this names the ones the CPU could not run.
// A four-byte lead among ill-formed bytes, which the length pass counts
// without its checks, and far enough from the end that the end's look does
// not see it.
TEST(CodecCompare, FourByteLeadAmongIllFormedBytes) {
  for (std::size_t at = 1; at < 40; ++at) {
    Bytes bytes(200, 'a');
    bytes[0] = 0x80;
    bytes[at] = 0xF0;
    ExpectSameDecoding(bytes);
  }
}

TEST(CodecCompare, ListsScalarFirst) {
  const auto names = utf8::AvailableCodecs();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "scalar");
  EXPECT_FALSE(utf8::SelectCodec("no-such-codec"));
}

} // namespace
