#ifndef POSL_DIALOGUE_EXERCISE_H_
#define POSL_DIALOGUE_EXERCISE_H_

#include <cstddef>

// The exercise's one number, said here alone: the sequence grows until it holds at least this
// many characters. The texts name it through "%s", and the build reads it from this line for the
// manual pages and the guides.
constexpr std::size_t kLength = 50;

#endif  // POSL_DIALOGUE_EXERCISE_H_
