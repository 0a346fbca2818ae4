#include "UTF8Encoding.h"

#include "Dispatch.h"

#include <stdexcept>
#include <string>

namespace Talvo::VEXL::Utility::Kestrove {

std::vector<std::uint8_t> UTF8Encoding::GetBytes(std::u16string_view str) const {
  const utf8::Codec& codec = utf8::Active();
  const std::size_t length = codec.encodedLength(str.data(), str.size());
  if (length > utf8::MaxBytes) {
    throw std::overflow_error("UTF-8 encoding of the text needs " + std::to_string(length) +
                              " bytes, more than the 2147483647 a byte array can count");
  }
  std::vector<std::uint8_t> bytes(length);
  codec.encode(str.data(), str.size(), bytes.data());
  return bytes;
}

std::u16string UTF8Encoding::GetString(const std::vector<std::uint8_t>& bytes) const {
  const utf8::Codec& codec = utf8::Active();
  std::u16string text(codec.decodedLength(bytes.data(), bytes.size()), u'\0');
  codec.decode(bytes.data(), bytes.size(), text.data());
  return text;
}

} // namespace Talvo::VEXL::Utility::Kestrove
