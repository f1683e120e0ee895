#ifndef POSL_DIALOGUE_ANSWERS_H_
#define POSL_DIALOGUE_ANSWERS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogue/catalogue.h"

// What the answers to the two questions become, and whether the user is to be told: when an
// answer is not one that its question names, or input ended before it.
enum class Told : unsigned char { kNothing, kNotNamed, kEnded };

// What was read for the first question.
struct StartRead {
  enum class Kind : unsigned char { kNumber, kNotNumber, kEnded } kind = Kind::kEnded;
  std::int16_t number = 0;  // for kNumber
};

struct StartAnswer {
  std::string start;  // the text that starts the sequence
  Told told = Told::kNothing;
};

// A number starts the sequence with its decimal text, anything else with 0; the question names 0
// and 1.
StartAnswer start_answer(StartRead read);

struct StagesAnswer {
  bool stages = false;
  Told told = Told::kNothing;
};

// `character`, the answer's first character after white space ("" when input ended), shows the
// stages when it is y or Y, or in Russian д or Д; the question names these and n, N (н, Н).
StagesAnswer stages_answer(std::string_view character, Language language);

// How many bytes the character that starts with `lead` has: in UTF-8 a whole character, else one.
std::size_t character_size(unsigned char lead, bool utf8);

#endif  // POSL_DIALOGUE_ANSWERS_H_
