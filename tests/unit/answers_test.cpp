/*
 * Checks three functions that turn what was read from the user into answers: start_answer gives
 * the text a sequence starts with, stages_answer says whether stages are shown, and character_size
 * gives the byte count of a character from its first byte. The tests share no state; each walks a
 * table of its own and names the row in a trace, so a failure points at its input.
 */
#include "dialogue/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Answers, TheFirstStartsWithANumbersTextAndTellsOfAllButZeroAndOne) {
  struct Case {
    const char* name;
    StartRead read;
    std::string start;
    Told told;
  };
  // The two rows that are not numbers carry 1 and still want "0", so a start taken from the value
  // without looking at the kind would fail here.
  const std::vector<Case> cases = {
      {"0", {StartRead::Kind::kNumber, 0}, "0", Told::kNothing},
      {"1", {StartRead::Kind::kNumber, 1}, "1", Told::kNothing},
      {"7", {StartRead::Kind::kNumber, 7}, "7", Told::kNotNamed},
      {"-1", {StartRead::Kind::kNumber, -1}, "-1", Told::kNotNamed},
      {"the lowest", {StartRead::Kind::kNumber, -32768}, "-32768", Told::kNotNamed},
      {"not a number", {StartRead::Kind::kNotNumber, 1}, "0", Told::kNotNamed},
      {"the end of input", {StartRead::Kind::kEnded, 1}, "0", Told::kEnded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StartAnswer got = start_answer(c.read);
    EXPECT_EQ(got.start, c.start);
    EXPECT_EQ(got.told, c.told);
  }
}

TEST(Answers, TheSecondShowsTheStagesForYesAndTellsOfWhatItDoesNotName) {
  struct Case {
    const char* character;
    Language language;
    bool stages;
    Told told;
  };
  constexpr Language kRu = Language::kRussian;
  constexpr Language kNone = Language::kUntranslated;
  // The Cyrillic letters count only in Russian, while y and n work in both languages. "\xd0" is
  // the first byte of "д" without its second, so it must be told of as not named. An empty string
  // stands for the end of input.
  const std::vector<Case> cases = {
      {"y", kNone, true, Told::kNothing},   {"Y", kNone, true, Told::kNothing},
      {"n", kNone, false, Told::kNothing},  {"N", kNone, false, Told::kNothing},
      {"x", kNone, false, Told::kNotNamed}, {"д", kNone, false, Told::kNotNamed},
      {"н", kNone, false, Told::kNotNamed}, {"", kNone, false, Told::kEnded},
      {"д", kRu, true, Told::kNothing},     {"Д", kRu, true, Told::kNothing},
      {"y", kRu, true, Told::kNothing},     {"Y", kRu, true, Told::kNothing},
      {"н", kRu, false, Told::kNothing},    {"Н", kRu, false, Told::kNothing},
      {"n", kRu, false, Told::kNothing},    {"N", kRu, false, Told::kNothing},
      {"ж", kRu, false, Told::kNotNamed},   {"\xd0", kRu, false, Told::kNotNamed},
      {"x", kRu, false, Told::kNotNamed},   {"", kRu, false, Told::kEnded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.character) + (c.language == kRu ? " in Russian" : ""));
    const StagesAnswer got = stages_answer(c.character, c.language);
    EXPECT_EQ(got.stages, c.stages);
    EXPECT_EQ(got.told, c.told);
  }
}

TEST(Answers, ACharacterOfUtf8HasTheBytesItsFirstSays) {
  struct Case {
    unsigned char lead;
    bool utf8;
    std::size_t size;
  };
  // The rows sit on the edges of the ranges: c2 to df begin two bytes, e0 to ef three and f0 to f4
  // four. Bytes that begin no valid character, such as 80, c1 and f5, give 1.
  const std::vector<Case> cases = {
      {'y', true, 1},  {0x7f, true, 1}, {0x80, true, 1}, {0xc1, true, 1},  {0xc2, true, 2},
      {0xd0, true, 2}, {0xdf, true, 2}, {0xe0, true, 3}, {0xef, true, 3},  {0xf0, true, 4},
      {0xf4, true, 4}, {0xf5, true, 1}, {0xff, true, 1}, {0xd0, false, 1}, {0xf0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lead) + (c.utf8 ? " in UTF-8" : " in one byte"));
    EXPECT_EQ(character_size(c.lead, c.utf8), c.size);
  }
}

}  // namespace
