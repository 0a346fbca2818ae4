#include <Kestrove/UTF8String.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "utf8/CopyBytes.h"
#include "utf8/UTF8Encoding.h"

namespace Talvo::VEXL::Utility::Kestrove {

constinit const UTF8Encoding UTF8String::UTF8Enc{};

// mChars is declared first, so it is encoded before str is moved away.
UTF8String::UTF8String(std::u16string str)
    : mChars(UTF8Enc.GetBytes(str)), mString(std::move(str)) {}

UTF8String::UTF8String(BytesOnly /*unused*/, std::u16string_view str)
    : mChars(UTF8Enc.GetBytes(str)) {}

namespace {

// The byte count of the byte constructor, checked before anything is built.
std::size_t CheckedLength(const std::uint8_t* text, std::int32_t length) {
  if (length < 0) {
    throw std::overflow_error("UTF8String: negative byte length " + std::to_string(length));
  }
  if (text == nullptr && length > 0) {
    throw std::invalid_argument("UTF8String: text is null but length is " + std::to_string(length));
  }
  return static_cast<std::size_t>(length);
}

} // namespace

// The text is decoded from `text` straight into mString: assigned from a
// returned string instead, its fields would be read back before the stores
// that wrote them were done, which costs a few nanoseconds on short texts.
// The decoding copies the bytes too, in its own pass where it can.
UTF8String::UTF8String(const std::uint8_t* text, std::int32_t length)
    : mChars(CheckedLength(text, length)),
      mString(UTF8Enc.GetString(text, mChars.size(), mChars.data())) {}

void UTF8String::GetUTF8String(std::uint8_t* text, std::int32_t maxlen) const {
  if (text == nullptr) {
    throw std::invalid_argument("UTF8String::GetUTF8String: text is null");
  }
  // Not UTF8Length(): an exported member may stay a call, as it does where
  // the sources are compiled apart.
  const auto length = static_cast<std::int32_t>(mChars.size());
  auto n = static_cast<std::size_t>(maxlen < 0 ? 0 : (maxlen < length ? maxlen : length));
#if defined(__GNUC__)
  // Hidden from GCC, which, told by ToVEXLChar that n is under 4096, copied
  // longer texts with `rep movsq`: a fifth slower than memcpy at 256 bytes.
  asm("" : "+r"(n));
#endif
  utf8::CopyBytes(text, mChars.data(), n);
  text[n] = 0;
}

const std::u16string& UTF8String::UnicodeString() const noexcept { return mString; }

std::int32_t UTF8String::UTF8Length() const noexcept {
  return static_cast<std::int32_t>(mChars.size());
}

} // namespace Talvo::VEXL::Utility::Kestrove
