#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Talvo::VEXL::Utility::Kestrove::utf8 {

// Inputs this short are converted in one pass, without a length pass, into
// a stack buffer with room for the worst case and then copied: for a text
// of a few hundred bytes that costs less than the length pass.
inline constexpr std::size_t ShortUnits = 256;
inline constexpr std::size_t ShortBytes = 256;
inline constexpr std::size_t ShortEncodeRoom = ShortUnits * 3 + 64; // bytes
inline constexpr std::size_t ShortDecodeRoom = ShortBytes + 32;     // units

// What a length pass found out about its bytes.
struct Clean {
  bool wellFormed = false;
  // False only if no byte is 0xF0 or above, so that no four-byte character
  // is there: a decode need then not look for one in each block.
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
};

// The codec in use, null until the first call of Active(). Relaxed loads
// are enough: every codec gives the same results, so a thread that sees an
// older choice still computes the right answer.
extern constinit std::atomic<const Codec*> ActiveCodecPointer;

// Picks the fastest codec this CPU supports and makes it the one in use.
const Codec& ChooseCodec() noexcept;

// The codec in use: the fastest this CPU supports, unless SelectCodec chose
// another. Chosen once, on first use. Inline, since every short conversion
// asks for it.
inline const Codec& Active() noexcept {
  const Codec* codec = ActiveCodecPointer.load(std::memory_order_relaxed);
  return codec != nullptr ? *codec : ChooseCodec();
}

// Names of the codecs this build and CPU can run, "scalar" first.
std::vector<std::string_view> AvailableCodecs();

// For tests and benchmarks only: makes `name` the codec in use for the whole
// process. Returns false, changing nothing, if it is unknown or unsupported.
// Not to be called while other threads convert.
bool SelectCodec(std::string_view name);

// The name of the codec in use.
std::string_view ActiveCodec();

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
