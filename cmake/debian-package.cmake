# The Debian package: the program, stripped, in /usr/bin, its manual page compressed, and in
# /usr/share/doc/posl the licence in Debian's machine-readable copyright format and a changelog,
# as Debian's policy asks of a native package; made with `cpack -G DEB`. Depends comes from what
# the program links, through dpkg-shlibdeps, which reads the symbols files of the packages of
# the target architecture (for a cross-build, libc6:ARCH and libstdc++6:ARCH).
find_program(GZIP_COMMAND gzip REQUIRED)
find_program(DPKG_COMMAND dpkg REQUIRED)
set(POSL_DEBIAN_ARCH "" CACHE STRING "Debian's name of the architecture built for, such as arm64")
if(NOT POSL_DEBIAN_ARCH)
  execute_process(COMMAND ${DPKG_COMMAND} --print-architecture OUTPUT_VARIABLE POSL_DEBIAN_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set(doc ${CMAKE_CURRENT_BINARY_DIR}/debian-doc)
file(MAKE_DIRECTORY ${doc})

# The licence, each of its lines indented and each blank line a dot, as the format wants.
file(STRINGS LICENSE licence_lines)
list(REMOVE_AT licence_lines 0 1 2 3)  # the title and the copyright line, said above
set(licence_text "")
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    string(APPEND licence_text " .\n")
  else()
    string(APPEND licence_text " ${line}\n")
  endif()
endforeach()
file(WRITE ${doc}/copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: posl

Files: *
Copyright: 2026 The posl authors
License: Expat
${licence_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)

file(WRITE ${doc}/changelog "posl (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}: the program as Debian packages, static Linux programs, macOS
    programs and the Windows archive.

 -- ${POSL_MAINTAINER}  Wed, 23 Dec 2026 12:00:00 +0000
")
# Compressed as Debian's tools do: at the highest level and without a time stamp.
add_custom_command(OUTPUT ${doc}/posl.1.gz ${doc}/changelog.gz
                   COMMAND ${GZIP_COMMAND} -9nc ${CMAKE_CURRENT_BINARY_DIR}/posl.1 > ${doc}/posl.1.gz
                   COMMAND ${GZIP_COMMAND} -9nc ${doc}/changelog > ${doc}/changelog.gz
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/posl.1 ${doc}/changelog VERBATIM)
add_custom_target(debian_doc ALL DEPENDS ${doc}/posl.1.gz ${doc}/changelog.gz)
install(FILES ${doc}/posl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${doc}/copyright ${doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME posl)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${POSL_DEBIAN_ARCH})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${POSL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis is the project's description; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "posl answers an exercise in combinatorics on words: find a sequence of 50
zeros and ones in which no segment occurs three times in a row. It asks for
the first digit and whether to show each stage, then appends to the sequence
its complement until it holds at least 50 characters, pausing for a key after
each stage shown, and prints the result: from 0, the first 64 characters of
the Thue-Morse word. Its dialogue is in Russian written in Latin letters.")
include(CPack)
