/*
 * Builds the benchmark inputs from a directory of text files: each file is kept as raw UTF-8 and
 * as the UTF-16 it decodes to, and damaged copies of two of them are added where present. The
 * slice and repeat functions then cut an input into many short pieces or stretch it into one long
 * run, moving each cut to a character boundary. In UTF-16 the boundary test looks for surrogate
 * pairs, in UTF-8 for continuation bytes. The random draws start from fixed seeds, so a rerun with
 * the same build and corpus gets the same pieces.
 */
#include "Inputs.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "utf8/scalar/Scalar.h"

namespace kestrove_bench {
namespace {

namespace utf8 = Talvo::VEXL::Utility::Kestrove::utf8;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where each character starts: a unit that is not the low half of a pair.
bool StartsCharacter(const std::u16string& t, std::size_t i) {
  // These two tests also keep t[i - 1] and t[i] in range, so a caller standing on the last unit
  // may ask about i + 1.
  return i == 0 || i >= t.size() ||
         !(t[i] >= 0xDC00 && t[i] <= 0xDFFF && t[i - 1] >= 0xD800 && t[i - 1] <= 0xDBFF);
}

std::size_t UnitBytes(const std::u16string& t, std::size_t i) {
  // Expects i at the start of a character. If unit i + 1 does not start one, both units form a
  // pair and must be measured together, as 4 bytes.
  return utf8::EncodedLength(t.data() + i, StartsCharacter(t, i + 1) ? 1 : 2);
}

// About one lone surrogate per 100 units, high and low alike.
std::u16string WithLoneSurrogates(const std::u16string& text, std::mt19937& rng) {
  std::u16string out;
  std::uniform_int_distribution<int> pick(0, 99);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Inserting only where a character starts leaves existing pairs whole.
    if (StartsCharacter(text, i) && pick(rng) == 0) {
      out.push_back(pick(rng) < 50 ? u'\xD8A5' : u'\xDE01');
    }
    out.push_back(text[i]);
  }
  return out;
}

// About one malformed sequence per 100 characters, of the kinds that reach a
// decoder in practice: stray continuations, truncated sequences, bytes that
// are never valid, overlongs and encoded surrogates.
std::string WithMalformedBytes(const std::string& bytes, std::mt19937& rng) {
  static const std::vector<std::string> bad = {
      "\x80", "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xFF", "\xC0\xAF", "\xED\xA0\x80",
  };
  std::string out;
  std::uniform_int_distribution<int> pick(0, 99);
  for (char c : bytes) {
    if (!IsContinuation(c) && pick(rng) == 0) {
      // The draw is 0 to 99 and the list has 8 entries, so a draw of 99 picks entry 3.
      out += bad[static_cast<std::size_t>(pick(rng)) % bad.size()];
    }
    out.push_back(c);
  }
  return out;
}

} // namespace

std::string ToUTF8(const std::u16string& text) {
  // The length pass sizes the string exactly, because Encode writes straight into its storage.
  std::string out(utf8::EncodedLength(text.data(), text.size()), '\0');
  utf8::Encode(text.data(), text.size(), reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

std::u16string ToUTF16(const std::string& bytes) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::u16string out(utf8::DecodedLength(b, bytes.size()), u'\0');
  utf8::Decode(b, bytes.size(), out.data());
  return out;
}

std::vector<Input> LoadInputs(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".txt") {
      files.push_back(entry.path());
    }
  }
  if (files.empty()) {
    throw std::runtime_error("no *.txt files in " + dir);
  }
  // Directory order is unspecified; sorting fixes the order of the inputs and which file is found
  // first below.
  std::sort(files.begin(), files.end());
  std::vector<Input> inputs;
  for (const auto& path : files) {
    // lipsum-chinese.utf8.txt -> chinese, wiki-mars-french.utf8.txt -> french
    std::string name = path.filename().string();
    name = name.substr(0, name.find('.'));
    // Without a hyphen rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    name = name.substr(name.rfind('-') + 1);
    std::string bytes = ReadFile(path);
    std::u16string text = ToUTF16(bytes);
    inputs.push_back({name, std::move(text), std::move(bytes)});
  }
  // Damaged variants of one mostly-ASCII and one CJK text.
  std::mt19937 rng(2024);
  for (const char* base : {"french", "chinese"}) {
    auto it = std::find_if(inputs.begin(), inputs.end(),
                           [base](const Input& in) { return in.name == base; });
    if (it != inputs.end()) {
      // Built in full before push_back, which may reallocate and invalidate `it`. The braces
      // evaluate left to right, so the text draws from rng before the bytes do.
      Input bad{it->name + "-1%bad", WithLoneSurrogates(it->text, rng),
                WithMalformedBytes(it->bytes, rng)};
      inputs.push_back(std::move(bad));
    }
  }
  return inputs;
}

