#include "sequence/inv_posl.h"

#include <cstddef>
#include <string>

std::string inv_posl(std::string posl) {
  // A comparison rather than a branch per character lets the compiler vectorise this loop.
  char* const data = posl.data();
  const std::size_t size = posl.size();
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>('0' + (data[i] != '1'));
  }
  return posl;  // a by-value parameter is moved out, not copied
}
