// Kestrove against the general-purpose UTF-8 converters, side by side.
//
//   kestrove_bench --corpus=DIR [Google Benchmark flags]
//
// Names read direction/size/implementation/input, where size is the UTF-8
// bytes per call (or 1MiB for the codec passes alone). "allocs" is the number
// of heap allocations per call, counted by the operator new of tests/CountingNew.cpp.
#include <Kestrove/UTF8String.h>
#include <Kestrove/VEXLConvert.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CountingNew.h"
#include "Inputs.h"
#include "Peers.h"
#include "utf8/Dispatch.h"
#include "utf8/UTF8Encoding.h"

namespace {

using namespace kestrove_bench;
namespace K = Talvo::VEXL::Utility::Kestrove;
namespace utf8 = K::utf8;

// Upper limits in UTF-8 bytes, not exact lengths: a slice ends before the character that would
// pass the limit.
constexpr std::size_t CallSizes[] = {16, 64, 256, 4000};
constexpr std::size_t BulkSize = 1 << 20;
constexpr std::size_t SlicesPerSize = 128;
// At 4000 bytes, 32 slices come to at most 128,000 bytes of UTF-8, where 128 would come to
// 512,000.
constexpr std::size_t SlicesAt4000 = 32;

// Runs `call` on the slices in turn and reports UTF-8 bytes and allocations.
template <typename Slice, typename Call>
void RunSlices(benchmark::State& state, const std::vector<Slice>& slices, Call call,
               std::size_t (*bytesOf)(const Slice&)) {
  std::size_t bytes = 0;
  for (const Slice& s : slices) {
    bytes += bytesOf(s);
  }
  std::size_t k = 0;
  // Read after the setup, so that building the slices is not counted as part of the calls.
  const std::size_t before = kestrove_alloc::allocations.load();
  for (auto _ : state) {
    call(slices[k]);
    // A compare and reset keeps the division of a modulo out of the timed loop.
    if (++k == slices.size()) {
      k = 0;
    }
  }
  const auto calls = static_cast<double>(state.iterations());
  state.counters["allocs"] =
      static_cast<double>(kestrove_alloc::allocations.load() - before) / calls;
  // Slices differ in length, so the total is the average slice times the calls: 128 slices holding
  // 1,920 bytes average 15, and 1,000 calls report 15,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(bytes) * calls /
                                                    static_cast<double>(slices.size())));
}

// Both directions are measured by their UTF-8 side, so that encode and decode rates share one
// unit.
std::size_t EncodeBytes(const EncodeSlice& s) { return s.utf8.size(); }
std::size_t DecodeBytes(const DecodeSlice& s) { return s.bytes.size(); }

// The counterpart of RunSlices for one fixed input: each iteration handles the same `bytes` UTF-8
// bytes, so the total needs no averaging.
template <typename Call> void RunBulk(benchmark::State& state, std::size_t bytes, Call call) {
  const std::size_t before = kestrove_alloc::allocations.load();
  for (auto _ : state) {
    call();
  }
  const auto calls = static_cast<double>(state.iterations());
  state.counters["allocs"] =
      static_cast<double>(kestrove_alloc::allocations.load() - before) / calls;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// A benchmark of ours runs with the codec it names selected.
std::function<void(benchmark::State&)> WithCodec(std::string_view codec,
                                                 std::function<void(benchmark::State&)> run) {
  // The closure keeps only a view of the codec's name, so the characters behind it must outlive
  // the benchmark run. Selection happens on each entry, before the timed loop, because an earlier
  // benchmark may have left another codec selected.
  return [codec, run](benchmark::State& state) {
    if (!utf8::SelectCodec(codec)) {
      state.SkipWithError("codec not supported");
      return;
    }
    run(state);
  };
}

// Turns names and functions into registered benchmarks. Both fields must be set before the first
// registration, and the object must stay alive and unchanged until the benchmarks have run, since
// closures hold views into defaultCodec.
struct Registry {
  std::vector<std::string_view> codecs;
  std::string defaultCodec;

  void Add(const std::string& name, std::function<void(benchmark::State&)> run) {
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) {
      run(state);
    })->Unit(benchmark::kNanosecond);
  }
  // Ours once per codec, named impl:codec.
  void AddOurs(const std::string& prefix, const std::string& impl, const std::string& suffix,
               std::function<void(benchmark::State&)> run) {
    // With the prefix "encode/1MiB/", the implementation "GetBytes" and the suffix "/french", a
    // codec called NAME gives "encode/1MiB/GetBytes:NAME/french".
    for (std::string_view codec : codecs) {
      Add(prefix + impl + ":" + std::string(codec) + suffix, WithCodec(codec, run));
    }
  }
  // Registers a single row without a codec in its name. It still selects the default explicitly,
  // because the rows made by AddOurs switch codecs during the same run.
  void AddOursDefault(const std::string& prefix, const std::string& impl, const std::string& suffix,
                      std::function<void(benchmark::State&)> run) {
    Add(prefix + impl + suffix, WithCodec(defaultCodec, run));
  }
};

