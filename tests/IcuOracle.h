/*
 * Converts whole strings between UTF-8 and UTF-16 through ICU, sizing each buffer for the worst
 * case, throwing ICU's error name on failure and trimming to the reported length.
 */
#pragma once

#include <unicode/ustring.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrove_test {

// ICU as an independent codec, substituting U+FFFD for what is ill-formed.
inline std::u16string IcuDecode(const std::vector<std::uint8_t>& bytes) {
  // No byte yields more than one unit: four bytes make at most a surrogate pair. The extra unit
  // holds ICU's terminating NUL.
  std::u16string out(bytes.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &length, reinterpret_cast<const char*>(bytes.data()),
                       static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(u_errorName(status));
  }
  out.resize(static_cast<std::size_t>(length));
  return out;
}

inline std::vector<std::uint8_t> IcuEncode(const std::u16string& text) {
  // Three bytes per unit is the worst case, U+FFFD for a lone surrogate included; a pair needs
  // only four for two units.
  std::vector<std::uint8_t> out(text.size() * 3 + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(reinterpret_cast<char*>(out.data()), static_cast<int32_t>(out.size()), &length,
                     reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                     0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(u_errorName(status));
  }
  // The length excludes the NUL, so this drops it too.
  out.resize(static_cast<std::size_t>(length));
  return out;
}

} // namespace kestrove_test
