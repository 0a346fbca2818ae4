// The scalar codec's entry in the table of codecs.
#include "utf8/scalar/Scalar.h"

namespace Talvo::VEXL::Utility::Kestrove::utf8 {

// Its short encode takes a text of any length, so it is the one-pass encode
// into room too.
std::size_t EncodeShortScalar(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept {
  return static_cast<std::size_t>(EncodeSome(str, count, 0, count, out).out - out);
}

std::size_t DecodeShortScalar(const std::uint8_t* bytes, std::size_t count,
                              char16_t* out) noexcept {
  return static_cast<std::size_t>(DecodeSome(bytes, count, 0, count, out).out - out);
}

const Codec ScalarCodec{"scalar",
                        EncodedLength,
                        Encode,
                        DecodedLength,
                        Decode,
                        EncodeShortScalar,
                        DecodeShortScalar,
                        DecodedLengthClean,
                        DecodeValid,
                        DecodeInRoom,
                        EncodeAscii,
                        EncodeShortScalar,
                        nullptr,
                        nullptr};

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
