#pragma once

#include <string>
#include <string_view>

#include <Kestrove/Export.h>
#include <Kestrove/Version.h>

namespace Talvo::VEXL::Utility::Kestrove {

// Conversions between host text (UTF-16) and database strings: zero-terminated
// UTF-8 `char` sequences, without length prefix or byte-order mark.
class KESTROVE_API VEXLConvert {
public:
  // Makes an object without state; raises nothing. The conversions are
  // static and need no object.
  VEXLConvert();

  // Encodes `str` as UTF-8 into one process-wide 4096-byte buffer, followed by
  // a zero byte, and returns the buffer's address. The caller does not own or
  // free it. Every call returns the same address and overwrites the previous
  // result, so the result is valid only until the next call from any thread,
  // and two threads must not call ToVEXLChar at the same time (no lock is
  // taken). Bytes after the terminator are left from earlier results.
  // A U+0000 in `str` is written as 0x00, so the database string ends there;
  // an unpaired surrogate is written as U+FFFD.
  // Raises std::length_error if the encoding needs more than 4095 bytes, and
  // std::overflow_error if it would exceed 2,147,483,647 bytes; the buffer is
  // then left as it was.
  // `str` is only read, never copied or kept.
  static char* ToVEXLChar(std::u16string_view str);

  // Decodes the bytes before the first zero byte at `ch` as UTF-8 into a new
  // text; each maximal subpart of a malformed sequence becomes one U+FFFD.
  // The text's capacity is at most an eighth above its size, or the string's
  // inline room where that is more.
  // `ch` must point to a zero-terminated byte sequence; it is not kept.
  // Safe to call from any number of threads at once.
  // Raises std::invalid_argument if `ch` is null (the database's SQL NULL)
  // and std::overflow_error if the string is longer than 2,147,483,647 bytes.
  static std::u16string FromVEXLChar(const char* ch);
};

} // namespace Talvo::VEXL::Utility::Kestrove
