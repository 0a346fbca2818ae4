/*
 * Puts several conversion libraries behind one call shape, so that the benchmark can time them
 * through plain function pointers. Most of the functions write into the caller's buffer and return
 * a length; the road pair instead allocates its own working memory and follows a longer path
 * through ICU. The iconv descriptors and the codecvt facet are created on first use and kept for
 * later calls. The encoding road returns a pointer to one static buffer, so its result lasts until
 * the next such call.
 */
#include "Peers.h"

#include <boost/nowide/utf/convert.hpp>
#include <iconv.h>
#include <unicode/ustring.h>
#include <utf8cpp/utf8.h>

#include <cerrno>
#include <codecvt>
#include <cstring>
#include <iterator>
#include <locale>
#include <memory>
#include <stdexcept>

namespace kestrove_bench::peers {
namespace {

// U+FFFD takes three bytes in UTF-8. The array also holds a terminating zero, so callers pass the
// length 3 rather than its sizeof.
constexpr char ReplacementUTF8[] = "\xEF\xBF\xBD";
constexpr char16_t Replacement = 0xFFFD;
constexpr std::size_t TempStringSize = 4096;

std::uint8_t roadTempString[TempStringSize];

// iconv descriptors are not thread-safe; the benchmark runs on one thread.
class Iconv {
public:
  Iconv(const char* to, const char* from) : mCd(iconv_open(to, from)) {
    // iconv_open reports failure as -1, not null. Throwing here means the destructor never runs on
    // that value.
    if (mCd == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("iconv_open failed");
    }
  }
  ~Iconv() { iconv_close(mCd); }
  // A copy would close the same descriptor a second time.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts all of `in`; at a fault writes `sub` and skips `skip` bytes.
  std::size_t Run(const char* in, std::size_t size, char* out, std::size_t room, const void* sub,
                  std::size_t subSize, std::size_t skip) {
    // The descriptor is reused between calls; this puts it back in its initial state, so nothing
    // left from an earlier input affects this one.
    iconv(mCd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = out;
    std::size_t left = size;
    std::size_t space = room;
    while (left > 0) {
      // iconv advances both pointers and lowers both counts even when it fails, so afterwards
      // `src` stands at the fault. Decoding 61 FF 62 converts the first byte, stops, writes
      // U+FFFD, steps over FF and resumes at 62, which makes three units.
      if (iconv(mCd, &src, &left, &dst, &space) != static_cast<std::size_t>(-1)) {
        break;
      }
      // EILSEQ is an invalid sequence and EINVAL one cut off by the end of the input. Anything
      // else, such as E2BIG for a full buffer, is an error here.
      if (errno != EILSEQ && errno != EINVAL) {
        throw std::runtime_error("iconv failed");
      }
      std::memcpy(dst, sub, subSize);
      dst += subSize;
      space -= subSize;
      // Limited to what is left, since `left` is unsigned and would wrap.
      const std::size_t step = skip < left ? skip : left;
      src += step;
      left -= step;
    }
    return static_cast<std::size_t>(dst - out);
  }

private:
  iconv_t mCd;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
using Facet = std::codecvt_utf8_utf16<char16_t>;
const Facet& CodecvtFacet() {
  // The facet can be shared because the conversion state lives in each caller's mbstate_t.
  static const Facet facet;
  return facet;
}
#pragma GCC diagnostic pop

} // namespace

std::size_t IcuEncode(const std::u16string& in, char* out, std::size_t room) {
  int32_t length = 0;
  // ICU returns at once if the status passed in already holds an error, so it must start as
  // U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out, static_cast<int32_t>(room), &length,
                     reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                     0xFFFD, nullptr, &status);
  return static_cast<std::size_t>(length);
}

std::size_t IcuDecode(const std::string& in, char16_t* out, std::size_t room) {
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out), static_cast<int32_t>(room), &length,
                       in.data(), static_cast<int32_t>(in.size()), 0xFFFD, nullptr, &status);
  return static_cast<std::size_t>(length);
}

std::size_t IconvEncode(const std::u16string& in, char* out, std::size_t room) {
  // Naming the byte order keeps iconv from writing a byte order mark; it matches char16_t on a
  // little-endian machine.
  static Iconv cd("UTF-8", "UTF-16LE");
  // iconv counts bytes, hence twice the units; a fault skips 2 bytes, one whole unit.
  return cd.Run(reinterpret_cast<const char*>(in.data()), in.size() * 2, out, room, ReplacementUTF8,
                3, 2);
}

std::size_t IconvDecode(const std::string& in, char16_t* out, std::size_t room) {
  static Iconv cd("UTF-16LE", "UTF-8");
  return cd.Run(in.data(), in.size(), reinterpret_cast<char*>(out), room * 2, &Replacement, 2, 1) /
         2;
}

