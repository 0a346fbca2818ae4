#pragma once

#include <Kestrove/detail/ByteArray.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Talvo::VEXL::Utility::Kestrove {

// The library's UTF-8 codec. Stateless: every member is const and keeps
// nothing between calls, so one instance serves all threads without a lock.
class UTF8Encoding {
public:
  constexpr UTF8Encoding() noexcept = default;

  // UTF-8 encoding of the whole text, without byte-order mark. Each unpaired
  // surrogate becomes U+FFFD (EF BF BD).
  // Raises std::overflow_error past 2,147,483,647 bytes.
  // With `copy`, which has room for the text's units, they are copied
  // there too, in the encoding's own pass where the codec can.
  [[nodiscard]] detail::ByteArray GetBytes(std::u16string_view str, char16_t* copy = nullptr) const;
  // The same into `bytes`, which is empty: an object's own array is then
  // built in place, not moved into.
  void GetBytes(std::u16string_view str, char16_t* copy, detail::ByteArray& bytes) const;

  // The number of bytes GetBytes() makes of `str`, found without allocating.
  // Raises std::overflow_error past 2,147,483,647 bytes.
  [[nodiscard]] std::size_t GetByteCount(std::u16string_view str) const;

  // Writes the encoding of a text of at most utf8::ShortUnits units to
  // `out`, which has room for it, and nothing past it; returns its length.
  std::size_t GetBytesShort(std::u16string_view str, std::uint8_t* out) const;

  // Writes the encoding of a text whose GetByteCount() is `length` to `out`,
  // which has room for it, and nothing past it.
  void GetBytes(std::u16string_view str, std::size_t length, std::uint8_t* out) const;

  // GetBytes() of a text whose GetByteCount() is `length`.
  [[nodiscard]] detail::ByteArray GetBytes(std::u16string_view str, std::size_t length) const;

  // Decoding of all `bytes` as UTF-8. Each maximal subpart of an ill-formed
  // sequence becomes one U+FFFD; 0x00 and a byte-order mark are kept.
  // With `copy`, which has room for `count` bytes, the bytes are copied
  // there too, in the decoding's own pass where the codec can.
  [[nodiscard]] std::u16string GetString(const std::uint8_t* bytes, std::size_t count,
                                         std::uint8_t* copy = nullptr) const;
};

namespace utf8 {

// The most bytes a byte array may hold: its count is a 32-bit signed integer.
inline constexpr std::size_t MaxBytes = 0x7FFFFFFF;

} // namespace utf8

} // namespace Talvo::VEXL::Utility::Kestrove
