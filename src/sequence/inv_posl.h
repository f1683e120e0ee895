#ifndef POSL_SEQUENCE_INV_POSL_H_
#define POSL_SEQUENCE_INV_POSL_H_

#include <string>

// Returns `posl` with each '1' made '0' and every other character made '1' (any length, "" too).
std::string inv_posl(std::string posl);

#endif  // POSL_SEQUENCE_INV_POSL_H_
