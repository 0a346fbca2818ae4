#include <Kestrove/UTF8String.h>

#include <stdexcept>
#include <utility>

#include "utf8/UTF8Encoding.h"

namespace Talvo::VEXL::Utility::Kestrove {

constinit const UTF8Encoding UTF8String::UTF8Enc{};

// mChars is declared first, so it is encoded before str is moved away.
UTF8String::UTF8String(std::u16string str)
    : mChars(UTF8Enc.GetBytes(str)), mString(std::move(str)) {}

UTF8String::UTF8String(const std::uint8_t* text, std::int32_t length) {
  if (length < 0) {
    throw std::overflow_error("UTF8String: negative byte length " + std::to_string(length));
  }
  if (text == nullptr && length > 0) {
    throw std::invalid_argument("UTF8String: text is null but length is " + std::to_string(length));
  }
  mChars.assign(text, text + length);
  mString = UTF8Enc.GetString(mChars);
}

void UTF8String::GetUTF8String(std::uint8_t* text, std::int32_t maxlen) const {
  if (text == nullptr) {
    throw std::invalid_argument("UTF8String::GetUTF8String: text is null");
  }
  std::int32_t i = 0;
  const std::int32_t length = UTF8Length();
  for (; i < length && i < maxlen; ++i) {
    text[i] = mChars[static_cast<std::size_t>(i)];
  }
  text[i] = 0;
}

const std::u16string& UTF8String::UnicodeString() const noexcept { return mString; }

std::int32_t UTF8String::UTF8Length() const noexcept {
  return static_cast<std::int32_t>(mChars.size());
}

} // namespace Talvo::VEXL::Utility::Kestrove
