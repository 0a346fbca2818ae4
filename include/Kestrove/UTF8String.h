#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <Kestrove/Export.h>
#include <Kestrove/Version.h>
#include <Kestrove/detail/ByteArray.h>

namespace Talvo::VEXL::Utility::Kestrove {

class UTF8Encoding; // the library's internal codec
class VEXLConvert;

#if defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4251) // private std members; the DLL and its users share one runtime
#endif

// One text held in two forms at once: UTF-16 code units and UTF-8 bytes.
//
// The form the object was made from is kept exactly as given; the other form
// is computed once by the constructor. The two may disagree where the input
// holds what the other form cannot carry: an unpaired surrogate in the text
// becomes U+FFFD (EF BF BD) in the bytes, and each maximal subpart of a
// malformed byte sequence becomes one U+FFFD in the text, as the Unicode
// Standard recommends. Conversion never fails on content.
//
// Immutable after construction: any number of threads may read one object.
// Copyable, movable and assignable as a whole. Members that allocate
// may also raise std::bad_alloc.
class KESTROVE_API UTF8String {
public:
  // Keeps a copy of `str` as the text form and encodes it as UTF-8 (no
  // byte-order mark; U+0000 becomes a 0x00 byte). Where the codec can, the
  // copy is made by the pass that reads the text to encode it.
  // Raises std::overflow_error if the encoding would exceed 2,147,483,647 bytes.
  explicit UTF8String(const std::u16string& str);
  // The same, keeping `str` itself: it is moved from, not copied.
  explicit UTF8String(std::u16string&& str);

  // Copies exactly `length` bytes from `text` as the byte form (zero bytes
  // included) and decodes them as UTF-8 into the text form, whose capacity
  // is at most an eighth above its size, or the string's inline room where
  // that is more.
  // `text` must point to at least `length` readable bytes; it is not read when
  // `length` is 0 and may then be null. The pointer is not kept.
  // Raises std::overflow_error if `length` is negative and
  // std::invalid_argument if `text` is null while `length` is above 0.
  UTF8String(const std::uint8_t* text, std::int32_t length);

  // Writes n = min(UTF8Length(), max(maxlen, 0)) bytes of the byte form to
  // `text`, then one zero byte: n + 1 bytes in all. `maxlen` counts text bytes
  // only. The cut ignores character boundaries: it may end inside a multi-byte
  // sequence. `text` must have room for n + 1 bytes (at least one byte even
  // when `maxlen` is 0 or negative); the room is not checked.
  // Raises std::invalid_argument if `text` is null; nothing is written then.
  void GetUTF8String(std::uint8_t* text, std::int32_t maxlen) const;

  // The text form: the constructor's `str` exactly, or the decoding of its
  // bytes. The reference is valid as long as this object lives.
  [[nodiscard]] const std::u16string& UnicodeString() const noexcept;

  // The number of bytes in the byte form, from 0 to 2,147,483,647.
  [[nodiscard]] std::int32_t UTF8Length() const noexcept;

  UTF8String(const UTF8String&) = default;
  UTF8String(UTF8String&&) noexcept = default;
  // Defined here, as the compiler's own copies and moves would be: compiled
  // into the caller, not a call into the library.
  UTF8String& operator=(const UTF8String& other) {
    // Both forms are copied before either is replaced: copied one after the
    // other, a failed allocation for the text left the new bytes beside the
    // old text.
    if (this != &other) {
      std::u16string text(other.mString);
      mChars = other.mChars;
      mString = std::move(text);
    }
    return *this;
  }
  UTF8String& operator=(UTF8String&& other) noexcept {
    // A std::u16string moved into itself is left empty, which would part
    // the text form from the bytes.
    if (this != &other) {
      mChars = std::move(other.mChars);
      mString = std::move(other.mString);
    }
    return *this;
  }
  ~UTF8String() = default;

private:
  friend class VEXLConvert; // converts with UTF8Enc, with no object in between

  // Only the byte form. Nothing calls it since ToVEXLChar encodes into its
  // buffer itself; it stays so that the library exports what 1.1.0 did.
  struct BytesOnly {};
  UTF8String(BytesOnly, std::u16string_view str);

  // Defined apart, for the codec, which builds it; an alias, so that the
  // object's layout and its members' names stay as they were.
  using ByteArray = detail::ByteArray;

  ByteArray mChars;
  std::u16string mString;

  // Stateless and constant-initialised, so it exists before any caller,
  // static initialisers included, can reach it.
  static const UTF8Encoding UTF8Enc;
};
#if defined(_MSC_VER)
#pragma warning(pop)
#endif

} // namespace Talvo::VEXL::Utility::Kestrove
