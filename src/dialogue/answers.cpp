/*
 * Turns what was read for each question into the value the run uses and a note of what to tell the
 * user, without reading or writing anything itself. Input that ended or could not be understood
 * still becomes a usable default: start 0, or stages hidden.
 */
#include "dialogue/answers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "dialogue/catalogue.h"
#include "dialogue/utf8.h"

StartAnswer start_answer(StartRead read) {
  switch (read.kind) {
    case StartRead::Kind::kNumber:
      // Numbers other than 0 and 1 are kept, not replaced: -5 gives the start "-5" with kNotNamed.
      return {std::to_string(read.number),
              read.number == 0 || read.number == 1 ? Told::kNothing : Told::kNotNamed};
    case StartRead::Kind::kNotNumber:
      return {"0", Told::kNotNamed};
    case StartRead::Kind::kEnded:
      break;
  }
  return {"0", Told::kEnded};
}

StagesAnswer stages_answer(std::string_view character, Language language) {
  if (character.empty()) {
    return {false, Told::kEnded};
  }
  constexpr std::array<std::string_view, 2> kYes = {"y", "Y"};
  constexpr std::array<std::string_view, 2> kNo = {"n", "N"};
  constexpr std::array<std::string_view, 2> kRussianYes = {"\xd0\xb4", "\xd0\x94"};  // д Д
  constexpr std::array<std::string_view, 2> kRussianNo = {"\xd0\xbd", "\xd0\x9d"};   // н Н
  const auto is_in = [character](const auto& named) {
    return std::find(named.begin(), named.end(), character) != named.end();
  };
  const bool russian = language == Language::kRussian;
  if (is_in(kYes) || (russian && is_in(kRussianYes))) {
    return {true, Told::kNothing};
  }
  // Unless the language is Russian, д hides the stages as kNotNamed.
  return {false, is_in(kNo) || (russian && is_in(kRussianNo)) ? Told::kNothing : Told::kNotNamed};
}

std::size_t character_size(unsigned char lead, bool utf8) {
  if (!utf8 || lead < utf8::kLeadOfTwo || lead > utf8::kLastLead) {
    return 1;
  }
  // The bounds rise, so the first that lies above the lead decides: 0xd0, which starts д, gives 2.
  return lead < utf8::kLeadOfThree ? 2 : lead < utf8::kLeadOfFour ? 3 : 4;
}
