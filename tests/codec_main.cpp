// Runs the test suite with one codec: --codec=NAME (default: the one the
// library would choose). Exits with 77, which CTest reports as skipped, when
// this build or CPU cannot run that codec.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "utf8/Dispatch.h"
#include "utf8/Kernels.h"

namespace utf8 = Talvo::VEXL::Utility::Kestrove::utf8;

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--codec=", 8) == 0) {
      const std::string name = argv[i] + 8;
      if (!utf8::SelectCodec(name)) {
        bool built = false;
        for (const utf8::Kernel& k : utf8::Kernels) {
          built = built || k.codec->name == name;
        }
        std::printf("codec %s: %s: skipped\n", name.c_str(),
                    built ? "this CPU lacks a feature it needs"
                          : "not built for this CPU family or with KESTROVE_SCALAR_ONLY");
        return 77;
      }
    }
  }
  std::printf("codec: %.*s\n", static_cast<int>(utf8::ActiveCodec().size()),
              utf8::ActiveCodec().data());
  return RUN_ALL_TESTS();
}
