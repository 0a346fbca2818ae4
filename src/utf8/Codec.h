#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Talvo::VEXL::Utility::Kestrove::utf8 {

// Inputs this short are converted in one pass, without a length pass, into
// a stack buffer with room for the worst case and then copied: for a text
// of a few hundred bytes that costs less than the length pass.
inline constexpr std::size_t ShortUnits = 256;
inline constexpr std::size_t ShortBytes = 256;
inline constexpr std::size_t ShortEncodeRoom = ShortUnits * 3 + 64; // bytes
inline constexpr std::size_t ShortDecodeRoom = ShortBytes + 32;     // units

// Bytes up to 64 MiB are decoded in one pass into room for one unit a byte;
// past that the room, up to three times the text, would cost more memory at
// its peak than a length pass costs time. Up to StackRoomBytes that room may
// be on the stack. A decoded text keeps no more than 1/UnusedFraction of
// its size as unused capacity.
inline constexpr std::size_t RoomBytes = std::size_t{1} << 26;
inline constexpr std::size_t StackRoomBytes = 4096;
inline constexpr std::size_t UnusedFraction = 8;

// Texts whose room of three bytes a unit fits in RoomBytes are encoded in
// one pass into it, where the codec can, and copied at their size; up to
// StackRoomBytes that room is on the stack.

// What a length pass found out about its bytes. Both hold for every input,
// well-formed or not: a pass that does not know says false and true.
struct Clean {
  // True only if the bytes are well-formed, so that decodeValid may take
  // them.
  bool wellFormed = false;
  // False only if no byte is 0xF0 or above, so that no four-byte character
  // is there: a decode need then not look for one in each block. Only read
  // where wellFormed is true.
  bool fourByte = true;
};

// One implementation of the codec: the passes of UTF8Encoding. Every codec
// gives exactly the output of the scalar one, on every input.
struct Codec {
  std::string_view name;
  std::size_t (*encodedLength)(const char16_t* str, std::size_t count) noexcept;
  void (*encode)(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept;
  std::size_t (*decodedLength)(const std::uint8_t* bytes, std::size_t count) noexcept;
  void (*decode)(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept;
  // At most ShortUnits units into ShortEncodeRoom bytes; returns the length.
  std::size_t (*encodeShort)(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept;
  // At most ShortBytes bytes into ShortDecodeRoom units; returns the length.
  std::size_t (*decodeShort)(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept;
  // Optional, both or neither: decodedLength that also tells what `Clean`
  // holds, and a decode for well-formed bytes that checks nothing, told
  // whether any four-byte character may be there.
  std::size_t (*decodedLengthClean)(const std::uint8_t* bytes, std::size_t count,
                                    Clean* clean) noexcept;
  void (*decodeValid)(const std::uint8_t* bytes, std::size_t count, char16_t* out,
                      bool fourByte) noexcept;
  // Optional: decode in one pass, without a length pass, the bytes from
  // `from` (0, or where a call before stopped) into room for `room` units;
  // returns how many it wrote and sets `*next` to where it stopped: `count`,
  // or earlier where the room, holding fewer units than bytes are left,
  // might not hold more; a room of 64 units or more takes some bytes. No
  // decoding has more units than bytes. With
  // `copy`, the bytes it took are copied there too, in the same pass.
  std::size_t (*decodeInRoom)(const std::uint8_t* bytes, std::size_t count, std::size_t from,
                              char16_t* out, std::size_t room, std::uint8_t* copy,
                              std::size_t* next) noexcept;
  // Optional: writes the units of `str` to `out` (room for `count` bytes)
  // while they are ASCII, in blocks, and returns how many it wrote: `count`
  // if all are, else the start of the first block that is not, all of
  // whose units before are ASCII.
  std::size_t (*encodeAscii)(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept;
  // Optional: encode in one pass, without a length pass, into room for
  // three bytes a unit, which no encoding exceeds; returns how many it wrote.
  std::size_t (*encodeInRoom)(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept;
  // Optional, each alone: encodeAscii and encodedLength that also write
  // the units they took to `copy`, in the same pass, for a caller that keeps
  // the text by copy: encodeAsciiCopy those it wrote, encodedLengthCopy all.
  std::size_t (*encodeAsciiCopy)(const char16_t* str, std::size_t count, std::uint8_t* out,
                                 char16_t* copy) noexcept;
  std::size_t (*encodedLengthCopy)(const char16_t* str, std::size_t count, char16_t* copy) noexcept;
};

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
