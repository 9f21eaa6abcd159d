/*
 * Checks that complete escapes are decoded and others kept.
 */
#include "core/base/percent_decoding.h"

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

TEST(PercentDecoded, DecodesOnlyWholeEscapes) {
  // "%zz" lacks hexadecimal digits and "%4" ends one short.
  EXPECT_EQ(percent_decoded("a%40b%2Fc%zz%4"), "a@b/c%zz%4");
}

}  // namespace
}  // namespace nuvrel
