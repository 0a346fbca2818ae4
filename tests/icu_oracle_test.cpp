#include <Kestrove/UTF8String.h>
#include <Kestrove/VEXLConvert.h>

#include <gtest/gtest.h>

#include <random>

#include "IcuOracle.h"
#include "TestSupport.h"

using namespace kestrove_test;

namespace {

// Random bytes drawn mostly from the bytes that matter to UTF-8 (leads,
// continuations, boundaries), so that nearly every string is ill-formed
// somewhere.
TEST(IcuOracle, RandomByteStrings) {
  const std::uint32_t seed = std::random_device{}();
  // The seed differs from run to run, so a failure can be replayed only from the number this trace
  // adds to its message.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const std::uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                      0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                      0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
  for (int iteration = 0; iteration < 20000; ++iteration) {
    Bytes bytes(rng() % 40);
    for (auto& byte : bytes) {
      byte = rng() % 2 ? interesting[rng() % sizeof interesting] : static_cast<std::uint8_t>(rng());
    }
    ASSERT_EQ(DecodeWithUs(bytes), IcuDecode(bytes)) << Hex(bytes);
  }
}

TEST(IcuOracle, RandomTextWithSurrogates) {
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Four of these 14 units are surrogates, so the texts hold lone halves as well as pairs formed
  // by chance.
  const char16_t interesting[] = {0x0000, 0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF,
                                  0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
  for (int iteration = 0; iteration < 20000; ++iteration) {
    std::u16string text(rng() % 40, u'\0');
    for (auto& unit : text) {
      unit = rng() % 2 ? interesting[rng() % std::size(interesting)] : static_cast<char16_t>(rng());
    }
    ASSERT_EQ(EncodeWithUs(text), IcuEncode(text)) << Hex(text);
  }
}

// Texts past the one-pass length, in the mix of a script: letters of one
// block with ASCII spaces and signs between, now and then a lone surrogate,
// and their bytes whole and with one byte changed. These reach the length
// passes, the decode of well-formed bytes and every word-wide step.
TEST(IcuOracle, LongTextsOfOneScript) {
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const char32_t blocks[] = {0x0041, 0x00C0, 0x0410, 0x0905, 0x4E00, 0xAC00, 0x1F600};
  for (int iteration = 0; iteration < 300; ++iteration) {
    const char32_t block = blocks[rng() % std::size(blocks)];
    std::u16string text;
    const std::size_t units = 257 + rng() % 2000;
    while (text.size() < units) {
      const std::uint32_t pick = rng() % 16;
      const char32_t cp = pick < 3 ? U' ' : pick == 3 ? U'.' : block + rng() % 64;
      AppendUTF16(text, cp);
    }
    if (rng() % 4 == 0) {
      text[rng() % text.size()] = static_cast<char16_t>(0xD800 + rng() % 0x800);
    }
    const Bytes bytes = IcuEncode(text);
    ASSERT_EQ(EncodeWithUs(text), bytes) << Hex(text);
    ASSERT_EQ(DecodeWithUs(bytes), IcuDecode(bytes)) << Hex(bytes);
    Bytes changed = bytes;
    changed[rng() % changed.size()] = static_cast<std::uint8_t>(rng());
    ASSERT_EQ(DecodeWithUs(changed), IcuDecode(changed)) << Hex(changed);
  }
}

// Runs of three-byte characters broken, at every offset in a few words, by
// each kind of sequence a run must end at: an overlong, an encoded
// surrogate, a cut sequence, a bad continuation, and characters of the other
// lengths. Long enough for the one-pass decode; the break also comes at the
// very end.
TEST(IcuOracle, BreaksInRunsOfThreeByteCharacters) {
  const Bytes breaks[] = {{0xE0, 0x80, 0x80},
                          {0xE0, 0x9F, 0xBF},
                          {0xED, 0xA0, 0x80},
                          {0xED, 0xBF, 0xBF},
                          {0xE1, 0x80},
                          {0xE1, 0xC0, 0x80},
                          {0xEF, 0xBF, 0x41},
                          {0x41},
                          {0xC3, 0xA9},
                          {0xF0, 0x9F, 0x98, 0x80},
                          {0x80}};
  const Bytes han = {0xE4, 0xB8, 0x80};
  for (const Bytes& cut : breaks) {
    for (std::size_t at = 90; at < 110; ++at) {
      Bytes bytes;
      for (std::size_t k = 0; k < at; ++k) {
        bytes.insert(bytes.end(), han.begin(), han.end());
      }
      bytes.insert(bytes.end(), cut.begin(), cut.end());
      ASSERT_EQ(DecodeWithUs(bytes), IcuDecode(bytes)) << Hex(bytes);
      for (std::size_t k = 0; k < 20; ++k) {
        bytes.insert(bytes.end(), han.begin(), han.end());
      }
      ASSERT_EQ(DecodeWithUs(bytes), IcuDecode(bytes)) << Hex(bytes);
    }
  }
}

// Long texts of short runs of every kind of unit: ASCII, two- and
// three-byte ones, pairs, lone highs and lows. These reach the length pass's
// blocks with and without surrogates, pairs cut by its words and blocks, and
// the encoder's runs of each kind and their ends.
TEST(IcuOracle, LongTextsOfMixedRuns) {
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const char16_t starts[] = {0x0020, 0x00C0, 0x0900, 0xAC00, 0xFFC0, 0xD800, 0xDC00};
  for (int iteration = 0; iteration < 300; ++iteration) {
    std::u16string text;
    const std::size_t units = 257 + rng() % 3000;
    while (text.size() < units) {
      const std::size_t kind = rng() % (std::size(starts) + 1);
      const std::size_t run = 1 + rng() % 12;
      for (std::size_t k = 0; k < run; ++k) {
        if (kind == std::size(starts)) {
          text += static_cast<char16_t>(0xD800 + rng() % 0x400);
          text += static_cast<char16_t>(0xDC00 + rng() % 0x400);
        } else {
          text += static_cast<char16_t>(starts[kind] + rng() % 0x40);
        }
      }
    }
    ASSERT_EQ(EncodeWithUs(text), IcuEncode(text)) << Hex(text);
  }
}

} // namespace
