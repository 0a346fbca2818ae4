#include "utf8/UTF8Encoding.h"

#include "utf8/CopyBytes.h"
#include "utf8/Dispatch.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace Talvo::VEXL::Utility::Kestrove {
namespace {

void CheckLength(std::size_t length) {
  if (length > utf8::MaxBytes) {
    throw std::overflow_error("UTF-8 encoding of the text needs " + std::to_string(length) +
                              " bytes, more than the 2147483647 a byte array can count");
  }
}

// True if the first 64 units, of a text longer than that, are ASCII.
bool StartsWithAscii(std::u16string_view str) {
  char16_t any = 0;
  for (std::size_t i = 0; i < 64; ++i) {
    any |= str[i];
  }
  return any < 0x80;
}

#if defined(__cpp_lib_string_resize_and_overwrite)
// True if at most an eighth of the first 64 bytes continue a character, so
// that the text is likely to fill most of a room of one unit a byte. Only
// the one-pass decode asks, which C++20's library cannot size the text for.
bool MostlyAscii(const std::uint8_t* bytes) {
  unsigned continuations = 0;
  for (std::size_t i = 0; i < 64; ++i) {
    continuations += (bytes[i] & 0xC0) == 0x80 ? 1 : 0;
  }
  return continuations <= 8;
}

// The bytes of a 64-bit word that continue a character, and those from F0,
// each of which begins a pair of units.
unsigned ContinuationsIn(std::uint64_t w) {
  constexpr std::uint64_t High = 0x8080808080808080;
  constexpr std::uint64_t Ones = 0x0101010101010101;
  const std::uint64_t cont = w & ~(w << 1) & High;
  return static_cast<unsigned>((((cont >> 7) * Ones) >> 56) & 0xFF);
}
unsigned FourByteLeadsIn(std::uint64_t w) {
  constexpr std::uint64_t High = 0x8080808080808080;
  constexpr std::uint64_t Ones = 0x0101010101010101;
  const std::uint64_t lead = w & (w << 1) & (w << 2) & (w << 3) & High;
  return static_cast<unsigned>((((lead >> 7) * Ones) >> 56) & 0xFF);
}

// Room for the text of more than StackRoomBytes bytes, from 64 blocks of
// 64 spread over them: most texts keep their mix of scripts throughout, so
// that the room is close to the text and seldom copied. A decode that
// finds it short goes on in a larger string.
std::size_t RoomFor(const std::uint8_t* bytes, std::size_t count) {
  constexpr std::size_t Blocks = 64;
  const std::size_t stride = count / Blocks;
  std::size_t units = 0;
  for (std::size_t b = 0; b < Blocks; ++b) {
    const std::uint8_t* block = bytes + b * stride;
    for (std::size_t k = 0; k < 64; k += 8) {
      std::uint64_t w;
      std::memcpy(&w, block + k, sizeof w);
      units += 8 - ContinuationsIn(w) + FourByteLeadsIn(w);
    }
  }
  const std::size_t estimate = static_cast<std::size_t>(
      static_cast<double>(count) * static_cast<double>(units) / (Blocks * 64.0));
  const std::size_t room = estimate + estimate / 16 + 64;
  return room < count ? room : count;
}
#endif

// The `length` units of a short decode, in `units`, which has room for at
// least 8, as a text. A string's own copy calls memcpy, which costs more
// than the decode of a few units does; these are moves of fixed size.
std::u16string ShortText(const char16_t* units, std::size_t length) {
#if defined(__cpp_lib_string_resize_and_overwrite)
  // Up to 7 units fit inside the strings of the common libraries, whose
  // 8 units, the terminator's place included, are then filled at once.
  // Past twice that, the string allocates exactly the size asked; below,
  // GCC 12's doubles its inline capacity, so it is built from the units.
  constexpr std::size_t Inline = 7;
  // One string returned from every path, so that it is built in place: a
  // move of a short one calls memcpy too.
  std::u16string text;
  if (length <= Inline && text.capacity() >= Inline) {
    text.resize_and_overwrite(Inline, [&](char16_t* out, std::size_t /*unused*/) {
      std::memcpy(out, units, (Inline + 1) * sizeof(char16_t));
      return length;
    });
  } else if (length >= 2 * Inline) {
    // Not the size handed to the lambda: GCC 12 hands it the capacity.
    text.resize_and_overwrite(length, [&](char16_t* out, std::size_t /*unused*/) {
      utf8::CopyBytes(reinterpret_cast<std::uint8_t*>(out),
                      reinterpret_cast<const std::uint8_t*>(units), length * sizeof(char16_t));
      return length;
    });
  } else {
    // Built apart, at its size, then its storage taken over.
    text = std::u16string(units, length);
  }
  return text;
#else
  return {units, length};
#endif
}

} // namespace

