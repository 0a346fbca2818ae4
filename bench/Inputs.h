#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kestrove_bench {

// One input in both forms. For the clean corpora `text` is the decoding of
// `bytes`; the "bad" variants damage each form on its own: lone surrogates in
// the text, malformed sequences in the bytes.
struct Input {
  std::string name;
  std::u16string text;
  std::string bytes;
};

struct EncodeSlice {
  std::u16string text;
  std::string utf8; // its encoding, what the floor copies
};

struct DecodeSlice {
  std::string bytes;   // zero-terminated by std::string
  std::u16string text; // its decoding, what the floor copies
};

// Every *.txt file in `dir`, sorted by name, plus two damaged variants.
std::vector<Input> LoadInputs(const std::string& dir);

// `count` different pieces of at most `size` UTF-8 bytes, cut where
// characters begin.
std::vector<EncodeSlice> EncodeSlices(const Input& in, std::size_t size, std::size_t count);
std::vector<DecodeSlice> DecodeSlices(const Input& in, std::size_t size, std::size_t count);

// The input repeated to `size` UTF-8 bytes (at most), cut where a character begins.
std::u16string RepeatText(const Input& in, std::size_t size);
std::string RepeatBytes(const Input& in, std::size_t size);

std::string ToUTF8(const std::u16string& text);
std::u16string ToUTF16(const std::string& bytes);

} // namespace kestrove_bench
