#ifndef POSL_TESTS_RUNS_CUBE_SEARCH_H_
#define POSL_TESTS_RUNS_CUBE_SEARCH_H_

#include <string>

// Whether some segment of `s` occurs three times in a row, by trying every place and length.
bool has_cube(const std::string& s);

#endif  // POSL_TESTS_RUNS_CUBE_SEARCH_H_