std::size_t CodecvtEncode(const std::u16string& in, char* out, std::size_t room) {
  const Facet& facet = CodecvtFacet();
  std::mbstate_t state{};
  const char16_t* from = in.data();
  const char16_t* const end = from + in.size();
  char* to = out;
  char* const toEnd = out + room;
  while (from < end) {
    const char16_t* next = nullptr;
    char* toNext = nullptr;
    const auto result = facet.out(state, from, end, next, to, toEnd, toNext);
    to = toNext;
    from = next;
    // Both `error` and `partial` fall through to the replacement, so a high surrogate at the very
    // end is handled like one in the middle.
    if (result == std::codecvt_base::ok) {
      break;
    }
    std::memcpy(to, ReplacementUTF8, 3);
    to += 3;
    ++from;
    state = std::mbstate_t{};
  }
  return static_cast<std::size_t>(to - out);
}

std::size_t CodecvtDecode(const std::string& in, char16_t* out, std::size_t room) {
  const Facet& facet = CodecvtFacet();
  std::mbstate_t state{};
  const char* from = in.data();
  const char* const end = from + in.size();
  char16_t* to = out;
  char16_t* const toEnd = out + room;
  while (from < end) {
    const char* next = nullptr;
    char16_t* toNext = nullptr;
    const auto result = facet.in(state, from, end, next, to, toEnd, toNext);
    to = toNext;
    from = next;
    if (result == std::codecvt_base::ok) {
      break;
    }
    *to++ = Replacement;
    // Stepping one byte at a time can give several U+FFFD for one broken sequence: E2 82 before an
    // `a` costs two.
    ++from;
    state = std::mbstate_t{};
  }
  return static_cast<std::size_t>(to - out);
}

bool UtfcppCanEncode(const std::u16string& in) {
  try {
    std::string sink;
    // Tests by a full checked conversion into a throwaway string, so call it outside timed code.
    utf8::utf16to8(in.begin(), in.end(), std::back_inserter(sink));
    return true;
  } catch (const utf8::exception&) {
    return false;
  }
}

std::size_t UtfcppEncode(const std::u16string& in, char* out, std::size_t) {
  return static_cast<std::size_t>(utf8::utf16to8(in.begin(), in.end(), out) - out);
}

std::size_t UtfcppDecode(const std::string& in, char16_t* out, std::size_t) {
  // Valid input is converted directly; otherwise a repaired copy is built first, and the later
  // conversion can go unchecked because replace_invalid leaves only valid UTF-8.
  if (utf8::is_valid(in.begin(), in.end())) {
    return static_cast<std::size_t>(utf8::utf8to16(in.begin(), in.end(), out) - out);
  }
  std::string fixed;
  // Replacing a single bad byte with U+FFFD adds two bytes, so the copy can outgrow the input. The
  // extra eighth only saves reallocations.
  fixed.reserve(in.size() + in.size() / 8);
  utf8::replace_invalid(in.begin(), in.end(), std::back_inserter(fixed));
  return static_cast<std::size_t>(utf8::unchecked::utf8to16(fixed.begin(), fixed.end(), out) - out);
}

std::size_t NowideEncode(const std::u16string& in, char* out, std::size_t room) {
  boost::nowide::utf::convert_buffer(out, room, in.data(), in.data() + in.size());
  // convert_buffer returns no length but ends its output with a zero, so the length is found by a
  // scan, and `room` must include that zero.
  return std::strlen(out);
}

std::size_t NowideDecode(const std::string& in, char16_t* out, std::size_t room) {
  boost::nowide::utf::convert_buffer(out, room, in.data(), in.data() + in.size());
  return std::char_traits<char16_t>::length(out);
}

char* IcuRoadToVEXLChar(const std::u16string& str) {
  const auto* units = reinterpret_cast<const UChar*>(str.data());
  const auto count = static_cast<int32_t>(str.size());
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // With no destination ICU only measures: it sets `length` and reports a buffer overflow in
  // `status`, which is why the status is cleared before the real call.
  u_strToUTF8WithSub(nullptr, 0, &length, units, count, 0xFFFD, nullptr, &status);
  const auto size = static_cast<std::size_t>(length);
  std::unique_ptr<char[]> bytes(new char[size]);
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(bytes.get(), length, &length, units, count, 0xFFFD, nullptr, &status);
  // The terminating zero needs a place too: 4095 bytes fit, 4096 throw.
  if (size >= TempStringSize) {
    throw std::length_error("too long");
  }
  std::memcpy(roadTempString, bytes.get(), size);
  roadTempString[size] = 0;
  return reinterpret_cast<char*>(roadTempString);
}

std::u16string IcuRoadFromVEXLChar(const char* ch) {
  const std::size_t size = std::strlen(ch);
  const auto length = static_cast<int32_t>(size);
  std::unique_ptr<char[]> bytes(new char[size]);
  std::memcpy(bytes.get(), ch, size);
  int32_t units = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(nullptr, 0, &units, bytes.get(), length, 0xFFFD, nullptr, &status);
  // Sized by the measuring call above, so the second call fills the string exactly and no trimming
  // is needed.
  std::u16string text(static_cast<std::size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(text.data()), units, &units, bytes.get(), length,
                       0xFFFD, nullptr, &status);
  return text;
}

} // namespace kestrove_bench::peers