// Shared by the GetBytes and GetString rows of each codec; which codec does the work is settled by
// SelectCodec before the row runs, not by this object.
const K::UTF8Encoding Codec{};
// Must hold the longest encode slice and a terminating zero: 4000 + 1 bytes fit in 4096. Raise it
// along with CallSizes.
std::uint8_t outBuffer[4096];

// Registers the small-call rows of one input. Nothing is timed here: the closures run later, from
// main, so they hold the slices through shared pointers captured by value, and the rows of one
// size and direction work on the same data.
void RegisterCalls(Registry& reg, const Input& in) {
  for (std::size_t size : CallSizes) {
    const std::size_t count = size == 4000 ? SlicesAt4000 : SlicesPerSize;
    auto enc = std::make_shared<std::vector<EncodeSlice>>(EncodeSlices(in, size, count));
    auto dec = std::make_shared<std::vector<DecodeSlice>>(DecodeSlices(in, size, count));
    const std::string e = "encode/" + std::to_string(size) + "/";
    const std::string d = "decode/" + std::to_string(size) + "/";
    const std::string tail = "/" + in.name;

    // As a host calls it: with an lvalue.
    reg.AddOursDefault(e, "ToVEXLChar", tail, [enc](benchmark::State& st) {
      RunSlices(
          st, *enc,
          [](const EncodeSlice& s) {
            benchmark::DoNotOptimize(K::VEXLConvert::ToVEXLChar(s.text));
          },
          EncodeBytes);
    });
    reg.AddOursDefault(e, "UTF8String(text)", tail, [enc](benchmark::State& st) {
      RunSlices(
          st, *enc,
          [](const EncodeSlice& s) {
            // The object lives for one call, so its destruction is timed along with its
            // construction.
            K::UTF8String u(s.text);
            benchmark::DoNotOptimize(&u);
          },
          EncodeBytes);
    });
    // Built ahead of the run, one object per slice in the same order, so that construction stays
    // out of the GetUTF8String row.
    auto built = std::make_shared<std::vector<K::UTF8String>>();
    for (const EncodeSlice& s : *enc) {
      built->emplace_back(s.text);
    }
    reg.AddOursDefault(e, "GetUTF8String", tail, [enc, built](benchmark::State& st) {
      // RunSlices does not pass its index on, so this one follows it: both start at 0, advance
      // once per call and wrap at the same count. If they drifted apart, the bytes reported would
      // belong to other strings.
      std::size_t k = 0;
      RunSlices(
          st, *enc,
          [&built, &k](const EncodeSlice&) {
            const K::UTF8String& u = (*built)[k];
            u.GetUTF8String(outBuffer, u.UTF8Length());
            benchmark::DoNotOptimize(outBuffer);
            k = k + 1 == built->size() ? 0 : k + 1;
          },
          EncodeBytes);
    });
    // Goes through Add rather than AddOursDefault, as ICU does the conversion here and no codec of
    // ours needs selecting.
    reg.Add(e + "icu-road" + tail, [enc](benchmark::State& st) {
      RunSlices(
          st, *enc,
          [](const EncodeSlice& s) { benchmark::DoNotOptimize(peers::IcuRoadToVEXLChar(s.text)); },
          EncodeBytes);
    });
    // The road's unavoidable work: the byte array and the copy into the buffer.
    reg.Add(e + "floor" + tail, [enc](benchmark::State& st) {
      RunSlices(
          st, *enc,
          [](const EncodeSlice& s) {
            // The array is allocated but not filled; only the cost of the allocation is wanted.
            // Showing the pointer to DoNotOptimize stops the compiler from removing the unused new
            // and delete.
            auto* bytes = new std::uint8_t[s.utf8.size()];
            benchmark::DoNotOptimize(bytes);
            // Copies bytes encoded beforehand, so the row contains no conversion at all.
            std::memcpy(outBuffer, s.utf8.data(), s.utf8.size());
            outBuffer[s.utf8.size()] = 0;
            benchmark::DoNotOptimize(outBuffer);
            delete[] bytes;
          },
          EncodeBytes);
    });

    reg.AddOursDefault(d, "FromVEXLChar", tail, [dec](benchmark::State& st) {
      RunSlices(
          st, *dec,
          [](const DecodeSlice& s) {
            std::u16string text = K::VEXLConvert::FromVEXLChar(s.bytes.c_str());
            benchmark::DoNotOptimize(text.data());
          },
          DecodeBytes);
    });
    reg.AddOursDefault(d, "UTF8String(bytes)", tail, [dec](benchmark::State& st) {
      RunSlices(
          st, *dec,
          [](const DecodeSlice& s) {
            // Takes an explicit length, so unlike the FromVEXLChar row it hands over no
            // zero-terminated string to be measured.
            K::UTF8String u(reinterpret_cast<const std::uint8_t*>(s.bytes.data()),
                            static_cast<std::int32_t>(s.bytes.size()));
            benchmark::DoNotOptimize(&u);
          },
          DecodeBytes);
    });
    reg.Add(d + "icu-road" + tail, [dec](benchmark::State& st) {
      RunSlices(
          st, *dec,
          [](const DecodeSlice& s) {
            std::u16string text = peers::IcuRoadFromVEXLChar(s.bytes.c_str());
            benchmark::DoNotOptimize(text.data());
          },
          DecodeBytes);
    });
    // strlen, the byte array and the text, and one copy of the result.
    reg.Add(d + "floor" + tail, [dec](benchmark::State& st) {
      RunSlices(
          st, *dec,
          [](const DecodeSlice& s) {
            const std::size_t length = std::strlen(s.bytes.c_str());
            auto* bytes = new std::uint8_t[length];
            benchmark::DoNotOptimize(bytes);
            // The slice already carries its decoding, so this is an allocation where needed and a
            // copy, without decoding.
            std::u16string text(s.text.data(), s.text.size());
            benchmark::DoNotOptimize(text.data());
            delete[] bytes;
          },
          DecodeBytes);
    });
  }
}

