#include "utf8/scalar/Scalar.h"

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

constexpr char32_t Replacement = 0xFFFD;

constexpr bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Walks `bytes` and hands each decoded code point to `emit`. A lead byte
// fixes the sequence length and the range of its first continuation byte
// (this is what rules out overlongs, surrogates and values past U+10FFFF);
// the first byte that breaks the pattern ends the maximal subpart, which
// yields one U+FFFD, and is then looked at again as a possible lead.
// Starts sequences only before `until` but may read on to `count`, and
// returns where the next sequence starts, so a caller can resume there.
template <typename Emit>
std::size_t Walk(const std::uint8_t* bytes, std::size_t count, std::size_t i, std::size_t until,
                 Emit emit) {
  while (i < until) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      emit(static_cast<char32_t>(lead));
      ++i;
      continue;
    }
    std::size_t need = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) {
        lo = 0xA0;
      } else if (lead == 0xED) {
        hi = 0x9F;
      }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) {
        lo = 0x90;
      } else if (lead == 0xF4) {
        hi = 0x8F;
      }
    } else {
      emit(Replacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      if (j >= count || bytes[j] < lo || bytes[j] > hi) {
        complete = false;
        break;
      }
      cp = (cp << 6) | (bytes[j] & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    emit(complete ? cp : Replacement);
    i = j;
  }
  return i;
}

} // namespace

std::size_t EncodedLength(const char16_t* str, std::size_t count) noexcept {
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t u = str[i];
    if (u < 0x80) {
      length += 1;
    } else if (u < 0x800) {
      length += 2;
    } else if (IsHigh(u) && i + 1 < count && IsLow(str[i + 1])) {
      length += 4;
      ++i;
    } else {
      length += 3; // includes an unpaired surrogate, written as U+FFFD
    }
  }
  return length;
}

Resume<std::uint8_t*> EncodeSome(const char16_t* str, std::size_t count, std::size_t i,
                                 std::size_t until, std::uint8_t* out) noexcept {
  for (; i < until; ++i) {
    char32_t cp = str[i];
    if (cp < 0x80) {
      *out++ = static_cast<std::uint8_t>(cp);
      continue;
    }
    if (cp < 0x800) {
      *out++ = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
      *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
      continue;
    }
    if (IsHigh(str[i]) && i + 1 < count && IsLow(str[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (str[i + 1] - 0xDC00);
      ++i;
      *out++ = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
      *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
      continue;
    }
    if (IsHigh(str[i]) || IsLow(str[i])) {
      cp = Replacement;
    }
    *out++ = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
    *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
  }
  return {i, out};
}

void Encode(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept {
  EncodeSome(str, count, 0, count, out);
}

Resume<std::size_t> DecodedLengthSome(const std::uint8_t* bytes, std::size_t count, std::size_t i,
                                      std::size_t until, std::size_t length) noexcept {
  i = Walk(bytes, count, i, until, [&length](char32_t cp) { length += cp > 0xFFFF ? 2 : 1; });
  return {i, length};
}

Resume<char16_t*> DecodeSome(const std::uint8_t* bytes, std::size_t count, std::size_t i,
                             std::size_t until, char16_t* out) noexcept {
  i = Walk(bytes, count, i, until, [&out](char32_t cp) {
    if (cp > 0xFFFF) {
      *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(cp);
    }
  });
  return {i, out};
}

std::size_t DecodedLength(const std::uint8_t* bytes, std::size_t count) noexcept {
  return DecodedLengthSome(bytes, count, 0, count, 0).out;
}

void Decode(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept {
  DecodeSome(bytes, count, 0, count, out);
}

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
