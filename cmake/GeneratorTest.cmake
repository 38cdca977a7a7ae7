# Shared by the tests of the data generators. Each test script runs itself again with
# -DMODE=generate for every document, since a failed generation ends its process; GENERATOR and
# WORK come from the test's command line.

# An empty WORK folder and no failures yet.
macro(morlix_generator_test_begin)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
  set(failures 0)
endmacro()

# Ends the test, failing it when any case of `generator` failed.
macro(morlix_generator_test_end generator)
  if(failures GREATER 0)
    message(FATAL_ERROR "${failures} ${generator} generator case(s) failed")
  endif()
endmacro()

# Writes `doc` as WORK/<name>.json and generates from it, passing any further arguments (-D...)
# on; sets `rc`, `err` and `header` in the caller. CMake wraps long messages, so `err` has its
# white space folded.
function(morlix_generate name doc)
  file(WRITE "${WORK}/${name}.json" "${doc}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DMODE=generate "-DGENERATOR=${GENERATOR}" "-DJSON=${WORK}/${name}.json"
            ${ARGN} "-DOUT=${WORK}/${name}.hpp" -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE code ERROR_VARIABLE text)
  set(generated "")
  if(EXISTS "${WORK}/${name}.hpp")
    file(READ "${WORK}/${name}.hpp" generated)
  endif()
  string(REGEX REPLACE "[ \t\n]+" " " text "${text}")
  set(rc "${code}" PARENT_SCOPE)
  set(err "${text}" PARENT_SCOPE)
  set(header "${generated}" PARENT_SCOPE)
endfunction()

# Fails `what` (counted in the caller's `failures`) unless the last generation succeeded and its
# header matches `pattern`.
macro(morlix_expect_generated what pattern)
  if(NOT rc EQUAL 0 OR NOT header MATCHES "${pattern}")
    message(SEND_ERROR "${what}: ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# Fails the case `name` (counted in the caller's `failures`) unless the last generation stopped,
# wrote no header and said `expected` (a regular expression).
macro(morlix_expect_refused name expected)
  if(rc EQUAL 0 OR EXISTS "${WORK}/${name}.hpp" OR NOT err MATCHES "${expected}")
    message(SEND_ERROR "${name}: expected a failure saying /${expected}/, got exit ${rc}: ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# Each "name|document|expected" case must be refused, as above.
macro(morlix_expect_each_refused)
  foreach(case IN ITEMS ${ARGN})
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 case_name)
    list(GET parts 1 case_doc)
    list(GET parts 2 case_expected)
    morlix_generate(${case_name} "${case_doc}")
    morlix_expect_refused(${case_name} "${case_expected}")
  endforeach()
endmacro()
