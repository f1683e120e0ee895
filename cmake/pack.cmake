# Packages through CPack's External generator: CPack installs the files in a folder of its own,
# then cmake/pack-script.cmake has tools/pack.py pack them reproducibly, as CPACK_POSL_KIND says
# (deb or zip), into CPACK_POSL_PACKAGE, with what CPACK_POSL_PACK_ARGUMENTS adds.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/pack-script.cmake)
set(CPACK_POSL_PYTHON ${Python3_EXECUTABLE})
set(CPACK_POSL_PACK_TOOL ${PROJECT_SOURCE_DIR}/tools/pack.py)
include(CPack)
