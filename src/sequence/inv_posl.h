#ifndef POSL_SEQUENCE_INV_POSL_H_
#define POSL_SEQUENCE_INV_POSL_H_

#include <string>

// Returns the complement of `posl`: every '1' becomes '0' and every other character, '0' included,
// becomes '1'. The result has the same length; the empty sequence yields the empty sequence.
std::string inv_posl(std::string posl);

#endif  // POSL_SEQUENCE_INV_POSL_H_
