// Exhaustive comparisons: every scalar value, every code unit, every byte
// string of one to three bytes, and every four-byte string that starts with a
// four-byte lead, once per codec the CPU can run, against the oracle codec.
#include <Kestrove/UTF8String.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Oracle.h"
#include "TestSupport.h"

#if defined(KESTROVE_TEST_CODECS)
#include "utf8/Dispatch.h"
#endif

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using namespace kestrove_test;

namespace {

std::u16string Reference(const Bytes& bytes) { return OracleDecode(bytes); }
Bytes Reference(const std::u16string& text) { return OracleEncode(text); }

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
    const Bytes bytes = Reference(text);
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
  const Bytes bytes = Reference(text);
  ASSERT_TRUE(EncodeWithUs(text) == bytes);
  ASSERT_TRUE(DecodeWithUs(bytes) == text);
}

TEST_P(Exhaustive, EveryCodeUnitAlone) {
  for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
    const std::u16string text(1, static_cast<char16_t>(u));
    ASSERT_EQ(EncodeWithUs(text), Reference(text)) << std::hex << u;
  }
}

TEST_P(Exhaustive, EveryByteStringOfOneAndTwoBytes) {
  for (int a = 0; a < 256; ++a) {
    const Bytes one = B({a});
    ASSERT_EQ(DecodeWithUs(one), Reference(one)) << Hex(one);
    for (int b = 0; b < 256; ++b) {
      const Bytes two = B({a, b});
      ASSERT_EQ(DecodeWithUs(two), Reference(two)) << Hex(two);
    }
  }
}

// Many strings of one size decoded at once, each followed by a newline: an
// ASCII byte ends every maximal subpart and decodes to itself, so the batch
// decodes to the strings' decodings joined by newlines, in the reference and
// in a correct decoder alike. Returns "" when they agree, else the first
// string that differs, looked for one by one.
std::string CheckBatch(const Bytes& batch, std::size_t size) {
  if (DecodeWithUs(batch) == Reference(batch)) {
    return "";
  }
  for (auto at = batch.begin(); at != batch.end(); at += static_cast<std::ptrdiff_t>(size + 1)) {
    const Bytes one(at, at + static_cast<std::ptrdiff_t>(size));
    if (DecodeWithUs(one) != Reference(one)) {
      return Hex(one) + ": ours " + Hex(DecodeWithUs(one)) + ", reference " + Hex(Reference(one));
    }
  }
  return "the batch differs, yet every string in it agrees";
}

// All 65,536 strings made of a given prefix and two more bytes, as one batch.
// The two last bytes are laid out once; each prefix is then written in place.
class TailBatch {
public:
  explicit TailBatch(std::size_t prefix) : mPrefix(prefix), mBytes(65536 * (prefix + 3), '\n') {
    for (std::size_t i = 0; i < 65536; ++i) {
      mBytes[i * (mPrefix + 3) + mPrefix] = static_cast<std::uint8_t>(i >> 8);
      mBytes[i * (mPrefix + 3) + mPrefix + 1] = static_cast<std::uint8_t>(i);
    }
  }

  std::string Check(const Bytes& prefix) {
    for (std::size_t at = 0; at < mBytes.size(); at += mPrefix + 3) {
      std::copy(prefix.begin(), prefix.end(), mBytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return CheckBatch(mBytes, mPrefix + 2);
  }

private:
  std::size_t mPrefix;
  Bytes mBytes;
};

TEST_P(Exhaustive, EveryByteStringOfThreeBytes) {
  TailBatch batch(1);
  for (int a = 0; a < 256; ++a) {
    ASSERT_EQ(batch.Check(B({a})), "");
  }
}

TEST_P(Exhaustive, EveryFourByteStringWithAFourByteLead) {
  TailBatch batch(2);
  for (int a = 0xF0; a <= 0xF4; ++a) {
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(batch.Check(B({a, b})), "");
    }
  }
}

// Four-byte strings over every class of byte: each range that decides a
// decoder's path is represented by its ends.
TEST_P(Exhaustive, FourByteStringsOfEveryByteClass) {
  Bytes batch;
  const std::uint8_t classes[] = {0x00, 0x0A, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                  0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                  0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
  for (const std::uint8_t a : classes) {
    for (const std::uint8_t b : classes) {
      for (const std::uint8_t c : classes) {
        for (const std::uint8_t d : classes) {
          batch.insert(batch.end(), {a, b, c, d, '\n'});
        }
      }
    }
    ASSERT_EQ(CheckBatch(batch, 4), "");
    batch.clear();
  }
}

struct CodecName {
  std::string operator()(const testing::TestParamInfo<std::string>& param) const {
    return param.param;
  }
};

INSTANTIATE_TEST_SUITE_P(Codec, Exhaustive, testing::ValuesIn(Codecs()), CodecName{});

} // namespace
