/*
 * Compares three adjacent equal-length blocks at each position, shortest blocks first, so strings
 * under three characters hold none.
 */
#include "cube_search.h"

#include <cstddef>
#include <string>

bool has_cube(const std::string& s) {
  for (std::size_t len = 1; 3 * len <= s.size(); ++len) {
    for (std::size_t i = 0; i + 3 * len <= s.size(); ++i) {
      if (s.compare(i, len, s, i + len, len) == 0 && s.compare(i, len, s, i + 2 * len, len) == 0) {
        return true;
      }
    }
  }
  return false;
}