// Registers the 1 MiB rows of one input: our functions once per codec, then the peers, then a
// plain copy. The shared pointers keep the data alive for closures that run after this function
// has returned.
void RegisterBulk(Registry& reg, const Input& in) {
  auto text = std::make_shared<std::u16string>(RepeatText(in, BulkSize));
  auto bytes = std::make_shared<std::string>(RepeatBytes(in, BulkSize));
  // Each expected result comes from its own source, as the two forms of a damaged input do not
  // convert into each other.
  auto encoded = std::make_shared<std::string>(ToUTF8(*text));
  auto decoded = std::make_shared<std::u16string>(ToUTF16(*bytes));
  // Worst cases: a unit needs at most 3 bytes, as a pair makes 4 from two units, and a byte yields
  // at most one unit. So 1,000 units get 3,001 bytes.
  auto out8 = std::make_shared<std::vector<char>>(text->size() * 3 + 1);
  auto out16 = std::make_shared<std::vector<char16_t>>(bytes->size() + 1);
  const std::string e = "encode/1MiB/";
  const std::string d = "decode/1MiB/";
  const std::string tail = "/" + in.name;
  // Can fall just short of 1 MiB: text made only of 3-byte characters stops at 349,525 of them, or
  // 1,048,575 bytes. The rates use this true length.
  const std::size_t encBytes = encoded->size();
  const std::size_t decBytes = bytes->size();

  reg.AddOurs(e, "GetBytes", tail, [text, encBytes](benchmark::State& st) {
    // The returned buffer is a temporary that dies within the statement, so allocating and freeing
    // it are both timed.
    RunBulk(st, encBytes, [&text] { benchmark::DoNotOptimize(Codec.GetBytes(*text).data()); });
  });
  reg.AddOurs(d, "GetString", tail, [bytes, decBytes](benchmark::State& st) {
    const auto* array = reinterpret_cast<const std::uint8_t*>(bytes->data());
    RunBulk(st, decBytes, [array, decBytes] {
      benchmark::DoNotOptimize(Codec.GetString(array, decBytes).data());
    });
  });

  // The constructors, as a host calls them: the text is copied into the
  // object, the bytes copied as its byte form.
  reg.AddOurs(e, "UTF8String(text)", tail, [text, encBytes](benchmark::State& st) {
    RunBulk(st, encBytes, [&text] {
      K::UTF8String u(*text);
      benchmark::DoNotOptimize(&u);
    });
  });
  // A host that hands its text over: the copy made for each call, and the
  // object's destruction, fall outside the timing.
  reg.AddOurs(e, "UTF8String(moved text)", tail, [text, encBytes](benchmark::State& st) {
    // Declared outside the loop so that each object survives its timed part and is destroyed by
    // reset during the next pause. On the first pass reset finds nothing to destroy.
    std::optional<K::UTF8String> u;
    for (auto _ : st) {
      st.PauseTiming();
      u.reset();
      std::u16string given = *text;
      st.ResumeTiming();
      u.emplace(std::move(given));
      benchmark::DoNotOptimize(&*u);
    }
    // Sets no allocation figure: a count taken around the loop, as in RunBulk, would include the
    // copy made for each pass.
    st.SetBytesProcessed(static_cast<std::int64_t>(encBytes) * st.iterations());
  });
  reg.AddOurs(d, "UTF8String(bytes)", tail, [bytes, decBytes](benchmark::State& st) {
    const auto* array = reinterpret_cast<const std::uint8_t*>(bytes->data());
    RunBulk(st, decBytes, [array, decBytes] {
      K::UTF8String u(array, static_cast<std::int32_t>(decBytes));
      benchmark::DoNotOptimize(&u);
    });
  });

  using Encoder = std::size_t (*)(const std::u16string&, char*, std::size_t);
  using Decoder = std::size_t (*)(const std::string&, char16_t*, std::size_t);
  // A null encode means that this peer gets no encode row for the input; its decode row is
  // registered regardless.
  struct Peer {
    const char* name;
    Encoder encode;
    Decoder decode;
  };
  // The utfcpp entry is decided per input: a text with a lone surrogate leaves its encoder null.
  const Peer list[] = {
      {"icu", peers::IcuEncode, peers::IcuDecode},
      {"iconv", peers::IconvEncode, peers::IconvDecode},
      {"codecvt", peers::CodecvtEncode, peers::CodecvtDecode},
      {"utfcpp", peers::UtfcppCanEncode(*text) ? peers::UtfcppEncode : nullptr,
       peers::UtfcppDecode},
      {"nowide", peers::NowideEncode, peers::NowideDecode},
  };
  for (const Peer& p : list) {
    if (p.encode != nullptr) {
      // Copies the function pointer into the closure, because `p` and `list` are gone by the time
      // the benchmark runs. The peers share out8, each overwriting what the last one wrote.
      reg.Add(e + p.name + tail, [text, out8, encBytes, f = p.encode](benchmark::State& st) {
        RunBulk(st, encBytes,
                [&] { benchmark::DoNotOptimize(f(*text, out8->data(), out8->size())); });
      });
    }
    reg.Add(d + p.name + tail, [bytes, out16, decBytes, f = p.decode](benchmark::State& st) {
      RunBulk(st, decBytes,
              [&] { benchmark::DoNotOptimize(f(*bytes, out16->data(), out16->size())); });
    });
  }
  // The yardstick for the encoders: moving the finished output without computing it.
  reg.Add(e + "memcpy" + tail, [encoded, out8, encBytes](benchmark::State& st) {
    RunBulk(st, encBytes, [&] {
      std::memcpy(out8->data(), encoded->data(), encoded->size());
      benchmark::DoNotOptimize(out8->data());
    });
  });
  reg.Add(d + "memcpy" + tail, [decoded, out16, decBytes](benchmark::State& st) {
    RunBulk(st, decBytes, [&] {
      // Two bytes per unit are copied, but the rate counts the UTF-8 input: for pure ASCII, 1 MiB
      // reported means 2 MiB written.
      std::memcpy(out16->data(), decoded->data(), decoded->size() * 2);
      benchmark::DoNotOptimize(out16->data());
    });
  });
}

} // namespace

