#include <Kestrove/UTF8String.h>
#include <Kestrove/VEXLConvert.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using Talvo::VEXL::Utility::Kestrove::VEXLConvert;
using namespace kestrove_test;

namespace {

constexpr int Threads = 8;
constexpr int Iterations = 5000;

// Well-formed and malformed inputs of several lengths, so that every path of
// the codec (and any per-length choice a faster one makes) is taken at once.
std::vector<std::string> DatabaseStrings() {
  std::vector<std::string> out = {
      "",
      "plain ascii",
      "d\xC3\xA9j\xC3\xA0 vu",
      "\xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xBD\xA0\xE5\xA5\xBD",
      "bad \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82",
      std::string(1000, 'a') + "\xC3\xA9" + std::string(1000, 'b'),
  };
  std::string mixed;
  for (int i = 0; i < 700; ++i) {
    mixed += "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";
  }
  out.push_back(mixed);
  return out;
}

// Every thread waits at the latch, so the first conversion of the process
// happens on all of them at once: one-time set-up must be race-free too.
template <typename Body> void RunTogether(Body body) {
  std::latch start(Threads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      if (!body(t)) {
        failures.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
}

TEST(Threads, FromVEXLCharOnManyThreadsAtOnce) {
  const std::vector<std::string> inputs = DatabaseStrings();
  // Expected results are computed inside the threads' first round and then
  // compared across threads, so that no single-threaded call comes first.
  std::vector<std::vector<std::u16string>> results(Threads);
  RunTogether([&](int t) {
    std::vector<std::u16string>& mine = results[static_cast<std::size_t>(t)];
    for (const std::string& input : inputs) {
      mine.push_back(VEXLConvert::FromVEXLChar(input.c_str()));
    }
    for (int i = 0; i < Iterations; ++i) {
      const std::size_t k = static_cast<std::size_t>(i + t) % inputs.size();
      if (VEXLConvert::FromVEXLChar(inputs[k].c_str()) != mine[k]) {
        return false;
      }
    }
    return true;
  });
  for (int t = 1; t < Threads; ++t) {
    EXPECT_EQ(results[static_cast<std::size_t>(t)], results[0]) << "thread " << t;
  }
  EXPECT_EQ(results[0][2], u"d\u00E9j\u00E0 vu");
}

TEST(Threads, SharedObjectsReadFromManyThreads) {
  std::vector<UTF8String> shared;
  for (const std::string& input : DatabaseStrings()) {
    shared.emplace_back(reinterpret_cast<const std::uint8_t*>(input.data()),
                        static_cast<std::int32_t>(input.size()));
    shared.emplace_back(u"text \xD800 \U0001F600 " + shared.back().UnicodeString());
  }
  // What the byte form of each object decodes to.
  std::vector<std::u16string> decoded;
  for (const UTF8String& s : shared) {
    Bytes bytes(static_cast<std::size_t>(s.UTF8Length()) + 1);
    s.GetUTF8String(bytes.data(), s.UTF8Length());
    decoded.push_back(UTF8String(bytes.data(), s.UTF8Length()).UnicodeString());
  }
  RunTogether([&](int t) {
    for (int i = 0; i < Iterations; ++i) {
      const std::size_t k = static_cast<std::size_t>(i + t) % shared.size();
      const UTF8String& s = shared[k];
      const auto length = static_cast<std::size_t>(s.UTF8Length());
      GuardedBuffer out(length + 1);
      s.GetUTF8String(out.data(), s.UTF8Length());
      const UTF8String again(out.data(), s.UTF8Length());
      if (!out.UntouchedOutside(length + 1) || again.UnicodeString() != decoded[k] ||
          (k % 2 == 0 && s.UnicodeString() != decoded[k])) {
        return false;
      }
      // Copies and re-encodings made here while others read the original.
      const UTF8String copy = s;
      const UTF8String reencoded(s.UnicodeString());
      if (copy.UnicodeString() != s.UnicodeString() || copy.UTF8Length() != s.UTF8Length() ||
          (k % 2 == 1 && reencoded.UTF8Length() != s.UTF8Length())) {
        return false;
      }
    }
    return true;
  });
}

// One thread owns ToVEXLChar, as the contract asks, while the others decode
// strings of their own: the shared buffer must not disturb them.
TEST(Threads, OneToVEXLCharCallerBesideManyDecoders) {
  const std::vector<std::string> inputs = DatabaseStrings();
  std::vector<std::u16string> expected;
  std::vector<bool> roundTrips; // fits the buffer and holds no U+0000
  for (const std::string& input : inputs) {
    expected.push_back(VEXLConvert::FromVEXLChar(input.c_str()));
    const std::u16string& text = expected.back();
    roundTrips.push_back(UTF8String(text).UTF8Length() < 4096 &&
                         text.find(u'\0') == std::u16string::npos);
  }
  RunTogether([&](int t) {
    for (int i = 0; i < Iterations; ++i) {
      const std::size_t k = static_cast<std::size_t>(i + t) % inputs.size();
      if (t == 0) {
        if (roundTrips[k] &&
            VEXLConvert::FromVEXLChar(VEXLConvert::ToVEXLChar(expected[k])) != expected[k]) {
          return false;
        }
      } else if (VEXLConvert::FromVEXLChar(inputs[k].c_str()) != expected[k]) {
        return false;
      }
    }
    return true;
  });
}

} // namespace
