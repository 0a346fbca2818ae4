// The portable scalar codec: the reference for every other codec, and the
// codec of every CPU without one. Plain C++: runs of ASCII go a machine word
// at a time (read and written through std::memcpy, with shifts that keep the
// lanes in order of significance, so that either byte order gives the same
// result), every other character takes the path of its length, and whatever
// is ill-formed or near the end of the input takes the careful step below,
// which alone decides replacements.
#include "utf8/scalar/Scalar.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Talvo::VEXL::Utility::Kestrove::utf8 {
namespace {

constexpr char32_t Replacement = 0xFFFD;

constexpr bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// Words are 64 bits on every CPU; on a 32-bit one the compiler splits each
// operation in two.
using Word = std::uint64_t;

constexpr Word Lanes16(std::uint16_t v) { return ~Word{0} / 0xFFFF * v; }
constexpr Word Lanes8(std::uint8_t v) { return ~Word{0} / 0xFF * v; }

template <typename T> Word Load(const T* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Bit 15 of each 16-bit lane set where the lane is at least `bound` (a power
// of two below 0x8000); the others clear. The lanes cannot carry into each
// other: bit 15 is masked off before the add.
constexpr Word AtLeast(Word w, std::uint16_t bound) {
  return (((w & Lanes16(0x7FFF)) + Lanes16(static_cast<std::uint16_t>(0x8000 - bound))) | w) &
         Lanes16(0x8000);
}

// Bit 15 of each lane set where the lane equals `value` under `mask`.
constexpr Word Equal(Word w, std::uint16_t mask, std::uint16_t value) {
  const Word x = (w & Lanes16(mask)) ^ Lanes16(value);
  return ~((((x & Lanes16(0x7FFF)) + Lanes16(0x7FFF)) | x)) & Lanes16(0x8000);
}

// Adds up 16-bit lanes whose sum fits in 16 bits.
constexpr std::size_t SumLanes(Word w) {
  return static_cast<std::size_t>((w * Lanes16(1)) >> (8 * sizeof(Word) - 16));
}

// The low bytes of four units to four bytes, and four bytes to four units:
// lane k moves to lane k, whatever the byte order.
void StoreAsBytes(Word units, std::uint8_t* out) {
  const auto packed =
      static_cast<std::uint32_t>((units & 0xFF) | ((units >> 8) & 0xFF00) |
                                 ((units >> 16) & 0xFF0000) | ((units >> 24) & 0xFF000000));
  std::memcpy(out, &packed, 4);
}
void StoreAsUnits(std::uint32_t bytes, char16_t* out) {
  const Word wide = Word{bytes & 0xFF} | (Word{bytes & 0xFF00} << 8) |
                    (Word{bytes & 0xFF0000} << 16) | (Word{bytes & 0xFF000000} << 24);
  std::memcpy(out, &wide, 8);
}

constexpr std::size_t UnitsPerWord = sizeof(Word) / 2;

constexpr bool BigEndian = std::endian::native == std::endian::big;

// A 16-bit lane that holds `first` and `second` in this order in memory.
constexpr std::uint16_t InMemoryOrder(std::uint8_t first, std::uint8_t second) {
  return static_cast<std::uint16_t>(BigEndian ? (first << 8) | second : (second << 8) | first);
}

// The first three of four bytes in memory order as a lead from E0 to EF and
// two continuations.
constexpr std::uint32_t InMemoryOrder(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  return BigEndian
             ? (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8)
             : std::uint32_t{b0} | (std::uint32_t{b1} << 8) | (std::uint32_t{b2} << 16);
}
constexpr std::uint32_t ThreeByteMask = InMemoryOrder(0xF0, 0xC0, 0xC0);
constexpr std::uint32_t ThreeBytePattern = InMemoryOrder(0xE0, 0x80, 0x80);

// Four two-byte characters from the word at `p`, if its bytes are that: four
// pairs of a lead from C2 to DF (C0 and C1 would make overlongs: each lead
// needs a bit of 0x1E) and a continuation. Their units go to `units`.
bool FourTwoByte(const std::uint8_t* p, Word& units) {
  const Word w = Load(p);
  if ((w & Lanes16(InMemoryOrder(0xE0, 0xC0))) != Lanes16(InMemoryOrder(0xC0, 0x80)) ||
      AtLeast(w & Lanes16(InMemoryOrder(0x1E, 0)), 1) != Lanes16(0x8000)) {
    return false;
  }
  if constexpr (BigEndian) {
    units = ((w >> 2) & Lanes16(0x07C0)) | (w & Lanes16(0x003F));
  } else {
    units = ((w & Lanes16(0x001F)) << 6) | ((w >> 8) & Lanes16(0x003F));
  }
  return true;
}

// How many lanes of `Bits` bits come, in memory order, before the first
// that is not zero in `marks` (which is not zero).
template <int Bits> std::size_t LanesBefore(Word marks) {
  if constexpr (std::endian::native == std::endian::big) {
    return static_cast<std::size_t>(std::countl_zero(marks) / Bits);
  } else {
    return static_cast<std::size_t>(std::countr_zero(marks) / Bits);
  }
}

// One maximal subpart, the careful way: a lead byte fixes the sequence length
// and the range of its first continuation byte (this is what rules out
// overlongs, surrogates and values past U+10FFFF); the first byte that breaks
// the pattern ends the subpart, which yields one U+FFFD, and is then looked
// at again as a possible lead. Reads nothing at or past `count`.
template <typename Sink>
std::size_t Step(const std::uint8_t* bytes, std::size_t count, std::size_t i, Sink& sink) {
  const std::uint8_t lead = bytes[i];
  if (lead < 0x80) {
    sink.Unit(lead);
    return i + 1;
  }
  std::size_t need = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) {
      lo = 0xA0;
    } else if (lead == 0xED) {
      hi = 0x9F;
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) {
      lo = 0x90;
    } else if (lead == 0xF4) {
      hi = 0x8F;
    }
  } else {
    sink.Replace();
    return i + 1;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    if (j >= count || bytes[j] < lo || bytes[j] > hi) {
      sink.Replace();
      return j;
    }
    cp = (cp << 6) | (bytes[j] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  if (cp > 0xFFFF) {
    sink.Pair(cp);
  } else {
    sink.Unit(static_cast<char16_t>(cp));
  }
  return j;
}

constexpr bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Walks `bytes` from `i`, handing each decoded character to `sink`: runs of
// ASCII a word at a time, each well-formed sequence by the path of its
// length, all else by Step. Starts sequences only before `until` but may
// read on to `count`, and returns where the next sequence starts, so that a
// caller can resume there.
template <typename Sink>
std::size_t Walk(const std::uint8_t* bytes, std::size_t count, std::size_t i, std::size_t until,
                 Sink& sink) {
  // The paths below read up to four bytes of a sequence without looking for
  // the end; two words of ASCII need sixteen.
  const std::size_t fastUntil = count >= 4 ? std::min(until, count - 3) : 0;
  while (i < fastUntil) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      // A word of bytes from here, of which the ASCII ones before the first
      // other count. Written whole: there is room for eight units while 24
      // bytes are left, since no three bytes make less than a unit.
      // A lone ASCII byte, as a space between words of another script, goes
      // on its own.
      if (bytes[i + 1] < 0x80 && until - i >= sizeof(Word) && count - i >= 3 * sizeof(Word)) {
        std::size_t n;
        do {
          const Word high = Load(bytes + i) & Lanes8(0x80);
          n = high == 0 ? sizeof(Word) : LanesBefore<8>(high);
          sink.Ascii(bytes + i, n);
          i += n;
        } while (n == sizeof(Word) && until - i >= sizeof(Word) && count - i >= 3 * sizeof(Word));
        continue;
      }
      sink.Unit(lead);
      ++i;
      continue;
    }
    const std::uint8_t b1 = bytes[i + 1];
    if (lead < 0xE0) {
      Word units;
      if (until - i >= sizeof(Word) && count - i >= sizeof(Word) && FourTwoByte(bytes + i, units)) {
        sink.Units(units);
        i += sizeof(Word);
        continue;
      }
      if (lead >= 0xC2 && IsContinuation(b1)) {
        sink.Unit(static_cast<char16_t>(((lead & 0x1F) << 6) | (b1 & 0x3F)));
        i += 2;
        continue;
      }
    } else if (lead < 0xF0) {
      const std::uint8_t b2 = bytes[i + 2];
      const char32_t cp = ((lead & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      // The value's range rules out overlongs (E0 80..9F) and surrogates
      // (ED A0..BF).
      if (IsContinuation(b1) && IsContinuation(b2) && cp >= 0x800 && !IsSurrogate(cp)) {
        sink.Unit(static_cast<char16_t>(cp));
        i += 3;
        // More of them, as in CJK text, in a loop of their own that looks
        // at a lead and its two continuations by one compare.
        while (i < fastUntil) {
          std::uint32_t four;
          std::memcpy(&four, bytes + i, 4);
          if ((four & ThreeByteMask) != ThreeBytePattern) {
            break;
          }
          const char32_t next =
              ((bytes[i] & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
          if (next < 0x800 || IsSurrogate(next)) {
            break;
          }
          sink.Unit(static_cast<char16_t>(next));
          i += 3;
        }
        continue;
      }
    } else if (lead < 0xF5) {
      const std::uint8_t b2 = bytes[i + 2];
      const std::uint8_t b3 = bytes[i + 3];
      const char32_t cp =
          ((lead & 0x07u) << 18) | ((b1 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) | (b3 & 0x3Fu);
      if (IsContinuation(b1) && IsContinuation(b2) && IsContinuation(b3) && cp >= 0x10000 &&
          cp <= 0x10FFFF) {
        sink.Pair(cp);
        i += 4;
        continue;
      }
    }
    i = Step(bytes, count, i, sink);
  }
  while (i < until) {
    i = Step(bytes, count, i, sink);
  }
  return i;
}

struct CountUnits {
  std::size_t length;
  bool wellFormed = true;
  void Unit(char32_t) { ++length; }
  void Replace() {
    ++length;
    wellFormed = false;
  }
  void Pair(char32_t) { length += 2; }
  void Ascii(const std::uint8_t*, std::size_t n) { length += n; }
  void Units(Word) { length += UnitsPerWord; }
};

struct WriteUnits {
  explicit WriteUnits(char16_t* to) : out(to) {}
  char16_t* out;
  void Unit(char32_t u) { *out++ = static_cast<char16_t>(u); }
  void Replace() { *out++ = static_cast<char16_t>(Replacement); }
  void Pair(char32_t cp) {
    *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
  void Units(Word units) {
    std::memcpy(out, &units, sizeof units);
    out += UnitsPerWord;
  }
  // Writes the word of bytes at `bytes` as units, of which `n` count.
  void Ascii(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t k = 0; k < sizeof(Word); k += 4) {
      std::uint32_t four;
      std::memcpy(&four, bytes + k, 4);
      StoreAsUnits(four, out + k);
    }
    out += n;
  }
};

// One byte a lane past the first for each unit from U+0080, and one more
// for each from U+0800: at most 2 in each 16-bit lane.
constexpr Word ExtraBytes(Word w) {
  const Word low = w & Lanes16(0x7FFF);
  return ((((low + Lanes16(0x7F80)) | w) >> 15) & Lanes16(1)) +
         ((((low + Lanes16(0x7800)) | w) >> 15) & Lanes16(1));
}

// Two in each lane of the word at `p` that holds a high surrogate that a
// low one follows: a pair is four bytes, where ExtraBytes counts six as for
// two unpaired surrogates. Reads the unit past the word.
Word PairedHighs(const char16_t* p, Word w) {
  const Word high = Equal(w, 0xFC00, 0xD800);
  if (high == 0) {
    return 0;
  }
  // The unit after each lane, read at an offset of one unit.
  return (high & Equal(Load(p + 1), 0xFC00, 0xDC00)) >> 14;
}

// ExtraBytes of the word at `p`, less PairedHighs.
Word ExtraBytesPaired(const char16_t* p) {
  const Word w = Load(p);
  // Two whole pairs, as emoji are, are one extra byte a lane; so are the
  // two lows and highs of pairs that begin before and go on after.
  constexpr Word HighLow = Lanes16(0xFC00) & (BigEndian ? 0xD800DC00D800DC00 : 0xDC00D800DC00D800);
  constexpr Word LowHigh = Lanes16(0xFC00) & (BigEndian ? 0xDC00D800DC00D800 : 0xD800DC00D800DC00);
  const Word kinds = w & Lanes16(0xFC00);
  if (kinds == HighLow || (kinds == LowHigh && IsLow(p[UnitsPerWord]))) {
    return Lanes16(1);
  }
  return ExtraBytes(w) - PairedHighs(p, w);
}

} // namespace

std::size_t EncodedLength(const char16_t* str, std::size_t count) noexcept {
  // Each unit is one byte plus its extra ones, added up in 16-bit lanes in
  // blocks of two words a step. Only a pair needs a look at the unit after
  // a word: a block is first counted as if no surrogate were paired, then
  // its words are looked at again for pairs if it has any surrogate. After
  // a block whose last word has a surrogate, as in a run of emoji, the next
  // is counted with the pairs at once.
  constexpr std::size_t Step = 2 * UnitsPerWord;
  constexpr std::size_t StepsPerBlock = 8;
  std::size_t length = count;
  std::size_t i = 0;
  bool careful = false;
  // The careful count reads one unit past each word.
  while (count - i > Step) {
    const std::size_t steps = std::min((count - i - 1) / Step, StepsPerBlock);
    const char16_t* block = str + i;
    Word extra = 0;
    if (!careful) {
      Word surrogates = 0;
      for (std::size_t k = 0; k < steps; ++k) {
        const Word w0 = Load(block + k * Step);
        const Word w1 = Load(block + k * Step + UnitsPerWord);
        extra += ExtraBytes(w0) + ExtraBytes(w1);
        surrogates |= Equal(w0, 0xF800, 0xD800) | Equal(w1, 0xF800, 0xD800);
      }
      if (surrogates != 0) {
        for (std::size_t k = 0; k < 2 * steps; ++k) {
          const char16_t* p = block + k * UnitsPerWord;
          extra -= PairedHighs(p, Load(p));
        }
      }
    } else {
      for (std::size_t k = 0; k < 2 * steps; ++k) {
        extra += ExtraBytesPaired(block + k * UnitsPerWord);
      }
    }
    // A surrogate in the last word likely starts or continues a run.
    careful = Equal(Load(block + steps * Step - UnitsPerWord), 0xF800, 0xD800) != 0;
    length += SumLanes(extra);
    i += steps * Step;
  }
  for (; i < count; ++i) {
    const char16_t u = str[i];
    if (u >= 0x80) {
      length += u < 0x800 ? 1 : 2;
      if (IsHigh(u) && i + 1 < count && IsLow(str[i + 1])) {
        ++i; // the pair's four bytes: three for the high unit, one for the low
      }
    }
  }
  return length;
}

namespace {

// Lanes of `w` wholly set where their bit 15 is.
constexpr Word Spread(Word marks) { return (marks >> 15) * 0xFFFF; }

// A word of units below U+0800, as their one or two bytes each. Every lane
// is built as the bytes of a two-byte unit, or an ASCII unit and a byte that
// the next lane writes over, in memory order; four of two bytes are one
// store. Writes up to 9 bytes: the caller leaves room.
std::uint8_t* EncodeWordBelow800(Word w, std::uint8_t* out) {
  const Word two = AtLeast(w, 0x80);
  Word bytes;
  Word ascii;
  if constexpr (BigEndian) {
    bytes = ((w << 2) & Lanes16(0x1F00)) | (w & Lanes16(0x3F)) | Lanes16(0xC080);
    ascii = w << 8;
  } else {
    bytes = ((w >> 6) & Lanes16(0x1F)) | ((w & Lanes16(0x3F)) << 8) | Lanes16(0x80C0);
    ascii = w;
  }
  if (two == Lanes16(0x8000)) {
    std::memcpy(out, &bytes, sizeof bytes);
    return out + sizeof bytes;
  }
  const Word lanes = (bytes & Spread(two)) | (ascii & ~Spread(two));
  for (std::size_t k = 0; k < UnitsPerWord; ++k) {
    const int shift = static_cast<int>(16 * (BigEndian ? UnitsPerWord - 1 - k : k));
    const auto lane = static_cast<std::uint16_t>(lanes >> shift);
    std::memcpy(out, &lane, 2);
    out += 1 + ((two >> (shift + 15)) & 1);
  }
  return out;
}

// True if a lane of `w` is a surrogate. Lanes past the first that is may
// be taken for one too, which is all the same to the callers.
constexpr bool HasSurrogate(Word w) {
  const Word x = (w & Lanes16(0xF800)) ^ Lanes16(0xD800);
  return ((x - Lanes16(1)) & ~x & Lanes16(0x8000)) != 0;
}

// The three bytes of a unit from U+0800 in memory order, at the start of
// four.
constexpr std::uint32_t ThreeBytes(std::uint32_t u) {
  if constexpr (BigEndian) {
    return 0xE0808000 | (u >> 12) << 24 | ((u << 10) & 0x3F0000) | ((u << 8) & 0x3F00);
  } else {
    return 0x8080E0 | (u >> 12) | ((u << 2) & 0x3F00) | ((u & 0x3F) << 16);
  }
}

// A run of surrogate pairs from `i`, which begins one.
Resume<std::uint8_t*> EncodePairs(const char16_t* str, std::size_t count, std::size_t i,
                                  std::size_t until, std::uint8_t* out) {
  do {
    const char32_t cp = 0x10000 + ((str[i] - 0xD800u) << 10) + (str[i + 1] - 0xDC00u);
    const std::uint32_t b0 = 0xF0 | (cp >> 18);
    const std::uint32_t b1 = 0x80 | ((cp >> 12) & 0x3F);
    const std::uint32_t b2 = 0x80 | ((cp >> 6) & 0x3F);
    const std::uint32_t b3 = 0x80 | (cp & 0x3F);
    const std::uint32_t bytes = BigEndian ? (b0 << 24) | (b1 << 16) | (b2 << 8) | b3
                                          : b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
    std::memcpy(out, &bytes, 4);
    out += 4;
    i += 2;
  } while (i < until && count - i >= 2 && IsHigh(str[i]) && IsLow(str[i + 1]));
  return {i, out};
}

} // namespace

// Words of ASCII from `i`, whose word `w` is one, until `words`.
Resume<std::uint8_t*> EncodeAsciiWords(const char16_t* str, std::size_t i, std::size_t words,
                                       Word w, std::uint8_t* out) noexcept {
  do {
    StoreAsBytes(w, out);
    i += UnitsPerWord;
    out += UnitsPerWord;
    if (i >= words) {
      break;
    }
    w = Load(str + i);
  } while ((w & Lanes16(0xFF80)) == 0);
  return {i, out};
}

// Words of three-byte units alone from `i`, whose word `w` is one, as in
// CJK text, until `words`.
Resume<std::uint8_t*> EncodeThreeByteWords(const char16_t* str, std::size_t i, std::size_t words,
                                           Word w, std::uint8_t* out) noexcept {
  do {
    for (std::size_t k = 0; k < UnitsPerWord; ++k) {
      const std::uint32_t bytes = ThreeBytes(str[i + k]);
      std::memcpy(out + 3 * k, &bytes, 4);
    }
    i += UnitsPerWord;
    out += 3 * UnitsPerWord;
    if (i >= words) {
      break;
    }
    w = Load(str + i);
  } while (AtLeast(w, 0x800) == Lanes16(0x8000) && !HasSurrogate(w));
  return {i, out};
}

// Three-byte units and ASCII from `i`, as in words of Hangul or Devanagari
// between spaces, a unit at a time: their kind changes too often for words.
// Stops after eight three-byte units in a row, for the words above.
Resume<std::uint8_t*> EncodeThreeByteAndAscii(const char16_t* str, std::size_t count, std::size_t i,
                                              std::size_t until, std::uint8_t* out) noexcept {
  const std::size_t end = std::min(until, count - 1);
  std::size_t run = 0;
  do {
    const std::uint32_t u = str[i];
    if (u < 0x80) {
      *out++ = static_cast<std::uint8_t>(u);
      run = 0;
    } else if (u >= 0x800 && !IsSurrogate(u) && run < 8) {
      const std::uint32_t bytes = ThreeBytes(u);
      std::memcpy(out, &bytes, 4);
      out += 3;
      ++run;
    } else {
      break;
    }
    ++i;
  } while (i < end);
  return {i, out};
}

// Words of units below U+0800 from `i`, whose word `w` is one, as in most
// alphabetic scripts (ASCII among them), until a word of ASCII alone or
// `words`. Out of line, as a function of its own that is not inlined for
// being called once: where this loop's branches fell among the other paths
// changed its speed by half.
Resume<std::uint8_t*> EncodeWordsBelow800(const char16_t* str, std::size_t i, std::size_t words,
                                          Word w, std::uint8_t* out) noexcept {
  do {
    out = EncodeWordBelow800(w, out);
    i += UnitsPerWord;
    if (i >= words) {
      break;
    }
    w = Load(str + i);
  } while ((w & Lanes16(0xF800)) == 0 && (w & Lanes16(0xFF80)) != 0);
  return {i, out};
}

Resume<std::uint8_t*> EncodeSome(const char16_t* str, std::size_t count, std::size_t i,
                                 std::size_t until, std::uint8_t* out) noexcept {
  // Whole words of one kind go by a path of their own, those that begin
  // before `words`. Their stores past what they keep need room: no unit
  // makes less than a byte, so four units after each word leave enough, and
  // what follows writes it again.
  const std::size_t words = until >= UnitsPerWord && count >= 2 * UnitsPerWord
                                ? std::min(until - UnitsPerWord, count - 2 * UnitsPerWord) + 1
                                : 0;
  while (i < until) {
    if (i < words) {
      Word w = Load(str + i);
      const Word two = AtLeast(w, 0x80);
      if (two == 0) {
        const Resume<std::uint8_t*> next = EncodeAsciiWords(str, i, words, w, out);
        i = next.next;
        out = next.out;
        continue;
      }
      if ((w & Lanes16(0xF800)) == 0) {
        const Resume<std::uint8_t*> next = EncodeWordsBelow800(str, i, words, w, out);
        i = next.next;
        out = next.out;
        continue;
      }
      const Word three = AtLeast(w, 0x800);
      if (two == three && !HasSurrogate(w)) {
        const Resume<std::uint8_t*> next = three == Lanes16(0x8000)
                                               ? EncodeThreeByteWords(str, i, words, w, out)
                                               : EncodeThreeByteAndAscii(str, count, i, until, out);
        i = next.next;
        out = next.out;
        continue;
      }
    }
    char32_t cp = str[i];
    if (cp < 0x80) {
      *out++ = static_cast<std::uint8_t>(cp);
      ++i;
      continue;
    }
    if (cp < 0x800) {
      out[0] = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
      out[1] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
      out += 2;
      ++i;
      continue;
    }
    if (IsSurrogate(cp)) {
      if (IsHigh(str[i]) && i + 1 < count && IsLow(str[i + 1])) {
        const Resume<std::uint8_t*> next = EncodePairs(str, count, i, until, out);
        i = next.next;
        out = next.out;
        continue;
      }
      cp = Replacement;
    }
    out[0] = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
    out[1] = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    out += 3;
    ++i;
  }
  return {i, out};
}

void Encode(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept {
  EncodeSome(str, count, 0, count, out);
}

Resume<std::size_t> DecodedLengthSome(const std::uint8_t* bytes, std::size_t count, std::size_t i,
                                      std::size_t until, std::size_t length) noexcept {
  CountUnits sink{length};
  i = Walk(bytes, count, i, until, sink);
  return {i, sink.length};
}

Resume<char16_t*> DecodeSome(const std::uint8_t* bytes, std::size_t count, std::size_t i,
                             std::size_t until, char16_t* out) noexcept {
  WriteUnits sink(out);
  i = Walk(bytes, count, i, until, sink);
  return {i, sink.out};
}

std::size_t DecodedLengthClean(const std::uint8_t* bytes, std::size_t count,
                               Clean* clean) noexcept {
  CountUnits sink{0};
  Walk(bytes, count, 0, count, sink);
  clean->wellFormed = sink.wellFormed;
  clean->fourByte = true;
  return sink.length;
}

void DecodeValid(const std::uint8_t* bytes, std::size_t count, char16_t* out, bool) noexcept {
  // The length pass found every sequence whole and in range: each lead
  // alone says how long its sequence is, and nothing is checked.
  WriteUnits sink(out);
  std::size_t i = 0;
  while (i < count) {
    const std::uint32_t lead = bytes[i];
    if (lead < 0x80) {
      if (count - i >= 3 * sizeof(Word) && bytes[i + 1] < 0x80) {
        std::size_t n;
        do {
          const Word high = Load(bytes + i) & Lanes8(0x80);
          n = high == 0 ? sizeof(Word) : LanesBefore<8>(high);
          sink.Ascii(bytes + i, n);
          i += n;
        } while (n == sizeof(Word) && count - i >= 3 * sizeof(Word));
        continue;
      }
      sink.Unit(lead);
      ++i;
    } else if (lead < 0xE0) {
      Word units;
      if (count - i >= sizeof(Word) && FourTwoByte(bytes + i, units)) {
        sink.Units(units);
        i += sizeof(Word);
        continue;
      }
      sink.Unit(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3Fu));
      i += 2;
    } else if (lead < 0xF0) {
      sink.Unit(((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu));
      i += 3;
    } else {
      sink.Pair(((lead & 0x07) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) |
                ((bytes[i + 2] & 0x3Fu) << 6) | (bytes[i + 3] & 0x3Fu));
      i += 4;
    }
  }
}

std::size_t DecodeInRoom(const std::uint8_t* bytes, std::size_t count, std::size_t from,
                         char16_t* out, std::size_t room, std::uint8_t* copy,
                         std::size_t* next) noexcept {
  // Room short of the bytes left is filled in pieces that it holds, with a
  // margin for the steps a word wide.
  constexpr std::size_t Margin = 32;
  char16_t* const end = out + room;
  Resume<char16_t*> at{from, out};
  while (at.next < count) {
    const auto left = static_cast<std::size_t>(end - at.out);
    if (left >= count - at.next) {
      at = DecodeSome(bytes, count, at.next, count, at.out);
      break;
    }
    if (left < 2 * Margin) {
      break;
    }
    at = DecodeSome(bytes, count, at.next, at.next + left - Margin, at.out);
  }
  const std::size_t stop = at.next < count ? at.next : count;
  if (copy != nullptr && stop > from) {
    std::memcpy(copy + from, bytes + from, stop - from);
  }
  *next = stop;
  return static_cast<std::size_t>(at.out - out);
}

std::size_t EncodeAscii(const char16_t* str, std::size_t count, std::uint8_t* out) noexcept {
  std::size_t i = 0;
  for (; count - i >= UnitsPerWord; i += UnitsPerWord) {
    const Word w = Load(str + i);
    if ((w & Lanes16(0xFF80)) != 0) {
      return i;
    }
    StoreAsBytes(w, out + i);
  }
  const std::size_t tail = i;
  for (; i < count; ++i) {
    if (str[i] >= 0x80) {
      return tail;
    }
    out[i] = static_cast<std::uint8_t>(str[i]);
  }
  return count;
}

std::size_t DecodedLength(const std::uint8_t* bytes, std::size_t count) noexcept {
  return DecodedLengthSome(bytes, count, 0, count, 0).out;
}

void Decode(const std::uint8_t* bytes, std::size_t count, char16_t* out) noexcept {
  DecodeSome(bytes, count, 0, count, out);
}

} // namespace Talvo::VEXL::Utility::Kestrove::utf8
