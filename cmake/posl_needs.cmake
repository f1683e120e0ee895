set(POSL_SKIP_TESTS "" CACHE STRING
    "What the tests are to do without: a list of windows, valgrind, clang-tidy, cppcheck, \
shellcheck, flake8, benchmark, man, port")

# Sets skip_<need> to whether the tests that need `need` are left out: when POSL_SKIP_TESTS names
# it, or when `found` is false, for the reason `why`, which says how to have them. They are then
# still added, disabled, so that ctest names each one.
function(posl_needs need found why)
  set(skip TRUE)
  if(need IN_LIST POSL_SKIP_TESTS)
    message(STATUS "posl: skipping the tests that need ${need}, as POSL_SKIP_TESTS asks")
  elseif(NOT found)
    message(STATUS "posl: the tests that need ${need} are disabled: ${why}")
  else()
    set(skip FALSE)
  endif()
  set(skip_${need} ${skip} PARENT_SCOPE)
endfunction()
