# Cross-builds for another of Debian's architectures, POSL_DEBIAN_ARCH (such as arm64), with
# Debian's cross compiler for it (g++-aarch64-linux-gnu and the like), whose names
# dpkg-architecture gives.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES POSL_DEBIAN_ARCH)
if(NOT POSL_DEBIAN_ARCH)
  message(FATAL_ERROR "posl: a cross-build for Debian needs POSL_DEBIAN_ARCH, such as arm64")
endif()
execute_process(COMMAND dpkg-architecture -a${POSL_DEBIAN_ARCH} -qDEB_HOST_GNU_TYPE
                OUTPUT_VARIABLE triple OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-architecture -a${POSL_DEBIAN_ARCH} -qDEB_HOST_GNU_CPU
                OUTPUT_VARIABLE CMAKE_SYSTEM_PROCESSOR OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
