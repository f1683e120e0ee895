/*
 * Checks the lookup of translated texts, the order of the Russian table behind it, and the filling
 * of %s places with values. The lookup rows take texts from the start, middle and end of the table
 * and some that it lacks, which must come back unchanged.
 */
#include "dialogue/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogue/texts.h"

namespace {

TEST(Catalogue, GivesTheTranslationOfEachTextOrTheTextItself) {
  struct Case {
    const char* name;
    Language language;
    const char* text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"untranslated", Language::kUntranslated, texts::kPrompt, texts::kPrompt},
      {"the first text", Language::kRussian, texts::kStartTakes,
       "      целое число от -32768 до 32767; его запись начинает последовательность,\n"
       "      всё другое начинает её с 0\n"},
      {"one in the middle", Language::kRussian, texts::kStageLength, "длина = "},
      {"the last text", Language::kRussian, texts::kStagesEnded,
       "posl: ввод кончился; шаги не показываются"},
      {"another", Language::kRussian, texts::kPrompt,
       "Для продолжения нажмите любую клавишу . . ."},
      {"a text that it lacks", Language::kRussian, "posl", "posl"},
      {"before the first", Language::kRussian, " ", " "},
      {"past the last", Language::kRussian, "~", "~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(translated(c.language, c.text), c.want);
  }
}

TEST(Catalogue, HasEveryTextSortedOnce) {
  const catalogue::Table& table = catalogue::kRu;
  // With an empty table the loop below would compare nothing and pass.
  ASSERT_GT(table.size, 0U);
  for (std::size_t at = 1; at < table.size; ++at) {
    SCOPED_TRACE(table.entries[at].text);
    // Strictly less rules out duplicates as well as disorder, since strcmp gives 0 for equal
    // texts.
    EXPECT_LT(std::strcmp(table.entries[at - 1].text, table.entries[at].text), 0);
  }
}

TEST(Catalogue, FillsEachPlaceInTurn) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> values;
    std::string want;
  };
  // Filling "%s %s" with "%s" and "y" must give "%s y"; a search that began again inside the
  // inserted value would give "y %s".
  const std::vector<Case> cases = {
      {"none", "abc", {}, "abc"},
      {"a value that nothing takes", "abc", {"x"}, "abc"},
      {"one", "a %s b", {"x"}, "a x b"},
      {"at the ends", "%s-%s", {"x", "y"}, "x-y"},
      {"a place past the last value stays", "%s %s", {"x"}, "x %s"},
      {"a value with %s in it is not filled again", "%s %s", {"%s", "y"}, "%s y"},
      {"a lone percent", "100% %s", {"x"}, "100% x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The length of a braced list is fixed in the source, so the number of values picks one of
    // three written calls. A row with three values would fall to the last branch and be filled
    // with none.
    if (c.values.size() == 2) {
      EXPECT_EQ(filled(c.text, {c.values[0], c.values[1]}), c.want);
    } else if (c.values.size() == 1) {
      EXPECT_EQ(filled(c.text, {c.values[0]}), c.want);
    } else {
      EXPECT_EQ(filled(c.text, {}), c.want);
    }
  }
}

}  // namespace
