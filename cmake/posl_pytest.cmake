# posl_pytest(NAME FILE [KEY VALUE]...): a test, NAME, that runs the Python tests of FILE under
# pytest, set up (POSL_TEST, see tests/conftest.py) with each KEY as its VALUE; a VALUE may be a
# generator expression, and true, false and numbers stay JSON's own. A run that skipped a case and
# failed none shows as skipped in ctest's summary, and pytest prints why (-rs).
find_program(PYTEST_COMMAND NAMES pytest-3 pytest)
function(posl_pytest name file)
  set(json "{}")
  # By index, since a list would drop an empty VALUE.
  set(at 2)
  while(at LESS ARGC)
    math(EXPR next "${at} + 1")
    set(value "${ARGV${next}}")
    if(NOT value MATCHES "^(true|false|[0-9]+)$")
      # A JSON string, which string(JSON) takes as JSON's own text.
      string(REPLACE "\\" "\\\\" value "${value}")
      string(REPLACE "\"" "\\\"" value "${value}")
      set(value "\"${value}\"")
    endif()
    string(JSON json SET "${json}" "${ARGV${at}}" "${value}")
    math(EXPR at "${at} + 2")
  endwhile()
  add_test(NAME ${name} COMMAND ${PYTEST_COMMAND} -q -rs ${file})
  # pytest's last line, as -q prints it, when only passes, skips and deselected cases came.
  set(skipped_and_no_worse
      "\n([0-9]+ passed, )?[0-9]+ skipped(, [0-9]+ deselected)?(, [0-9]+ warnings?)? in ")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
                       "PYTHONDONTWRITEBYTECODE=1;POSL_TEST=${json}"
                       SKIP_REGULAR_EXPRESSION "${skipped_and_no_worse}")
endfunction()
