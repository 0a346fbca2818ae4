// Copies, moves and assignments of UTF8String keep both forms, on either
// side of the size up to which the byte form lives inside the object.
#include <Kestrove/UTF8String.h>
#include <Kestrove/VEXLConvert.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "HexEq.h"
#include "Oracle.h"
#include "TestSupport.h"

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using Talvo::VEXL::Utility::Kestrove::VEXLConvert;
using namespace kestrove_test;

namespace {

// Byte forms of 0 to 130 bytes: across the inline limit and well past it.
std::vector<UTF8String> Samples() {
  std::vector<UTF8String> samples;
  for (std::size_t bytes : {0u, 1u, 63u, 64u, 65u, 66u, 130u}) {
    std::u16string text;
    for (std::size_t k = 0; k < bytes / 2; ++k) {
      text.push_back(u'\u00E9'); // two bytes each
    }
    if (bytes % 2 != 0) {
      text.push_back(u'x');
    }
    samples.emplace_back(text);
  }
  return samples;
}

Bytes BytesOf(const UTF8String& s) {
  Bytes out(static_cast<std::size_t>(s.UTF8Length()) + 1);
  s.GetUTF8String(out.data(), s.UTF8Length());
  out.pop_back();
  return out;
}

void ExpectSame(const UTF8String& a, const UTF8String& b) {
  EXPECT_EQ(a.UnicodeString(), b.UnicodeString());
  EXPECT_PRED_FORMAT2(HexEq, BytesOf(a), BytesOf(b));
}

TEST(UTF8StringStorage, CopyAndMoveKeepBothForms) {
  const std::vector<UTF8String> samples = Samples();
  for (const UTF8String& s : samples) {
    SCOPED_TRACE(s.UTF8Length());
    UTF8String copy = s;
    ExpectSame(copy, s);
    UTF8String moved = std::move(copy);
    ExpectSame(moved, s);
    // A moved-from object may still be assigned to and destroyed.
    copy = moved;
    ExpectSame(copy, s);
  }
}

TEST(UTF8StringStorage, AssignmentBetweenEverySize) {
  const std::vector<UTF8String> samples = Samples();
  for (const UTF8String& from : samples) {
    for (const UTF8String& to : samples) {
      UTF8String target = to;
      target = from;
      ExpectSame(target, from);
      UTF8String other = to;
      UTF8String source = from;
      other = std::move(source);
      ExpectSame(other, from);
    }
    UTF8String self = from;
    const UTF8String& alias = self;
    self = alias;
    ExpectSame(self, from);
  }
}

TEST(UTF8StringStorage, ByteConstructorKeepsBytesAtEverySize) {
  for (std::size_t size : {0u, 1u, 63u, 64u, 65u, 4000u}) {
    Bytes bytes(size);
    for (std::size_t k = 0; k < size; ++k) {
      bytes[k] = static_cast<std::uint8_t>(k * 37); // malformed bytes too
    }
    const UTF8String s(bytes.data(), static_cast<std::int32_t>(size));
    EXPECT_PRED_FORMAT2(HexEq, BytesOf(s), bytes);
    const UTF8String copy = s;
    EXPECT_PRED_FORMAT2(HexEq, BytesOf(copy), bytes);
  }
}

// A decoded text keeps at most an eighth of its size as spare capacity,
// whatever room its decoding took: a host keeping many pays for little more
// than the text. Characters of 1 to 4 bytes, each alone, after 64 bytes of
// ASCII and as ill-formed bytes, from 1 to 5000 bytes: every size up to
// past the end of the short road and near that of the stack road, a stride
// of 7 between. A text of a few units may take the string's inline room.
TEST(UTF8StringStorage, DecodedTextHoldsLittleUnusedCapacity) {
  const std::u16string characters[] = {u"a", u"\u00E9", u"\u4E2D", u"\U0001F600"};
  for (int kind = 0; kind < 10; ++kind) {
    Bytes pattern;
    if (kind < 8) {
      for (int k = 0; k < 64 && kind >= 4; ++k) {
        pattern.push_back('x');
      }
      const std::u16string& c = characters[kind % 4];
      const UTF8String encoded(c);
      for (int k = 0; k < 64; ++k) {
        Bytes one(static_cast<std::size_t>(encoded.UTF8Length()) + 1);
        encoded.GetUTF8String(one.data(), encoded.UTF8Length());
        pattern.insert(pattern.end(), one.begin(), one.end() - 1);
      }
    } else {
      // Lone continuations, one unit each; truncated three-byte leads.
      pattern = kind == 8 ? B({0x80, 0xBF}) : B({0xE4, 0xB8, 0x61});
    }
    for (std::size_t size = 1; size <= 5000;
         size += size < 320 || (size >= 4032 && size < 4160) ? 1 : 7) {
      Bytes bytes(size + 1, 0);
      for (std::size_t k = 0; k < size; ++k) {
        bytes[k] = pattern[k % pattern.size()];
      }
      const UTF8String s(bytes.data(), static_cast<std::int32_t>(size));
      const std::u16string& text = s.UnicodeString();
      const std::u16string handed =
          VEXLConvert::FromVEXLChar(reinterpret_cast<const char*>(bytes.data()));
      ASSERT_EQ(handed, text);
      for (const std::u16string* t : {&text, &handed}) {
        ASSERT_LE(t->capacity(), std::max(t->size() + t->size() / 8, std::u16string().capacity()))
            << "kind " << kind << ", " << size << " bytes, " << t->size() << " units";
      }
    }
  }
}

// Stripes of ASCII, of three-byte characters and of lone continuations,
// some of them long, from 5 to 200 KB: the room that a decode takes from a
// sample of the bytes is then often too small or too large, and the text
// must come out right, with little spare capacity, either way.
TEST(UTF8StringStorage, StripedBytesDecodeWhateverRoomTheyFirstTake) {
  std::mt19937 rng(27);
  for (int round = 0; round < 24; ++round) {
    const std::size_t size = 5000 + rng() % 200000;
    Bytes bytes;
    for (int stripe = 0; bytes.size() < size; ++stripe) {
      const std::size_t run = 1 + rng() % 3000;
      const unsigned kind = stripe == 0 ? 1 : static_cast<unsigned>(rng() % 5);
      for (std::size_t k = 0; k < run; ++k) {
        if (kind == 1 || kind == 2) {
          bytes.insert(bytes.end(), {0xE4, 0xB8, 0xAD});
        } else if (kind == 3 && round % 2 == 1) {
          bytes.push_back(0x80);
        } else {
          bytes.push_back(static_cast<std::uint8_t>('a' + k % 26));
        }
      }
    }
    bytes.resize(size);
    const UTF8String s(bytes.data(), static_cast<std::int32_t>(size));
    const std::u16string& text = s.UnicodeString();
    ASSERT_PRED_FORMAT2(HexEq, text, OracleDecode(bytes)) << "round " << round;
    ASSERT_LE(text.capacity(), text.size() + text.size() / 8) << "round " << round;
    Bytes kept(size + 1);
    s.GetUTF8String(kept.data(), s.UTF8Length());
    kept.pop_back();
    ASSERT_TRUE(kept == bytes) << "round " << round;
  }
}

} // namespace
