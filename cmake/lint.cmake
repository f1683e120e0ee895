# Every linter's test carries the label lint.
# Static analysis of the program's own sources, with the flags that this build compiles them with
# (compile_commands.json); once is enough, so not in a sanitized build. The Windows wait is
# analysed for its own host, with the flags of the Windows build.
if(NOT POSL_SANITIZE)
  file(GLOB_RECURSE posl_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
  set(windows_sources ${posl_sources})
  list(FILTER posl_sources EXCLUDE REGEX "_windows\\.cpp$")
  list(FILTER windows_sources INCLUDE REGEX "_windows\\.cpp$")
  find_program(CLANG_TIDY_COMMAND clang-tidy)
  posl_needs(clang-tidy "${CLANG_TIDY_COMMAND}" "clang-tidy not found (Debian: clang-tidy)")
  add_test(NAME lint.clang-tidy
           COMMAND ${CLANG_TIDY_COMMAND} --quiet -p ${PROJECT_BINARY_DIR} ${posl_sources})

  # clang takes the target from the MinGW-w64 compiler's name and finds its C headers, but not
  # those of its C++ library, which g++ -v names.
  find_program(MINGW_CXX i686-w64-mingw32-g++)
  set(mingw_cxx_includes)
  if(MINGW_CXX)
    execute_process(COMMAND ${MINGW_CXX} -E -x c++ - -v INPUT_FILE /dev/null OUTPUT_QUIET
                    ERROR_VARIABLE mingw_search)
    string(REGEX MATCHALL "\n [^\n]*/c\\+\\+[^\n]*" mingw_dirs "${mingw_search}")
    foreach(dir IN LISTS mingw_dirs)
      string(STRIP "${dir}" dir)
      list(APPEND mingw_cxx_includes --extra-arg=-isystem${dir})
    endforeach()
  endif()
  get_filename_component(windows_dir "${POSL_WINDOWS_EXE}" DIRECTORY)
  add_test(NAME lint.clang-tidy-windows
           COMMAND ${CLANG_TIDY_COMMAND} --quiet -p ${windows_dir} ${mingw_cxx_includes}
                   ${windows_sources})
  # One clang-tidy reads every file in turn, with its analyser's slower checks.
  set_tests_properties(lint.clang-tidy PROPERTIES DISABLED ${skip_clang-tidy} LABELS lint
                                                  TIMEOUT 900)
  set_tests_properties(lint.clang-tidy-windows PROPERTIES LABELS "lint;windows" TIMEOUT 900)
  if("windows" IN_LIST POSL_SKIP_TESTS OR NOT POSL_WINDOWS_EXE OR NOT mingw_cxx_includes)
    set_tests_properties(lint.clang-tidy-windows PROPERTIES DISABLED TRUE)
  else()
    set_tests_properties(lint.clang-tidy-windows PROPERTIES DISABLED ${skip_clang-tidy})
  endif()

  find_program(CPPCHECK_COMMAND cppcheck)
  posl_needs(cppcheck "${CPPCHECK_COMMAND}" "cppcheck not found (Debian: cppcheck)")
  # Newer versions say when they cut the analysis of a function with many branches short.
  add_test(NAME lint.cppcheck
           COMMAND ${CPPCHECK_COMMAND} --quiet --error-exitcode=1 --std=c++17 --inline-suppr
                   --enable=warning,style,performance,portability --suppress=missingIncludeSystem
                   --suppress=normalCheckLevelMaxBranches
                   --project=${PROJECT_BINARY_DIR}/compile_commands.json
                   --file-filter=${PROJECT_SOURCE_DIR}/src/*)
  set_tests_properties(lint.cppcheck PROPERTIES DISABLED ${skip_cppcheck} LABELS lint)
endif()

# The shell tools and the Python, each with its own linter; the scripts made from templates
# (posl_script) as they run, their values filled in.
find_program(SHELLCHECK_COMMAND shellcheck)
posl_needs(shellcheck "${SHELLCHECK_COMMAND}" "shellcheck not found (Debian: shellcheck)")
get_property(made_scripts GLOBAL PROPERTY posl_scripts)
add_test(NAME lint.shellcheck
         COMMAND ${SHELLCHECK_COMMAND} --external-sources tools/run tools/run-tests tools/release
                 tools/sign tools/install.bash .ci/run ${made_scripts}
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(lint.shellcheck PROPERTIES DISABLED ${skip_shellcheck} LABELS lint)
find_program(FLAKE8_COMMAND flake8)
posl_needs(flake8 "${FLAKE8_COMMAND}" "flake8 not found (Debian: flake8)")
file(GLOB_RECURSE python_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*.py
     ${PROJECT_SOURCE_DIR}/tools/*.py)
add_test(NAME lint.flake8 COMMAND ${FLAKE8_COMMAND} ${python_sources} tools/speed tools/mutate
                                  tools/stress tools/ctest-progress tools/buildinfo
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(lint.flake8 PROPERTIES DISABLED ${skip_flake8} LABELS lint)

# The faults that tools/mutate plants, against the code as it is now: each must still be there.
add_test(NAME lint.faults COMMAND Python3::Interpreter tools/mutate --check
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(lint.faults PROPERTIES LABELS lint)
