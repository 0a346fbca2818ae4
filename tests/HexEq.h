#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"

namespace kestrove_test {

// ASSERT_PRED_FORMAT2(HexEq, got, want): equal units, shown in hex only when
// they differ. The sweeps compare millions of conversions, and formatting
// both sides of each took nine tenths of their time.
template <typename Got, typename Want>
testing::AssertionResult HexEq(const char* gotExpr, const char* wantExpr, const Got& got,
                               const Want& want) {
  if (std::equal(got.begin(), got.end(), want.begin(), want.end())) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << gotExpr << " is " << Hex(got) << "\n"
                                     << wantExpr << " is " << Hex(want) << "\n";
}

} // namespace kestrove_test
