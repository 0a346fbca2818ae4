#include "UTF8Encoding.h"

#include "Dispatch.h"

#include <stdexcept>
#include <string>

namespace Talvo::VEXL::Utility::Kestrove {

namespace {

// Byte arrays this short decode in one pass into the stack (at most one unit
// a byte) and are copied once, instead of a length pass and a zero fill.
constexpr std::size_t ShortBytes = 64;

} // namespace

UTF8String::ByteArray UTF8Encoding::GetBytes(std::u16string_view str) const {
  // One array returned from every path, so that it is built in place.
  UTF8String::ByteArray bytes;
  // Texts this short encode in one pass straight into the array's own
  // storage: at 3 bytes a unit at most, they always fit.
  if (str.size() <= UTF8String::ByteArray::InlineSize / 3) {
    std::uint8_t* const start = bytes.InlineData();
    const auto r = utf8::EncodeSome(str.data(), str.size(), 0, str.size(), start);
    bytes.SetInlineSize(static_cast<std::size_t>(r.out - start));
    return bytes;
  }
  const utf8::Codec& codec = utf8::Active();
  const std::size_t length = codec.encodedLength(str.data(), str.size());
  if (length > utf8::MaxBytes) {
    throw std::overflow_error("UTF-8 encoding of the text needs " + std::to_string(length) +
                              " bytes, more than the 2147483647 a byte array can count");
  }
  bytes = UTF8String::ByteArray(length);
  codec.encode(str.data(), str.size(), bytes.data());
  return bytes;
}

std::u16string UTF8Encoding::GetString(const std::uint8_t* bytes, std::size_t count) const {
  if (count <= ShortBytes) {
    char16_t units[ShortBytes];
    const auto r = utf8::DecodeSome(bytes, count, 0, count, units);
    return std::u16string(units, static_cast<std::size_t>(r.out - units));
  }
  const utf8::Codec& codec = utf8::Active();
  // The zero fill is the price of std::u16string: C++20 has no way to size
  // a string without writing it.
  std::u16string text(codec.decodedLength(bytes, count), u'\0');
  codec.decode(bytes, count, text.data());
  return text;
}

} // namespace Talvo::VEXL::Utility::Kestrove
