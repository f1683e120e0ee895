#include "sequence/inv_posl.h"

#include <cstddef>
#include <string>

// Where the build found that the toolchain can, the loop is built twice, for AVX2 and for the
// baseline, and the loader picks the one this processor runs best: AVX2 halves the instructions
// per byte. Elsewhere the plain loop still vectorises for the baseline.
#ifdef POSL_TARGET_CLONES
#define POSL_WIDEST_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define POSL_WIDEST_VECTORS
#endif

POSL_WIDEST_VECTORS std::string inv_posl(std::string posl) {
  // A comparison rather than a branch per character lets the compiler vectorise this loop.
  char* const data = posl.data();
  const std::size_t size = posl.size();
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>('0' + (data[i] != '1'));
  }
  return posl;  // a by-value parameter is moved out, not copied
}
