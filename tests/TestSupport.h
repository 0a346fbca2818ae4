#pragma once

#include <Kestrove/UTF8String.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace kestrove_test {

// Names parameterised cases after their `name` field.
struct CaseName {
  template <typename Info> std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(std::initializer_list<int> list) {
  Bytes out;
  for (int v : list) {
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

inline std::u16string U(std::initializer_list<int> list) {
  std::u16string out;
  for (int v : list) {
    out.push_back(static_cast<char16_t>(v));
  }
  return out;
}

template <typename Seq> std::string Hex(const Seq& seq) {
  std::string out;
  char cell[8];
  for (auto v : seq) {
    std::snprintf(cell, sizeof cell, out.empty() ? "%02X" : " %02X", static_cast<unsigned>(v));
    out += cell;
  }
  return out;
}

// Reference encoders, written for clarity: one code point at a time.
inline void AppendUTF8(Bytes& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<std::uint8_t>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<std::uint8_t>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<std::uint8_t>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  }
}

inline void AppendUTF16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  }
}

// Both directions through the public constructors.
inline Bytes EncodeWithUs(const std::u16string& text) {
  const Talvo::VEXL::Utility::Kestrove::UTF8String s(text);
  Bytes out(static_cast<std::size_t>(s.UTF8Length()) + 1);
  s.GetUTF8String(out.data(), s.UTF8Length());
  out.pop_back();
  return out;
}

inline std::u16string DecodeWithUs(const Bytes& bytes) {
  return Talvo::VEXL::Utility::Kestrove::UTF8String(bytes.data(),
                                                    static_cast<std::int32_t>(bytes.size()))
      .UnicodeString();
}

// A destination with guard bytes on both sides, to catch a write one byte
// too far or one byte too early.
class GuardedBuffer {
public:
  static constexpr std::uint8_t Guard = 0xA5;
  static constexpr std::size_t GuardSize = 16;

  explicit GuardedBuffer(std::size_t size) : mStorage(size + 2 * GuardSize, Guard), mSize(size) {}

  std::uint8_t* data() { return mStorage.data() + GuardSize; }

  // The bytes written from the start, up to the first untouched guard byte.
  Bytes Written(std::size_t count) const {
    return Bytes(mStorage.begin() + GuardSize,
                 mStorage.begin() + static_cast<std::ptrdiff_t>(GuardSize + count));
  }

  // True if nothing was written outside [0, count).
  bool UntouchedOutside(std::size_t count) const {
    for (std::size_t i = 0; i < mStorage.size(); ++i) {
      const bool inside = i >= GuardSize && i < GuardSize + count;
      if (!inside && mStorage[i] != Guard) {
        return false;
      }
    }
    return count <= mSize;
  }

private:
  Bytes mStorage;
  std::size_t mSize;
};

} // namespace kestrove_test
