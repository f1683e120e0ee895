# The program on Windows: its pause is the console's own.
add_library(posl_pause STATIC ${PROJECT_SOURCE_DIR}/src/dialogue/pause/pause_windows.cpp)
target_include_directories(posl_pause PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(posl_pause PRIVATE posl_build_flags)
add_library(posl_console STATIC ${PROJECT_SOURCE_DIR}/src/dialogue/console_windows.cpp)
target_link_libraries(posl_console PUBLIC posl_dialogue_parts PRIVATE posl_build_flags)
posl_program(posl)

if(MINGW)
  # The Windows program must run by itself: no MinGW runtime DLLs beside it. What is shipped
  # carries no debug sections or symbols; a Debug build keeps them. The link's map says which
  # files went into it (tools/linked.py).
  target_link_options(posl PRIVATE -static $<$<CONFIG:Release,MinSizeRel>:-s>
                      "-Wl,-Map=${CMAKE_CURRENT_BINARY_DIR}/posl.map")
endif()

# The version details of the file's properties, and the manifest that tells Windows which of its
# versions the program knows and that it runs with the user's own rights.
enable_language(RC)
configure_file(windows/posl.exe.manifest.in posl.exe.manifest @ONLY)
configure_file(windows/posl.rc.in posl.rc @ONLY)
target_sources(posl PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/posl.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/posl.rc PROPERTIES OBJECT_DEPENDS
                            ${CMAKE_CURRENT_BINARY_DIR}/posl.exe.manifest)
if(MSVC)
  target_link_options(posl PRIVATE /MANIFEST:NO)
endif()

# The release archive: posl.exe, a guide for Windows users and the licence, side by side, as
# README.txt and LICENSE.txt, so that Windows opens them, with CRLF line ends; the guide has a
# byte order mark besides, so that every Notepad shows it as it is.
string(ASCII 239 187 191 byte_order_mark)
file(READ windows/README.txt.in readme)
file(CONFIGURE OUTPUT README.txt CONTENT "${byte_order_mark}${readme}" @ONLY NEWLINE_STYLE CRLF)
file(READ LICENSE licence)
file(CONFIGURE OUTPUT LICENSE.txt CONTENT "${licence}" NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS windows/README.txt.in LICENSE)
install(TARGETS posl RUNTIME DESTINATION .)
# With MinGW-w64 the program holds its runtime: LIBRARIES.txt says what it holds of others' code,
# NOTICES.txt has the notices that their licences ask for, both from what its link's map says went
# in (tools/linked.py), made again at each link.
if(MINGW)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(TARGET posl POST_BUILD
                     COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/linked.py write win32
                             ${CMAKE_CURRENT_BINARY_DIR} - ${CMAKE_CURRENT_BINARY_DIR}/posl.map
                     BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/LIBRARIES.txt
                                ${CMAKE_CURRENT_BINARY_DIR}/NOTICES.txt VERBATIM)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LIBRARIES.txt ${CMAKE_CURRENT_BINARY_DIR}/NOTICES.txt
          DESTINATION .)
endif()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
        DESTINATION .)
posl_release_file(CPACK_PACKAGE_FILE_NAME zip FOLDER)
set(CPACK_POSL_KIND zip)
posl_release_file(CPACK_POSL_PACKAGE zip)
include(cmake/pack.cmake)
