// Uses every public member once, so that a missing export, a wrong include
// path or a missing KESTROVE_STATIC fails to compile, link or run; and checks
// the version the headers carry (KESTROVE_EXPECTED_VERSION, where the build
// passes it, is the version being installed).
#include <Kestrove/UTF8String.h>
#include <Kestrove/VEXLConvert.h>

// The class headers bring the version with them, usable by the preprocessor.
#if !defined(KESTROVE_VERSION_MAJOR) || KESTROVE_VERSION_MAJOR < 1
#error "the class headers do not define KESTROVE_VERSION_MAJOR"
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using Talvo::VEXL::Utility::Kestrove::VEXLConvert;

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "kestrove_consumer: %s failed\n", what);
    ++failures;
  }
}

} // namespace

int main() {
  const std::u16string text = u"K\u00F8benhavn \u6771\u4EAC \U0001F600";
  const char* db = VEXLConvert::ToVEXLChar(text);
  Check(std::strcmp(db, "K\xC3\xB8"
                        "benhavn \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80") == 0,
        "ToVEXLChar");
  Check(VEXLConvert::FromVEXLChar(db) == text, "FromVEXLChar");

  const UTF8String fromText(text);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fromText.UTF8Length()) + 1);
  fromText.GetUTF8String(bytes.data(), fromText.UTF8Length());
  const UTF8String fromBytes(bytes.data(), fromText.UTF8Length());
  Check(fromBytes.UnicodeString() == text, "UTF8String round trip");

  // Exceptions must cross the library boundary with their types intact.
  try {
    VEXLConvert::FromVEXLChar(nullptr);
    Check(false, "FromVEXLChar(nullptr) raising");
  } catch (const std::invalid_argument&) {
  }
  try {
    VEXLConvert::ToVEXLChar(std::u16string(4096, u'a'));
    Check(false, "ToVEXLChar of 4096 bytes raising");
  } catch (const std::length_error&) {
  }

  [[maybe_unused]] const VEXLConvert convert;

  const std::string parts =
      std::to_string(KESTROVE_VERSION_MAJOR) + "." + std::to_string(KESTROVE_VERSION_MINOR) + "." +
      std::to_string(KESTROVE_VERSION_PATCH) + "." + std::to_string(KESTROVE_VERSION_TWEAK);
  Check(parts == KESTROVE_VERSION_STRING, "KESTROVE_VERSION_STRING made of the four parts");
#if defined(KESTROVE_EXPECTED_VERSION)
  Check(parts == KESTROVE_EXPECTED_VERSION,
        "KESTROVE_VERSION_STRING being " KESTROVE_EXPECTED_VERSION);
#endif
  if (failures == 0) {
    std::puts("kestrove_consumer: ok");
  }
  return failures == 0 ? 0 : 1;
}
