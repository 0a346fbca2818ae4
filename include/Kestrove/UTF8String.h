#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <Kestrove/Export.h>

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
  // Keeps `str` as the text form and encodes it as UTF-8 (no byte-order mark;
  // U+0000 becomes a 0x00 byte).
  // Raises std::overflow_error if the encoding would exceed 2,147,483,647 bytes.
  explicit UTF8String(std::u16string str);

  // Copies exactly `length` bytes from `text` as the byte form (zero bytes
  // included) and decodes them as UTF-8 into the text form.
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

private:
  friend class VEXLConvert;  // builds intermediate objects and moves their text out
  friend class UTF8Encoding; // encodes straight into a ByteArray

  // Only the byte form, for ToVEXLChar, which reads nothing else: a text form
  // would cost a copy of the host's text, an allocation above 7 units.
  struct BytesOnly {};
  UTF8String(BytesOnly, std::u16string_view str);

  // A fixed-size array of bytes that keeps short contents inside the object,
  // so that the byte form of most database strings costs no allocation.
  // Defined here, inline, because the implicit copy and move of UTF8String
  // are compiled into its users. Its storage is left uninitialised on purpose,
  // as `new std::uint8_t[n]` would leave it: every byte is written before it
  // is read.
  // NOLINTBEGIN(cppcoreguidelines-pro-type-member-init)
  class ByteArray {
  public:
    // Only the size is set: the storage is read only when the size says so.
    ByteArray() noexcept : mSize(0) {}
    // `size` bytes, left uninitialised for the caller to fill.
    explicit ByteArray(std::size_t size) : mSize(size) {
      if (size > InlineSize) {
        mHeap = new std::uint8_t[size];
      }
    }
    ByteArray(const ByteArray& other) : ByteArray(other.mSize) {
      if (mSize != 0) {
        std::memcpy(data(), other.data(), mSize);
      }
    }
    ByteArray(ByteArray&& other) noexcept { Take(other); }
    ByteArray& operator=(const ByteArray& other) {
      if (this != &other) {
        ByteArray copy(other);
        *this = static_cast<ByteArray&&>(copy);
      }
      return *this;
    }
    ByteArray& operator=(ByteArray&& other) noexcept {
      if (this != &other) {
        Release();
        Take(other);
      }
      return *this;
    }
    ~ByteArray() { Release(); }

    [[nodiscard]] std::uint8_t* data() noexcept { return mSize > InlineSize ? mHeap : mInline; }
    [[nodiscard]] const std::uint8_t* data() const noexcept {
      return mSize > InlineSize ? mHeap : mInline;
    }
    [[nodiscard]] std::size_t size() const noexcept { return mSize; }

    static constexpr std::size_t InlineSize = 64;
    // Sizes an empty array, so that one built in place needs no move.
    void Allocate(std::size_t size) {
      if (size > InlineSize) {
        mHeap = new std::uint8_t[size];
      }
      mSize = size;
    }

  private:
    void Take(ByteArray& other) noexcept {
      mSize = other.mSize;
      if (mSize > InlineSize) {
        mHeap = other.mHeap;
        other.mSize = 0;
      } else if (mSize != 0) {
        std::memcpy(mInline, other.mInline, mSize);
      }
    }
    void Release() noexcept {
      if (mSize > InlineSize) {
        delete[] mHeap;
      }
      mSize = 0;
    }

    std::size_t mSize;
    union {
      std::uint8_t* mHeap;
      std::uint8_t mInline[InlineSize];
    };
  };
  // NOLINTEND(cppcoreguidelines-pro-type-member-init)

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
