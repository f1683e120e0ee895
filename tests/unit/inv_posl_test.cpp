#include "sequence/inv_posl.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::string in;
  std::string want;
};

// Flips 0 and 1 by hand, one character at a time, for the long rows.
std::string flipped(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '1' ? '0' : '1';
  return out;
}

std::string pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i * 7 % 5 < 2) ? '1' : '0';
  return s;
}

TEST(InvPosl, ComplementsEveryCharacter) {
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"zero", "0", "1"},
      {"one", "1", "0"},
      {"four", "0110", "1001"},
      {"eight", "01101001", "10010110"},
      {"digit other than 0 and 1", "7", "1"},
      {"other digit then one", "71", "10"},
      {"sign and digits", "-32768", "111111"},
      {"letters and bytes", std::string("a1\0\xff 1", 6), "101110"},
      {"32767 characters", pattern(32767), flipped(pattern(32767))},
      {"32768 characters", pattern(32768), flipped(pattern(32768))},
      {"65537 characters", pattern(65537), flipped(pattern(65537))},
      {"1 MiB of ones", std::string(1 << 20, '1'), std::string(1 << 20, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inv_posl(c.in), c.want);
  }
}

// It works on a copy of its own, so the caller's sequence cannot change: a reference in its place
// could change it, and fails to build here.
static_assert(std::is_same_v<decltype(&inv_posl), std::string (*)(std::string)>,
              "inv_posl takes the sequence by value");

}  // namespace
