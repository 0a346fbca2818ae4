#pragma once

#include <cstddef>
#include <cstdint>

#include "utf8/Codec.h"

namespace Talvo::VEXL::Utility::Kestrove::utf8 {

// The portable scalar codec is the reference: every faster codec gives the
// same output for every input.
extern const Codec ScalarCodec;

// Exact UTF-8 length of `str`, unbounded.
std::size_t EncodedLength(const char16_t* str, std::size_t count) noexcept;

// Writes the encoding of `str` to `out`, which has EncodedLength() bytes.
void Encode(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept;

// Exact number of UTF-16 code units that Decode() writes for `bytes`.
std::size_t DecodedLength(const std::uint8_t* bytes, std::size_t count) noexcept;

// Writes the decoding of `bytes` to `out`, which has DecodedLength() units.
void Decode(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept;

// DecodedLength that also tells whether the bytes are well-formed, and a
// Decode for well-formed bytes alone, which checks nothing.
std::size_t DecodedLengthClean(const std::uint8_t* bytes, std::size_t count, Clean* clean) noexcept;
void DecodeValid(const std::uint8_t* bytes, std::size_t count, char16_t* out,
                 bool fourByte) noexcept;

// The one-pass decode into room for `count` units, and the ASCII start of an
// encoding, as Codec describes them.
std::size_t DecodeInRoom(const std::uint8_t* bytes, std::size_t count, std::size_t from,
                         char16_t* out, std::size_t room, std::uint8_t* copy,
                         std::size_t* next) noexcept;
std::size_t EncodeAscii(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept;

// The short conversions, which need no more room than the output.
std::size_t EncodeShortScalar(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept;
std::size_t DecodeShortScalar(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept;

// Pieces of the scalar codec for the fast kernels, which hand it whatever
// their quick checks refuse. Each starts at index `from`, which must be where
// a character (or a maximal subpart) begins, handles what begins before
// `until` and may read on up to `count`. It returns where the next character
// begins (at most 1 past `until` for text, 3 for bytes) with the advanced
// output pointer or running count, so that the callers' own stay in registers.
// `out` has room for the conversion of everything up to `count`: the steps a
// word wide may write a few units past what they keep, which what follows
// then writes again.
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

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
