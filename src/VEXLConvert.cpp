#include <Kestrove/VEXLConvert.h>

#include <Kestrove/UTF8String.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "utf8/Codec.h"
#include "utf8/UTF8Encoding.h"

namespace Talvo::VEXL::Utility::Kestrove {
namespace {

constexpr std::int32_t TempStringSize = 4096;

// The one result buffer of ToVEXLChar, shared by the whole process.
std::uint8_t tempString[TempStringSize];

// A cut string would store damaged text in the database, so a text too long
// is refused before anything is written.
[[noreturn]] void RefuseLength(std::size_t length) {
  throw std::length_error("VEXLConvert::ToVEXLChar: the text needs " + std::to_string(length) +
                          " bytes of UTF-8; the buffer holds at most " +
                          std::to_string(TempStringSize - 1) + " bytes plus the terminator");
}

} // namespace

VEXLConvert::VEXLConvert() = default;

char* VEXLConvert::ToVEXLChar(std::u16string_view str) {
  // A short text is encoded through the stack straight into the buffer:
  // the object, which would hold its bytes only to copy them here, would
  // cost an allocation above 64 bytes.
  if (str.size() <= utf8::ShortUnits) {
    tempString[UTF8String::UTF8Enc.GetBytesShort(str, tempString)] = 0;
    return reinterpret_cast<char*>(tempString);
  }
  // A longer one is measured, refused before anything is written if it is
  // too long, and encoded into the buffer: the object would cost an
  // allocation and a copy.
  const std::size_t length = UTF8String::UTF8Enc.GetByteCount(str);
  if (length >= TempStringSize) {
    RefuseLength(length);
  }
  UTF8String::UTF8Enc.GetBytes(str, length, tempString);
  tempString[length] = 0;
  return reinterpret_cast<char*>(tempString);
}

std::u16string VEXLConvert::FromVEXLChar(const char* ch) {
  if (ch == nullptr) {
    throw std::invalid_argument("VEXLConvert::FromVEXLChar: ch is null");
  }
  // No bound on the scan: a bound of 2^31 bytes is past the end of the
  // address space for a string in the upper half of a 32-bit process.
  const std::size_t count = std::strlen(ch);
  if (count > utf8::MaxBytes) {
    throw std::overflow_error(
        "VEXLConvert::FromVEXLChar: the string is longer than 2147483647 bytes");
  }
  // Decoded straight into the text returned: an object in between would
  // copy the bytes (into an allocation past 64 of them) only to drop them,
  // and moving its text out costs a call to memcpy for a short one.
  return UTF8String::UTF8Enc.GetString(reinterpret_cast<const std::uint8_t*>(ch), count);
}

} // namespace Talvo::VEXL::Utility::Kestrove
