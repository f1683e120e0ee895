# The Debian package: the program, stripped, in /usr/bin, its manual page compressed, and in
# /usr/share/doc/posl the licence in Debian's machine-readable copyright format and a changelog,
# as Debian's policy asks of a native package; `cpack` makes it. Depends comes from what
# the program links, through dpkg-shlibdeps, which reads the symbols files of the packages of
# the target architecture (for a cross-build, libc6:ARCH and libstdc++6:ARCH).
find_program(GZIP_COMMAND gzip REQUIRED)
find_program(DPKG_COMMAND dpkg REQUIRED)
set(POSL_DEBIAN_ARCH "" CACHE STRING "Debian's name of the architecture built for, such as arm64")
if(NOT POSL_DEBIAN_ARCH)
  execute_process(COMMAND ${DPKG_COMMAND} --print-architecture OUTPUT_VARIABLE POSL_DEBIAN_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
# dpkg-buildflags leaves out -ffile-prefix-map where the build's path holds a character that it
# would have to quote, such as a space: it is given here as dpkg-buildflags gives it, so that the
# path does not reach the debug information, from which the build ID is made, on any path.
if(NOT CMAKE_CXX_FLAGS MATCHES "-ffile-prefix-map=")
  target_compile_options(posl_build_flags INTERFACE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
endif()
set(doc ${CMAKE_CURRENT_BINARY_DIR}/debian-doc)
set(debian ${CMAKE_CURRENT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${doc} ${debian})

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

file(WRITE ${debian}/changelog "posl (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}: the program as Debian packages, static Linux programs, macOS
    programs and the Windows archive.

 -- ${POSL_MAINTAINER}  ${POSL_CHANGELOG_DATE}
")
# Compressed as Debian's tools do: at the highest level and without a time stamp.
file(MAKE_DIRECTORY ${doc}/ru)
add_custom_command(OUTPUT ${doc}/posl.1.gz ${doc}/ru/posl.1.gz ${doc}/changelog.gz
                   COMMAND ${GZIP_COMMAND} -9nc ${CMAKE_CURRENT_BINARY_DIR}/posl.1 > ${doc}/posl.1.gz
                   COMMAND ${GZIP_COMMAND} -9nc ${CMAKE_CURRENT_BINARY_DIR}/ru/posl.1
                           > ${doc}/ru/posl.1.gz
                   COMMAND ${GZIP_COMMAND} -9nc ${debian}/changelog > ${doc}/changelog.gz
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/posl.1 ${CMAKE_CURRENT_BINARY_DIR}/ru/posl.1
                           ${debian}/changelog VERBATIM)
add_custom_target(debian_doc ALL DEPENDS ${doc}/posl.1.gz ${doc}/ru/posl.1.gz ${doc}/changelog.gz)
install(FILES ${doc}/posl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${doc}/ru/posl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
install(FILES ${doc}/copyright ${doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package itself is made by Debian's own tools (tools/pack.py), from what CPack installs.
configure_file(cmake/debian-control.in ${debian}/control @ONLY)
set(CPACK_PACKAGE_NAME posl)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_POSL_KIND deb)
set(CPACK_POSL_PACK_ARGUMENTS ${debian} ${CMAKE_STRIP} ${POSL_DEBIAN_ARCH})
posl_release_file(CPACK_POSL_PACKAGE deb ${POSL_DEBIAN_ARCH})
include(cmake/pack.cmake)