detail::ByteArray UTF8Encoding::GetBytes(std::u16string_view str, char16_t* copy) const {
  detail::ByteArray bytes;
  GetBytes(str, copy, bytes);
  return bytes;
}

void UTF8Encoding::GetBytes(std::u16string_view str, char16_t* copy,
                            detail::ByteArray& bytes) const {
  const utf8::Codec& codec = utf8::Active();
  // Texts this short skip the length pass.
  if (str.size() <= utf8::ShortUnits) {
    if (copy != nullptr) {
      std::size_t size = str.size() * sizeof(char16_t);
#if defined(__GNUC__)
      // Hidden from GCC, which, knowing it small, copied it by `rep movsq`:
      // a fifth of the call at 256 units.
      asm("" : "+r"(size));
#endif
      utf8::CopyBytes(reinterpret_cast<std::uint8_t*>(copy),
                      reinterpret_cast<const std::uint8_t*>(str.data()), size);
    }
    std::uint8_t buffer[utf8::ShortEncodeRoom];
    const std::size_t length = codec.encodeShort(str.data(), str.size(), buffer);
    bytes.Allocate(length);
    // A byte form kept inside the object takes a copy of fixed size, which
    // needs no call; the bytes past the length are never read.
    if (length <= detail::ByteArray::InlineSize) {
      std::memcpy(bytes.data(), buffer, detail::ByteArray::InlineSize);
    } else {
      std::memcpy(bytes.data(), buffer, length);
    }
    return;
  }
  // With a copy, the units before `copied` are there.
  std::size_t copied = 0;
  const auto copyUpTo = [&](std::size_t end) {
    std::memcpy(copy + copied, str.data() + copied, (end - copied) * sizeof(char16_t));
    copied = end;
  };
  // A text that begins with ASCII, as most do, is written as ASCII as far
  // as it goes, into room for one byte a unit: when it is ASCII throughout,
  // that is its encoding, made in one pass without a length pass.
  std::size_t ascii = 0;
  if (codec.encodeAscii != nullptr && str.size() <= utf8::MaxBytes && StartsWithAscii(str)) {
    bytes.Allocate(str.size());
    if (copy != nullptr && codec.encodeAsciiCopy != nullptr) {
      ascii = codec.encodeAsciiCopy(str.data(), str.size(), bytes.data(), copy);
      copied = ascii;
    } else {
      ascii = codec.encodeAscii(str.data(), str.size(), bytes.data());
    }
    if (ascii == str.size()) {
      if (copy != nullptr) {
        copyUpTo(str.size());
      }
      return;
    }
  }
  // The ASCII before cuts no pair, so the rest is a text of its own.
  const std::u16string_view rest = str.substr(ascii);
  // The rest is copied by its length pass where the codec can, else here.
  const bool copyInLengthPass =
      copy != nullptr && codec.encodedLengthCopy != nullptr && codec.encodeInRoom == nullptr;
  if (copy != nullptr) {
    copyUpTo(copyInLengthPass ? ascii : str.size());
  }
  std::size_t length = 0;
  // Where the codec's length pass costs more than a copy, the rest is
  // encoded in one pass into room for three bytes a unit, then copied into
  // an array of its size.
  std::uint8_t stackRoom[utf8::StackRoomBytes];
  std::unique_ptr<std::uint8_t[]> heapRoom;
  const std::uint8_t* room = nullptr;
  if (codec.encodeInRoom != nullptr && rest.size() <= utf8::RoomBytes / 3) {
    std::uint8_t* into = stackRoom;
    if (rest.size() > utf8::StackRoomBytes / 3) {
      heapRoom.reset(new std::uint8_t[3 * rest.size()]);
      into = heapRoom.get();
    }
    length = ascii + codec.encodeInRoom(rest.data(), rest.size(), into);
    room = into;
  } else if (copyInLengthPass) {
    length = ascii + codec.encodedLengthCopy(rest.data(), rest.size(), copy + ascii);
  } else {
    length = ascii + codec.encodedLength(rest.data(), rest.size());
  }
  CheckLength(length);
  const auto finish = [&](std::uint8_t* out) {
    if (room != nullptr) {
      std::memcpy(out, room, length - ascii);
    } else {
      codec.encode(rest.data(), rest.size(), out);
    }
  };
  if (ascii == 0) {
    bytes.Allocate(length);
    finish(bytes.data());
    return;
  }
  detail::ByteArray exact;
  exact.Allocate(length);
  std::memcpy(exact.data(), bytes.data(), ascii);
  finish(exact.data() + ascii);
  bytes = std::move(exact);
}

