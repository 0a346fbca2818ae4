// A 32-bit Windows caller keeps its stack 4-byte aligned and no more, so the
// vector code that spills 16- and 32-byte registers there must not rely on
// more: the codec in use converts short and long input on stacks 4 to 28
// bytes off a 32-byte boundary. 32-bit Linux code may assume 16 bytes, as
// the compiler and the C++ library do there.
#include <Kestrove/UTF8String.h>

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using namespace kestrove_test;

namespace {

#if defined(__i386__) && defined(__GNUC__) && defined(_WIN32)

struct Job {
  const std::u16string* text;
  const Bytes* bytes;
  Bytes encoded;
  std::u16string decoded;
};

void Convert(void* arg) {
  auto& job = *static_cast<Job*>(arg);
  job.encoded = EncodeWithUs(*job.text);
  job.decoded = DecodeWithUs(*job.bytes);
}

// Calls f(arg) with the stack pointer `Skew` bytes below a 32-byte boundary
// (and 4 more for the argument).
template <int Skew> void CallSkewed(void (*f)(void*), void* arg) {
  asm volatile("movl %%esp, %%esi\n\t"
               "andl $-32, %%esp\n\t"
               "subl %[skew], %%esp\n\t"
               "pushl %[arg]\n\t"
               "calll *%[f]\n\t"
               "movl %%esi, %%esp"
               :
               : [f] "b"(f), [arg] "D"(arg), [skew] "i"(Skew)
               : "esi", "eax", "ecx", "edx", "memory", "cc");
}

template <int Skew> void ExpectSameSkewed(Job& job, const Job& expected) {
  job.encoded.clear();
  job.decoded.clear();
  CallSkewed<Skew>(Convert, &job);
  EXPECT_EQ(job.encoded, expected.encoded) << "stack " << Skew << " bytes off";
  EXPECT_EQ(job.decoded, expected.decoded) << "stack " << Skew << " bytes off";
}

template <int... Skews> void ExpectSameOnEverySkew(Job& job) {
  Convert(&job);
  const Job expected = job;
  (ExpectSameSkewed<Skews>(job, expected), ...);
}

TEST(StackAlignment, ConversionsRunOnAStackOfAnyAlignment) {
  std::u16string text;
  for (int k = 0; text.size() < 3000; ++k) {
    text += u"Mars \u0417\u0435\u043C\u043B\u044F \u706B\u661F \U0001F600 ";
    text += static_cast<char16_t>(0xD800 + k % 2); // a lone surrogate now and then
  }
  Bytes bytes = EncodeWithUs(text);
  bytes[1000] = 0xC0;
  for (std::size_t size : {40u, 200u, 3000u}) {
    const std::u16string part = text.substr(0, size);
    const Bytes partBytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
    Job job{&part, &partBytes, {}, {}};
    ExpectSameOnEverySkew<0, 4, 8, 12, 16, 20, 24, 28>(job);
  }
}

#else

TEST(StackAlignment, ConversionsRunOnAStackOfAnyAlignment) {
  GTEST_SKIP() << "only a 32-bit Windows stack may be aligned to less than 16 bytes";
}

#endif

} // namespace
