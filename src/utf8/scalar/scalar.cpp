// The portable scalar codec: the reference for every other codec, and the
// codec of every CPU without one. Plain C++: runs of ASCII go a machine word
// at a time (read and written through std::memcpy, with shifts that keep the
// lanes in order of significance, so that either byte order gives the same
// result), every other character takes the path of its length, and whatever
// is ill-formed or near the end of the input takes the careful step below,
// which alone decides replacements.
#include "utf8/scalar/Scalar.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

#include "utf8/scalar/Words.inc"

#include "utf8/scalar/Decode.inc"

#include "utf8/scalar/Encode.inc"

void Encode(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept {
  EncodeSome(str, count, 0, count, out);
}

Resume<std::size_t> DecodedLengthSome(const std::uint8_t* bytes, std::size_t count, std::size_t i,
                                      std::size_t until, std::size_t length) noexcept {
  CountUnits sink{length};
  i = Walk(bytes, count, i, until, sink);
  return {i, sink.length};
}

Resume<char16_t*> DecodeSome(const std::uint8_t* bytes, std::size_t count, std::size_t i,
                             std::size_t until, char16_t* out) noexcept {
  WriteUnits sink(out);
  i = Walk(bytes, count, i, until, sink);
  return {i, sink.out};
}

std::size_t DecodedLengthClean(const std::uint8_t* bytes, std::size_t count,
                               Clean* clean) noexcept {
  CountUnits sink{0};
  Walk(bytes, count, 0, count, sink);
  clean->wellFormed = sink.wellFormed;
  clean->fourByte = true;
  return sink.length;
}

void DecodeValid(const std::uint8_t* bytes, std::size_t count, char16_t* out, bool) noexcept {
  // The length pass found every sequence whole and in range: each lead
  // alone says how long its sequence is, and nothing is checked.
  WriteUnits sink(out);
  std::size_t i = 0;
  while (i < count) {
    const std::uint32_t lead = bytes[i];
    if (lead < 0x80) {
      if (count - i >= 3 * sizeof(Word) && bytes[i + 1] < 0x80) {
        std::size_t n;
        do {
          const Word high = Load(bytes + i) & Lanes8(0x80);
          n = high == 0 ? sizeof(Word) : LanesBefore<8>(high);
          sink.Ascii(bytes + i, n);
          i += n;
        } while (n == sizeof(Word) && count - i >= 3 * sizeof(Word));
        continue;
      }
      sink.Unit(lead);
      ++i;
    } else if (lead < 0xE0) {
      Word units;
      if (count - i >= sizeof(Word) && TwoByteWord(bytes + i, units)) {
        sink.Units(units);
        i += sizeof(Word);
        continue;
      }
      sink.Unit(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3Fu));
      i += 2;
    } else if (lead < 0xF0) {
      sink.Unit(((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu));
      i += 3;
    } else {
      sink.Pair(((lead & 0x07) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) |
                ((bytes[i + 2] & 0x3Fu) << 6) | (bytes[i + 3] & 0x3Fu));
      i += 4;
    }
  }
}

std::size_t DecodeInRoom(const std::uint8_t* bytes, std::size_t count, std::size_t from,
                         char16_t* out, std::size_t room, std::uint8_t* copy,
                         std::size_t* next) noexcept {
  // Room short of the bytes left is filled in pieces that it holds, with a
  // margin for the steps a word wide.
  constexpr std::size_t Margin = 32;
  char16_t* const end = out + room;
  Resume<char16_t*> at{from, out};
  while (at.next < count) {
    const auto left = static_cast<std::size_t>(end - at.out);
    if (left >= count - at.next) {
      at = DecodeSome(bytes, count, at.next, count, at.out);
      break;
    }
    if (left < 2 * Margin) {
      break;
    }
    at = DecodeSome(bytes, count, at.next, at.next + left - Margin, at.out);
  }
  const std::size_t stop = at.next < count ? at.next : count;
  if (copy != nullptr && stop > from) {
    std::memcpy(copy + from, bytes + from, stop - from);
  }
  *next = stop;
  return static_cast<std::size_t>(at.out - out);
}

std::size_t EncodeAscii(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept {
  std::size_t i = 0;
  for (; count - i >= UnitsPerWord; i += UnitsPerWord) {
    const Word w = Load(str + i);
    if ((w & Lanes16(0xFF80)) != 0) {
      return i;
    }
    StoreAsBytes(w, out + i);
  }
  const std::size_t tail = i;
  for (; i < count; ++i) {
    if (str[i] >= 0x80) {
      return tail;
    }
    out[i] = static_cast<std::uint8_t>(str[i]);
  }
  return count;
}

std::size_t DecodedLength(const std::uint8_t* bytes, std::size_t count) noexcept {
  return DecodedLengthSome(bytes, count, 0, count, 0).out;
}

void Decode(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept {
  DecodeSome(bytes, count, 0, count, out);
}

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
