#include "dialogue/line_break.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "dialogue/utf8.h"

namespace {

// The columns of UTF-8 text: its bytes but those that continue a character.
std::size_t columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return !utf8::follows(static_cast<unsigned char>(c));
  }));
}

}  // namespace

std::string broken_to_fit(std::string_view line, std::size_t width) {
  if (width == 0) {
    return std::string(line);
  }
  std::string out;
  std::size_t used = 0;  // the columns of the line being filled
  bool first = true;
  for (;;) {
    const std::string_view::size_type space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::size_t wide = columns(word);
    if (!first) {
      const bool fits = used + 1 + wide <= width;
      out += fits ? ' ' : '\n';
      used = fits ? used + 1 + wide : wide;
    } else {
      used = wide;
    }
    out += word;
    first = false;
    if (space == std::string_view::npos) {
      return out;
    }
    line.remove_prefix(space + 1);
  }
}
