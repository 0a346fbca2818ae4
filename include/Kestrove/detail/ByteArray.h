#pragma once

// Not part of the interface: a detail of UTF8String's layout, installed
// because UTF8String.h needs it. It may change in any release; do not use it.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Talvo::VEXL::Utility::Kestrove::detail {

// A fixed-size array of bytes that keeps short contents inside the object,
// so that the byte form of most database strings costs no allocation: the
// byte form of UTF8String, which the codec builds. Defined in a header,
// inline, because the implicit copy and move of UTF8String are compiled into
// its users. Its storage is left uninitialised on purpose, as
// `new std::uint8_t[n]` would leave it: every byte is written before it is
// read.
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

} // namespace Talvo::VEXL::Utility::Kestrove::detail