std::size_t UTF8Encoding::GetBytesShort(std::u16string_view str, std::uint8_t* out) const {
  // The short pass may write past its output, so it writes to the stack.
  std::uint8_t buffer[utf8::ShortEncodeRoom];
  const std::size_t length = utf8::Active().encodeShort(str.data(), str.size(), buffer);
  utf8::CopyBytes(out, buffer, length);
  return length;
}

std::size_t UTF8Encoding::GetByteCount(std::u16string_view str) const {
  const std::size_t length = utf8::Active().encodedLength(str.data(), str.size());
  CheckLength(length);
  return length;
}

detail::ByteArray UTF8Encoding::GetBytes(std::u16string_view str, std::size_t length) const {
  detail::ByteArray bytes;
  bytes.Allocate(length);
  utf8::Active().encode(str.data(), str.size(), bytes.data());
  return bytes;
}

void UTF8Encoding::GetBytes(std::u16string_view str, std::size_t /*length*/,
                            std::uint8_t* out) const {
  // The full pass writes exactly the encoding's length.
  utf8::Active().encode(str.data(), str.size(), out);
}

std::u16string UTF8Encoding::GetString(const std::uint8_t* bytes, std::size_t count,
                                       std::uint8_t* copy) const {
  const utf8::Codec& codec = utf8::Active();
  if (count <= utf8::ShortBytes) {
    if (copy != nullptr) {
      utf8::CopyBytes(copy, bytes, count);
    }
    char16_t units[utf8::ShortDecodeRoom];
    return ShortText(units, codec.decodeShort(bytes, count, units));
  }
  std::u16string text;
#if defined(__cpp_lib_string_resize_and_overwrite)
  // No text is longer in units than its bytes, so one pass into that room
  // needs no length pass; the size is fixed after. The text handed back
  // keeps at most an eighth of its size unused (UnusedFraction).
  if (codec.decodeInRoom != nullptr && count <= utf8::RoomBytes) {
    std::size_t next = 0;
    const bool mostlyAscii = MostlyAscii(bytes);
    // Bytes that do not begin as mostly ASCII would leave the room largely
    // unused: up to a page they are decoded on the stack and copied at
    // their size, which costs less than a room on the heap given back.
    if (count <= utf8::StackRoomBytes && !mostlyAscii) {
      char16_t units[utf8::StackRoomBytes];
      const std::size_t length = codec.decodeInRoom(bytes, count, 0, units, count, copy, &next);
      // The decode's own length, not the size handed over: GCC 12 hands
      // over the capacity.
      text.resize_and_overwrite(length, [&](char16_t* out, std::size_t /*unused*/) {
        std::memcpy(out, units, length * sizeof(char16_t));
        return length;
      });
      return text;
    }
    const std::size_t room = mostlyAscii ? count : RoomFor(bytes, count);
    text.resize_and_overwrite(room, [&](char16_t* units, std::size_t /*unused*/) {
      return codec.decodeInRoom(bytes, count, 0, units, room, copy, &next);
    });
    if (next < count) {
      // The room was short: the rest, at most a unit a byte, after a copy.
      std::u16string more;
      const std::size_t done = text.size();
      const std::size_t left = count - next;
      more.resize_and_overwrite(done + left, [&](char16_t* units, std::size_t /*unused*/) {
        std::memcpy(units, text.data(), done * sizeof(char16_t));
        return done + codec.decodeInRoom(bytes, count, next, units + done, left, copy, &next);
      });
      text = std::move(more);
    }
    if (text.capacity() - text.size() > text.size() / utf8::UnusedFraction) {
      text.shrink_to_fit();
    }
    return text;
  }
#endif
  if (copy != nullptr) {
    std::memcpy(copy, bytes, count);
  }
  // Bytes the length pass found well-formed need no second check.
  utf8::Clean clean;
  const std::size_t length = codec.decodedLengthClean != nullptr
                                 ? codec.decodedLengthClean(bytes, count, &clean)
                                 : codec.decodedLength(bytes, count);
  const auto decode = [&](char16_t* units) {
    if (clean.wellFormed) {
      codec.decodeValid(bytes, count, units, clean.fourByte);
    } else {
      codec.decode(bytes, count, units);
    }
  };
#if defined(__cpp_lib_string_resize_and_overwrite)
  // Sized without the zero fill, a third of the call for ASCII text.
  text.resize_and_overwrite(length, [&](char16_t* units, std::size_t /*unused*/) {
    decode(units);
    return length;
  });
#else
  // C++20 has no way to size a string without writing it.
  text.resize(length);
  decode(text.data());
#endif
  return text;
}

} // namespace Talvo::VEXL::Utility::Kestrove
