#include <Kestrove/UTF8String.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "utf8/CopyBytes.h"
#include "utf8/UTF8Encoding.h"

namespace Talvo::VEXL::Utility::Kestrove {

constinit const UTF8Encoding UTF8String::UTF8Enc{};

UTF8String::UTF8String(const std::u16string& str)
#if !defined(__cpp_lib_string_resize_and_overwrite)
    : mString(str)
#endif
{
#if defined(__cpp_lib_string_resize_and_overwrite)
  // Sized but not written: the encoding writes the copy as it reads the
  // text. The size given back is the text's, not the one the operation is
  // told: GCC 12's library tells it the capacity, 14 for 8 to 13 units.
  const std::size_t size = str.size();
  mString.resize_and_overwrite(
      size, [size](char16_t* /*unused*/, std::size_t /*unused*/) { return size; });
  UTF8Enc.GetBytes(str, mString.data(), mChars);
#else
  UTF8Enc.GetBytes(mString, nullptr, mChars);
#endif
}

// mChars is declared first, so it is encoded before str is moved away.
UTF8String::UTF8String(std::u16string&& str)
    : mChars(UTF8Enc.GetBytes(str)), mString(std::move(str)) {}

// Programs built against 1.x call `UTF8String(std::u16string str)`, which
// the Itanium C++ ABI (MinGW's too) passes as the address of a string that
// the caller made and destroys, and that the callee may move from: the
// machine signature of the constructor from an rvalue. Its old names are
// kept as aliases of that one, so that those programs still link and run.
#if defined(__GNUC__) && defined(__GLIBCXX__) && (defined(__ELF__) || defined(_WIN32))
#if _GLIBCXX_USE_CXX11_ABI
#define KESTROVE_U16STRING "NSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE"
#else
#define KESTROVE_U16STRING "St12basic_stringIDsSt11char_traitsIDsESaIDsEE"
#endif
#define KESTROVE_CTOR(kind) "_ZN5Talvo4VEXL7Utility8Kestrove10UTF8String" kind "E"
#define KESTROVE_STRINGIZE(text) #text
#define KESTROVE_PREFIXED(prefix, name) KESTROVE_STRINGIZE(prefix) name
#if defined(_WIN32) && !defined(KESTROVE_STATIC)
// Exported by a linker directive: dllexport would name it with the
// assembler's prefix, which the linker adds once more.
#define KESTROVE_ALIAS_EXPORT(name)                                                                \
  asm(".section .drectve\n.ascii \" -export:\\\"" name "\\\"\"\n.text");
#else
#define KESTROVE_ALIAS_EXPORT(name) KESTROVE_API
#endif
#define KESTROVE_BY_VALUE_ALIAS(kind, tag)                                                         \
  KESTROVE_ALIAS_EXPORT(KESTROVE_CTOR(kind) KESTROVE_U16STRING)                                    \
  void tag() __asm__(                                                                              \
      KESTROVE_PREFIXED(__USER_LABEL_PREFIX__, KESTROVE_CTOR(kind) KESTROVE_U16STRING))            \
      __attribute__((alias(KESTROVE_CTOR(kind) "O" KESTROVE_U16STRING)));
// An alias has no type of its own to match the constructor's.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-alias"
#endif
KESTROVE_BY_VALUE_ALIAS("C1", ByValueComplete)
KESTROVE_BY_VALUE_ALIAS("C2", ByValueBase)
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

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
