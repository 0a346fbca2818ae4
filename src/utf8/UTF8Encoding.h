#pragma once

#include <Kestrove/UTF8String.h>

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
  [[nodiscard]] UTF8String::ByteArray GetBytes(std::u16string_view str) const;

  // Decoding of all `bytes` as UTF-8. Each maximal subpart of an ill-formed
  // sequence becomes one U+FFFD; 0x00 and a byte-order mark are kept.
  [[nodiscard]] std::u16string GetString(const std::uint8_t* bytes, std::size_t count) const;
};

namespace utf8 {

// The most bytes a byte array may hold: its count is a 32-bit signed integer.
inline constexpr std::size_t MaxBytes = 0x7FFFFFFF;

// The portable scalar codec below is the reference: every faster codec
// (Dispatch.h) gives the same output for every input.

// Exact UTF-8 length of `str`, unbounded.
std::size_t EncodedLength(const char16_t* str, std::size_t count) noexcept;

// Writes the encoding of `str` to `out`, which has EncodedLength() bytes.
void Encode(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept;

// Exact number of UTF-16 code units that Decode() writes for `bytes`.
std::size_t DecodedLength(const std::uint8_t* bytes, std::size_t count) noexcept;

// Writes the decoding of `bytes` to `out`, which has DecodedLength() units.
void Decode(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept;

// Pieces of the scalar codec for the fast kernels, which hand it whatever
// their quick checks refuse. Each starts at index `from`, which must be where
// a character (or a maximal subpart) begins, handles what begins before
// `until` and may read on up to `count`. It returns where the next character
// begins (at most 1 past `until` for text, 3 for bytes) with the advanced
// output pointer or running count, so that the callers' own stay in registers.
template <typename T> struct Resume {
  std::size_t next;
  T out;
};
Resume<std::uint8_t*> EncodeSome(const char16_t* str, std::size_t count, std::size_t from,
                                 std::size_t until, std::uint8_t* out) noexcept;
Resume<std::size_t> DecodedLengthSome(const std::uint8_t* bytes, std::size_t count,
                                      std::size_t from, std::size_t until,
                                      std::size_t length) noexcept;
Resume<char16_t*> DecodeSome(const std::uint8_t* bytes, std::size_t count, std::size_t from,
                             std::size_t until, char16_t* out) noexcept;

} // namespace utf8

} // namespace Talvo::VEXL::Utility::Kestrove
