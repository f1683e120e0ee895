// The tests' own search for a segment three times in a row, which the dialogue's tests trust:
// it must find one wherever there is one. Run once, not for every build of the program.
#include <gtest/gtest.h>

#include "cube_search.h"

namespace {

TEST(Oracle, CubeSearchFindsCubes) {
  for (const char* s : {"000", "1011011011", "01101001011011011"}) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(has_cube(s));
  }
  EXPECT_FALSE(has_cube("00100"));
}

}  // namespace
