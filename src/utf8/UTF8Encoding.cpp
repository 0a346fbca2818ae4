#include "utf8/UTF8Encoding.h"

#include "utf8/CopyBytes.h"
#include "utf8/Dispatch.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Talvo::VEXL::Utility::Kestrove {

detail::ByteArray UTF8Encoding::GetBytes(std::u16string_view str) const {
  // One array returned from every path, so that it is built in place.
  detail::ByteArray bytes;
  const utf8::Codec& codec = utf8::Active();
  // Texts this short skip the length pass.
  if (str.size() <= utf8::ShortUnits) {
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
    return bytes;
  }
  const std::size_t length = GetByteCount(str);
  bytes.Allocate(length);
  codec.encode(str.data(), str.size(), bytes.data());
  return bytes;
}

std::size_t UTF8Encoding::GetByteCount(std::u16string_view str) const {
  const std::size_t length = utf8::Active().encodedLength(str.data(), str.size());
  if (length > utf8::MaxBytes) {
    throw std::overflow_error("UTF-8 encoding of the text needs " + std::to_string(length) +
                              " bytes, more than the 2147483647 a byte array can count");
  }
  return length;
}

detail::ByteArray UTF8Encoding::GetBytes(std::u16string_view str, std::size_t length) const {
  detail::ByteArray bytes;
  bytes.Allocate(length);
  utf8::Active().encode(str.data(), str.size(), bytes.data());
  return bytes;
}

std::u16string UTF8Encoding::GetString(const std::uint8_t* bytes, std::size_t count,
                                       std::uint8_t* copy) const {
  const utf8::Codec& codec = utf8::Active();
  if (count <= utf8::ShortBytes) {
    if (copy != nullptr) {
      utf8::CopyBytes(copy, bytes, count);
    }
    char16_t units[utf8::ShortDecodeRoom];
    return {units, codec.decodeShort(bytes, count, units)};
  }
  std::u16string text;
#if defined(__cpp_lib_string_resize_and_overwrite)
  if (codec.decodeInRoom != nullptr) {
    // No text is longer in units than its bytes, so one pass into that room
    // needs no length pass; the size is fixed after.
    text.resize_and_overwrite(count, [&](char16_t* units, std::size_t /*unused*/) {
      return codec.decodeInRoom(bytes, count, units, copy);
    });
    // Where that left most of the room unused, as in scripts of three
    // bytes a character, it is given back.
    if (text.size() < count / 2) {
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
  text.resize_and_overwrite(length, [&](char16_t* units, std::size_t size) {
    decode(units);
    return size;
  });
#else
  // C++20 has no way to size a string without writing it.
  text.resize(length);
  decode(text.data());
#endif
  return text;
}

} // namespace Talvo::VEXL::Utility::Kestrove
