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

include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/GeneratorTest.cmake")

morlix_generator_test_begin()
file(READ "${DATA}" real)

# The real file generates; a language added to it reaches the header with its blank name.
morlix_generate(real "${real}")
morlix_expect_generated("the real data file does not generate" "enum class ErrorCode")
string(JSON added SET "${real}" choices lang ids 3 "\"de\"")
string(JSON added SET "${added}" name blankName de "\"Morlix\"")
morlix_generate(added "${added}")
morlix_expect_generated("an added language does not reach the header"
                        "enum class Language : std::uint8_t { en, tr, fr, de }")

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
morlix_expect_each_refused(${cases})

morlix_generator_test_end(job-contract)
