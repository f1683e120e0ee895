# What tools/packages, the list of what the build and the tests need, tells the build: the names
# under which POSL_SKIP_TESTS leaves tests out (posl_skip_names), and where Zig lies
# (posl_installed_zig). A row's fields: its lists, what shows it is there, its package, its skip
# name, its content.
file(STRINGS ${PROJECT_SOURCE_DIR}/tools/packages package_rows REGEX "^[a-z]")
set(posl_skip_names "")
foreach(row IN LISTS package_rows)
  string(REGEX MATCHALL "[^ ]+" fields "${row}")
  list(GET fields 1 what)
  list(GET fields 2 package)
  list(GET fields 3 skip_name)
  if(NOT skip_name STREQUAL "-" AND NOT skip_name IN_LIST posl_skip_names)
    list(APPEND posl_skip_names ${skip_name})
  endif()
  if(package MATCHES "^npm:")
    set(posl_installed_zig ${what})
  endif()
endforeach()

string(JOIN ", " skip_names_said ${posl_skip_names})
set(POSL_SKIP_TESTS "" CACHE STRING "What the tests are to do without: a list of ${skip_names_said}")
foreach(name IN LISTS POSL_SKIP_TESTS)
  if(NOT name IN_LIST posl_skip_names)
    message(FATAL_ERROR "POSL_SKIP_TESTS names '${name}', which is none of: ${skip_names_said}")
  endif()
endforeach()

# Sets skip_<need> to whether the tests that need `need` are left out: when POSL_SKIP_TESTS names
# it, or when `found` is false, for the reason `why`, which says how to have them. They are then
# still added, disabled, so that ctest names each one.
function(posl_needs need found why)
  if(NOT need IN_LIST posl_skip_names)
    message(FATAL_ERROR "posl_needs(${need}): tools/packages gives no test tool that skip name")
  endif()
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