std::vector<EncodeSlice> EncodeSlices(const Input& in, std::size_t size, std::size_t count) {
  const std::u16string& t = in.text;
  std::mt19937 rng(static_cast<unsigned>(size));
  std::uniform_int_distribution<std::size_t> start(0, t.size() - 1);
  std::vector<EncodeSlice> slices;
  while (slices.size() < count) {
    std::size_t i = start(rng);
    while (!StartsCharacter(t, i)) {
      ++i;
    }
    std::size_t j = i;
    std::size_t bytes = 0;
    while (j < t.size()) {
      const std::size_t step = StartsCharacter(t, j + 1) ? 1 : 2;
      const std::size_t b = UnitBytes(t, j);
      if (bytes + b > size) {
        break;
      }
      bytes += b;
      j += step;
    }
    // A character takes at most 4 bytes, so a slice stopped by the size limit never falls this
    // short. With size 16 and 3-byte characters it holds 15 bytes and passes. A text of no more
    // than `size` units is exempt, as it may have no longer slice to offer.
    if (bytes + 4 < size && size < t.size()) {
      continue; // too close to the end of the text: draw again
    }
    EncodeSlice s{t.substr(i, j - i), {}};
    s.utf8 = ToUTF8(s.text);
    slices.push_back(std::move(s));
  }
  return slices;
}

std::vector<DecodeSlice> DecodeSlices(const Input& in, std::size_t size, std::size_t count) {
  const std::string& b = in.bytes;
  std::mt19937 rng(static_cast<unsigned>(size) + 1);
  std::uniform_int_distribution<std::size_t> start(0, b.size() - 1);
  std::vector<DecodeSlice> slices;
  while (slices.size() < count) {
    std::size_t i = start(rng);
    while (i < b.size() && IsContinuation(b[i])) {
      ++i;
    }
    if (i + size > b.size()) {
      continue;
    }
    std::size_t j = i + size;
    // Backs up to the start of the character that the cut would split: with size 16 and 3-byte
    // characters, byte 16 lies inside the sixth, so the slice ends at 15.
    while (j > i && j < b.size() && IsContinuation(b[j])) {
      --j;
    }
    DecodeSlice s{b.substr(i, j - i), {}};
    s.text = ToUTF16(s.bytes);
    slices.push_back(std::move(s));
  }
  return slices;
}

std::u16string RepeatText(const Input& in, std::size_t size) {
  std::u16string out;
  std::size_t bytes = 0;
  for (;;) {
    for (std::size_t i = 0; i < in.text.size();) {
      const std::size_t step = StartsCharacter(in.text, i + 1) ? 1 : 2;
      bytes += UnitBytes(in.text, i);
      // Tested before the append, so the result stays within `size` even when a character does not
      // fit.
      if (bytes > size) {
        return out;
      }
      out.append(in.text, i, step);
      i += step;
    }
  }
}

std::string RepeatBytes(const Input& in, std::size_t size) {
  std::string out;
  while (out.size() < size) {
    out += in.bytes;
  }
  std::size_t j = size;
  // When out is exactly `size` long, out[j] reads the terminating zero, which is no continuation,
  // and nothing is cut.
  while (j > 0 && IsContinuation(out[j])) {
    --j;
  }
  out.resize(j);
  return out;
}

} // namespace kestrove_bench
