#pragma once

// The independent codec that the exhaustive tests and the fuzz targets
// compare with: ICU where the build has it, and where it has not (cross
// builds) a plain one written here from the table of well-formed sequences,
// so that the scalar codec is checked there too.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"

#if defined(KESTROVE_TEST_WITH_ICU)
#include "IcuOracle.h"
#endif

namespace kestrove_test {

#if defined(KESTROVE_TEST_WITH_ICU)

inline std::u16string OracleDecode(const Bytes& bytes) { return IcuDecode(bytes); }
inline Bytes OracleEncode(const std::u16string& text) { return IcuEncode(text); }

#else

// Each well-formed sequence is one of these: its length and the range of
// each of its bytes.
struct SequenceForm {
  std::size_t length;
  std::uint8_t lo[4];
  std::uint8_t hi[4];
};

inline constexpr SequenceForm SequenceForms[] = {
    {1, {0x00}, {0x7F}},
    {2, {0xC2, 0x80}, {0xDF, 0xBF}},
    {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
    {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
    {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
    {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
    {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
    {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
    {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
};

// A whole sequence decodes to its code point; otherwise the longest start of
// one (at least one byte) is a maximal subpart, and becomes one U+FFFD.
inline std::u16string OracleDecode(const Bytes& bytes) {
  std::u16string text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t longest = 1;
    char32_t cp = 0xFFFD;
    for (const SequenceForm& form : SequenceForms) {
      std::size_t n = 0;
      while (n < form.length && i + n < bytes.size() && bytes[i + n] >= form.lo[n] &&
             bytes[i + n] <= form.hi[n]) {
        ++n;
      }
      if (n == form.length) {
        cp = form.length == 1 ? bytes[i] : bytes[i] & (0x7F >> form.length);
        for (std::size_t k = 1; k < n; ++k) {
          cp = cp << 6 | (bytes[i + k] & 0x3F);
        }
      }
      longest = std::max(longest, n);
    }
    AppendUTF16(text, cp);
    i += longest;
  }
  return text;
}

// Each unpaired surrogate becomes U+FFFD.
inline Bytes OracleEncode(const std::u16string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUTF8(bytes, cp);
  }
  return bytes;
}

#endif

} // namespace kestrove_test
