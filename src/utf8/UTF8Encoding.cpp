#include "UTF8Encoding.h"

#include <stdexcept>
#include <string>

namespace Talvo::VEXL::Utility::Kestrove {

std::vector<std::uint8_t> UTF8Encoding::GetBytes(std::u16string_view str) const {
  const std::size_t length = utf8::EncodedLength(str.data(), str.size());
  if (length > utf8::MaxBytes) {
    throw std::overflow_error("UTF-8 encoding of the text needs " + std::to_string(length) +
                              " bytes, more than the 2147483647 a byte array can count");
  }
  std::vector<std::uint8_t> bytes(length);
  utf8::Encode(str.data(), str.size(), bytes.data());
  return bytes;
}

std::u16string UTF8Encoding::GetString(const std::vector<std::uint8_t>& bytes) const {
  std::u16string text(utf8::DecodedLength(bytes.data(), bytes.size()), u'\0');
  utf8::Decode(bytes.data(), bytes.size(), text.data());
  return text;
}

} // namespace Talvo::VEXL::Utility::Kestrove