int main(int argc, char** argv) {
  std::string corpus;
  std::vector<char*> rest;
  // Starts at 0 so that the program name stays first in `rest`, where Initialize expects it. Only
  // --corpus is taken out; other arguments pass through.
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
      corpus = argv[i] + 9;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (corpus.empty()) {
    std::fprintf(stderr, "usage: %s --corpus=DIR [benchmark flags]\n", argv[0]);
    return 2;
  }
  // Lives until main returns, and so outlasts the run, as the views held by the closures require.
  Registry reg;
  reg.codecs = utf8::AvailableCodecs();
  // Read before any benchmark has selected a codec, so it is the library's own choice for this
  // machine.
  reg.defaultCodec = std::string(utf8::ActiveCodec());
  // The lambda is called on the spot; its result, the codec names joined by commas, becomes part
  // of the report's context.
  benchmark::AddCustomContext("kestrove_codecs", [&reg] {
    std::string names;
    for (std::string_view c : reg.codecs) {
      if (!names.empty()) {
        names += ',';
      }
      names += c;
    }
    return names;
  }());
  benchmark::AddCustomContext("kestrove_default_codec", reg.defaultCodec);
  // Covers a missing directory as well as one without *.txt files, since the directory iterator
  // throws too. Either ends the program with 1, while bad usage gives 2.
  try {
    // The inputs last only as long as this loop; the closures keep their own copies of what they
    // need.
    for (const Input& in : LoadInputs(corpus)) {
      RegisterBulk(reg, in);
      RegisterCalls(reg, in);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  // Initialize takes the count by pointer and lowers it as it removes the flags it recognises.
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
