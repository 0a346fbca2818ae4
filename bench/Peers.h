#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The general-purpose converters Kestrove is measured against, each writing
// into a buffer the caller sized for the worst case (3 bytes per unit, one
// unit per byte) and returning the length written. Each replaces what is
// ill-formed as far as it can: ICU and Boost.Nowide with U+FFFD by
// themselves; iconv and std::codecvt stop at the fault, so the caller's loop
// writes U+FFFD and steps over one unit or byte; utfcpp's UTF-8 decoder first
// runs its replace_invalid pass, and its UTF-16 encoder, which has no
// replacement, is measured on clean text only.
namespace kestrove_bench::peers {

std::size_t IcuEncode(const std::u16string& in, char* out, std::size_t room);
std::size_t IcuDecode(const std::string& in, char16_t* out, std::size_t room);

std::size_t IconvEncode(const std::u16string& in, char* out, std::size_t room);
std::size_t IconvDecode(const std::string& in, char16_t* out, std::size_t room);

std::size_t CodecvtEncode(const std::u16string& in, char* out, std::size_t room);
std::size_t CodecvtDecode(const std::string& in, char16_t* out, std::size_t room);

// False when the text holds a lone surrogate, which utfcpp refuses.
bool UtfcppCanEncode(const std::u16string& in);
std::size_t UtfcppEncode(const std::u16string& in, char* out, std::size_t room);
std::size_t UtfcppDecode(const std::string& in, char16_t* out, std::size_t room);

std::size_t NowideEncode(const std::u16string& in, char* out, std::size_t room);
std::size_t NowideDecode(const std::string& in, char16_t* out, std::size_t room);

// The ICU road: the steps of ToVEXLChar and FromVEXLChar, with ICU as codec.
char* IcuRoadToVEXLChar(const std::u16string& str);
std::u16string IcuRoadFromVEXLChar(const char* ch);

} // namespace kestrove_bench::peers
