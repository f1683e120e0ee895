# The program on POSIX hosts: its pause is a wait of its own, made of small pieces, of which the
# pure ones (the splitting of bytes into keys, the kinds of signal) are a library of their own,
# tested alone.
add_library(posl_pause_parts STATIC ${PROJECT_SOURCE_DIR}/src/dialogue/pause/key_split.cpp
                                    ${PROJECT_SOURCE_DIR}/src/dialogue/pause/signal_kinds_posix.cpp)
target_include_directories(posl_pause_parts PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(posl_pause_parts PRIVATE posl_build_flags)

# posl_pause_library(NAME [DEFINITIONS DEFINITION...]): the wait, as the library NAME, built with
# the DEFINITIONS given: posl_pause, and its variants for the tests.
function(posl_pause_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" DEFINITIONS)
  set(dir ${PROJECT_SOURCE_DIR}/src/dialogue/pause)
  add_library(${name} STATIC ${dir}/pause_posix.cpp ${dir}/terminal_posix.cpp
                             ${dir}/signal_guard_posix.cpp ${dir}/foreground_only_posix.cpp
                             ${dir}/input_sleep_posix.cpp)
  target_link_libraries(${name} PUBLIC posl_pause_parts PRIVATE posl_build_flags)
  target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
endfunction()

posl_pause_library(posl_pause)
add_library(posl_console STATIC ${PROJECT_SOURCE_DIR}/src/dialogue/console_posix.cpp)
target_link_libraries(posl_console PUBLIC posl_dialogue_parts PRIVATE posl_build_flags)
posl_program(posl)

install(TARGETS posl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
option(POSL_DEBIAN_PACKAGE "Install as a Debian package has it, and make one with CPack" OFF)
if(POSL_DEBIAN_PACKAGE)
  include(cmake/debian-package.cmake)
else()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/posl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The tests drive the program from this host; a Windows build is tested here under Wine.
if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
  add_subdirectory(bench)
  find_package(GTest QUIET)
  find_package(Python3 QUIET COMPONENTS Interpreter)
  include(cmake/posl_pytest.cmake)
  if(GTest_FOUND AND Python3_FOUND AND PYTEST_COMMAND)
    add_subdirectory(tests)
    include(cmake/lint.cmake)
  else()
    message(STATUS "posl: tests not configured: they need GoogleTest, Python 3 and pytest "
                   "(Debian: libgtest-dev python3 python3-pytest)")
  endif()
endif()
