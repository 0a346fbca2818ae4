// Exhaustive comparisons with ICU: every scalar value, every code unit, every
// byte string of one to three bytes, and every four-byte string that starts
// with a four-byte lead, once per codec the CPU can run.
#include <Kestrove/UTF8String.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "IcuOracle.h"
#include "TestSupport.h"

#if defined(KESTROVE_TEST_CODECS)
#include "utf8/Dispatch.h"
#endif

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using namespace kestrove_test;

namespace {

std::vector<std::string> Codecs() {
#if defined(KESTROVE_TEST_CODECS)
  std::vector<std::string> names;
  for (std::string_view name : Talvo::VEXL::Utility::Kestrove::utf8::AvailableCodecs()) {
    names.emplace_back(name);
  }
  return names;
#else
  return {"default"};
#endif
}

// Each test runs with one codec selected, and leaves the default in place.
class Exhaustive : public testing::TestWithParam<std::string> {
protected:
#if defined(KESTROVE_TEST_CODECS)
  void SetUp() override {
    namespace utf8 = Talvo::VEXL::Utility::Kestrove::utf8;
    mOriginal = utf8::ActiveCodec();
    ASSERT_TRUE(utf8::SelectCodec(GetParam()));
  }
  void TearDown() override { Talvo::VEXL::Utility::Kestrove::utf8::SelectCodec(mOriginal); }

private:
  std::string mOriginal;
#endif
};

TEST_P(Exhaustive, EveryScalarValueAlone) {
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

// All scalar values in one text, so that long runs of each length class go
// through the bulk paths of a vectorised codec, not only its tail.
TEST_P(Exhaustive, EveryScalarValueInOneText) {
  std::u16string text;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp < 0xD800 || cp > 0xDFFF) {
      AppendUTF16(text, cp);
    }
  }
  const Bytes bytes = IcuEncode(text);
  ASSERT_TRUE(EncodeWithUs(text) == bytes);
  ASSERT_TRUE(DecodeWithUs(bytes) == text);
}

TEST_P(Exhaustive, EveryCodeUnitAlone) {
  for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
    const std::u16string text(1, static_cast<char16_t>(u));
    ASSERT_EQ(EncodeWithUs(text), IcuEncode(text)) << std::hex << u;
  }
}

TEST_P(Exhaustive, EveryByteStringOfOneAndTwoBytes) {
  for (int a = 0; a < 256; ++a) {
    const Bytes one = B({a});
    ASSERT_EQ(DecodeWithUs(one), IcuDecode(one)) << Hex(one);
    for (int b = 0; b < 256; ++b) {
      const Bytes two = B({a, b});
      ASSERT_EQ(DecodeWithUs(two), IcuDecode(two)) << Hex(two);
    }
  }
}

// Many strings of one size decoded at once, each followed by a newline: an
// ASCII byte ends every maximal subpart and decodes to itself, so the batch
// decodes to the strings' decodings joined by newlines, in ICU and in a
// correct decoder alike. A mismatch is then looked for string by string.
class Batch {
public:
  explicit Batch(std::size_t size) : mSize(size) {}

  void Add(std::initializer_list<std::uint8_t> bytes) {
    mBytes.insert(mBytes.end(), bytes);
    mBytes.push_back('\n');
  }

  // Empty when the batch agrees with ICU, else the first string that differs.
  std::string Check() {
    std::string failure;
    if (DecodeWithUs(mBytes) != IcuDecode(mBytes)) {
      failure = "the batch differs, yet every string in it agrees";
      for (auto at = mBytes.begin(); at != mBytes.end();
           at += static_cast<std::ptrdiff_t>(mSize + 1)) {
        const Bytes one(at, at + static_cast<std::ptrdiff_t>(mSize));
        if (DecodeWithUs(one) != IcuDecode(one)) {
          failure = Hex(one) + ": ours " + Hex(DecodeWithUs(one)) + ", ICU " + Hex(IcuDecode(one));
          break;
        }
      }
    }
    mBytes.clear();
    return failure;
  }

private:
  std::size_t mSize;
  Bytes mBytes;
};

TEST_P(Exhaustive, EveryByteStringOfThreeBytes) {
  Batch batch(3);
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c = 0; c < 256; ++c) {
        batch.Add({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                   static_cast<std::uint8_t>(c)});
      }
    }
    ASSERT_EQ(batch.Check(), "") << "lead " << a;
  }
}

TEST_P(Exhaustive, EveryFourByteStringWithAFourByteLead) {
  Batch batch(4);
  for (int a = 0xF0; a <= 0xF4; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c = 0; c < 256; ++c) {
        for (int d = 0; d < 256; ++d) {
          batch.Add({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                     static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)});
        }
      }
      ASSERT_EQ(batch.Check(), "") << Hex(B({a, b}));
    }
  }
}

// Four-byte strings over every class of byte: each range that decides a
// decoder's path is represented by its ends.
TEST_P(Exhaustive, FourByteStringsOfEveryByteClass) {
  Batch batch(4);
  const std::uint8_t classes[] = {0x00, 0x0A, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                  0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                  0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
  for (const std::uint8_t a : classes) {
    for (const std::uint8_t b : classes) {
      for (const std::uint8_t c : classes) {
        for (const std::uint8_t d : classes) {
          batch.Add({a, b, c, d});
        }
      }
    }
    ASSERT_EQ(batch.Check(), "") << Hex(B({a}));
  }
}

struct CodecName {
  std::string operator()(const testing::TestParamInfo<std::string>& param) const {
    return param.param;
  }
};

INSTANTIATE_TEST_SUITE_P(Codec, Exhaustive, testing::ValuesIn(Codecs()), CodecName{});

} // namespace
