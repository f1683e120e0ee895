# posl_release_file(VARIABLE KIND [TARGET] [FOLDER]): sets VARIABLE to the name of a file of the
# release of this version, as tools/targets.py, the one place that names them, names it: KIND and
# TARGET as there; with FOLDER, the name of the folder at the top of that archive instead.
function(posl_release_file variable kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "FOLDER" "" "")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/targets.py file
                          ${kind} ${PROJECT_VERSION} ${arg_UNPARSED_ARGUMENTS}
                  OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(arg_FOLDER)
    execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/targets.py folder
                            ${name}
                    OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(${variable} ${name} PARENT_SCOPE)
endfunction()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                     ${PROJECT_SOURCE_DIR}/tools/targets.py)
