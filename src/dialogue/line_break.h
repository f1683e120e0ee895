#ifndef POSL_DIALOGUE_LINE_BREAK_H_
#define POSL_DIALOGUE_LINE_BREAK_H_

#include <cstddef>
#include <string>
#include <string_view>

// `line`, of UTF-8 characters each one column wide, broken into lines of at most `width` columns
// by putting a line end for a space: as few lines as filling each in turn gives, the words and
// their order unchanged. A word wider than `width` stays whole on a line of its own; a width of 0
// breaks nothing.
std::string broken_to_fit(std::string_view line, std::size_t width);

#endif  // POSL_DIALOGUE_LINE_BREAK_H_
