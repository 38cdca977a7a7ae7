# The job-contract generator turns the real data file into a header and stops the build, naming
# the entry, on each kind of data the C++ side could not carry faithfully. Runs as
#   cmake -DGENERATOR=<job_contract.cmake> -DDATA=<job_contract.json> -DWORK=<dir> -P <this file>
# and calls itself with -DMODE=generate for each document, since a failed generation ends its process.
cmake_minimum_required(VERSION 3.25)

if(MODE STREQUAL "generate")
  include("${GENERATOR}")
  morlix_generate_job_contract("${JSON}" "${OUT}")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(READ "${DATA}" real)
set(failures 0)

# Generates from `doc`; sets `rc`, `err` and `header` in the caller.
function(generate name doc)
  file(WRITE "${WORK}/${name}.json" "${doc}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DMODE=generate "-DGENERATOR=${GENERATOR}" "-DJSON=${WORK}/${name}.json"
            "-DOUT=${WORK}/${name}.hpp" -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE code ERROR_VARIABLE text)
  set(header "")
  if(EXISTS "${WORK}/${name}.hpp")
    file(READ "${WORK}/${name}.hpp" header)
  endif()
  # CMake wraps long messages; compare them with their white space folded.
  string(REGEX REPLACE "[ \t\n]+" " " text "${text}")
  set(rc "${code}" PARENT_SCOPE)
  set(err "${text}" PARENT_SCOPE)
  set(header "${header}" PARENT_SCOPE)
endfunction()

# The real file generates; a language added to it reaches the header with its blank name.
generate(real "${real}")
if(NOT rc EQUAL 0 OR NOT header MATCHES "enum class ErrorCode")
  message(SEND_ERROR "the real data file does not generate: ${err}")
  math(EXPR failures "${failures} + 1")
endif()
string(JSON added SET "${real}" choices lang ids 3 "\"de\"")
string(JSON added SET "${added}" name blankName de "\"Morlix\"")
generate(added "${added}")
if(NOT rc EQUAL 0 OR NOT header MATCHES "enum class Language : std::uint8_t { en, tr, fr, de }")
  message(SEND_ERROR "an added language does not reach the header: ${err}")
  math(EXPR failures "${failures} + 1")
endif()

# Each broken document: a name, the edit to the real file, and what the error must say.
string(JSON no_blank SET "${real}" choices lang ids 3 "\"de\"")
string(JSON bad_default SET "${real}" choices theme default "\"silver\"")
string(JSON twice SET "${real}" choices format ids 3 "\"square\"")
string(JSON spaced SET "${real}" choices font_style ids 0 "\"so lid\"")
string(JSON status SET "${real}" errors no_subject httpStatus "200")
string(JSON megabytes SET "${real}" photo maxBytes "15000000")
string(JSON final SET "${real}" job finalStatuses 0 "\"DONE\"")
string(JSON empty SET "${real}" job notices "[]")
string(JSON no_name REMOVE "${real}" name maxCodePoints)
set(cases
    "no_blank|${no_blank}|name\\.blankName has no name for the language \"de\""
    "bad_default|${bad_default}|choices\\.theme\\.default \"silver\" is not one of its ids"
    "twice|${twice}|choices\\.format\\.ids holds \"square\" twice"
    "spaced|${spaced}|choices\\.font_style\\.ids holds \"so lid\", which is not a valid id"
    "status|${status}|errors\\.no_subject\\.httpStatus is \"200\", not a whole number from 400 to 599"
    "megabytes|${megabytes}|photo\\.maxBytes is 15000000, not photo\\.maxMegabytes"
    "final|${final}|job\\.finalStatuses holds \"DONE\", not a job status"
    "empty|${empty}|job\\.notices is empty"
    "no_name|${no_name}|name\\.maxCodePoints is")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 doc)
  list(GET parts 2 expected)
  generate(${name} "${doc}")
  if(rc EQUAL 0 OR EXISTS "${WORK}/${name}.hpp" OR NOT err MATCHES "${expected}")
    message(SEND_ERROR "${name}: expected a failure saying /${expected}/, got exit ${rc}: ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} job-contract generator case(s) failed")
endif()
