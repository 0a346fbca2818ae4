#include <Kestrove/UTF8String.h>
#include <Kestrove/VEXLConvert.h>

#include <gtest/gtest.h>

#include <random>

#include "IcuOracle.h"
#include "TestSupport.h"

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using namespace kestrove_test;

namespace {

Bytes EncodeWithUs(const std::u16string& text) {
  const UTF8String s(text);
  Bytes out(static_cast<std::size_t>(s.UTF8Length()) + 1);
  s.GetUTF8String(out.data(), s.UTF8Length());
  out.pop_back();
  return out;
}

std::u16string DecodeWithUs(const Bytes& bytes) {
  return UTF8String(bytes.data(), static_cast<std::int32_t>(bytes.size())).UnicodeString();
}

TEST(IcuOracle, EveryScalarValue) {
  std::u16string text;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      continue;
    }
    text.clear();
    AppendUTF16(text, cp);
    const Bytes bytes = IcuEncode(text);
    ASSERT_EQ(EncodeWithUs(text), bytes) << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(DecodeWithUs(bytes), text) << std::hex << static_cast<std::uint32_t>(cp);
  }
}

TEST(IcuOracle, EverySingleCodeUnitEncodes) {
  for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
    const std::u16string text(1, static_cast<char16_t>(u));
    ASSERT_EQ(EncodeWithUs(text), IcuEncode(text)) << std::hex << u;
  }
}

TEST(IcuOracle, EveryByteStringOfOneAndTwoBytes) {
  for (int a = 0; a < 256; ++a) {
    const Bytes one = B({a});
    ASSERT_EQ(DecodeWithUs(one), IcuDecode(one)) << Hex(one);
    for (int b = 0; b < 256; ++b) {
      const Bytes two = B({a, b});
      ASSERT_EQ(DecodeWithUs(two), IcuDecode(two)) << Hex(two);
    }
  }
}

// Random bytes drawn mostly from the bytes that matter to UTF-8 (leads,
// continuations, boundaries), so that nearly every string is ill-formed
// somewhere.
TEST(IcuOracle, RandomByteStrings) {
  const std::uint32_t seed = std::random_device{}();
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

} // namespace
