# The reveal-lines generator follows the job contract's languages: the real files generate one
# entry per language, and a language on one side only stops the build, naming it. Runs as
#   cmake -DGENERATOR=<reveal_lines.cmake> -DLINES=<reveal_lines.json> -DCONTRACT=<job_contract.json>
#         -DWORK=<dir> -P reveal_lines_test.cmake
# and calls itself with -DMODE=generate for each pair, since a failed generation ends its process.
cmake_minimum_required(VERSION 3.25)

if(MODE STREQUAL "generate")
  include("${GENERATOR}")
  morlix_generate_reveal_lines("${JSON}" "${CONTRACT_JSON}" "${OUT}")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/GeneratorTest.cmake")

morlix_generator_test_begin()
file(READ "${LINES}" real_lines)
file(READ "${CONTRACT}" real_contract)

# Generates from `lines` and `contract`; sets `rc`, `err` and `header` in the caller.
function(generate_pair name lines contract)
  file(WRITE "${WORK}/${name}.contract.json" "${contract}")
  morlix_generate(${name} "${lines}" "-DCONTRACT_JSON=${WORK}/${name}.contract.json")
  set(rc "${rc}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
  set(header "${header}" PARENT_SCOPE)
endfunction()

generate_pair(real "${real_lines}" "${real_contract}")
string(JSON count LENGTH "${real_contract}" choices lang ids)
morlix_expect_generated("the real files do not generate ${count} languages"
                        "std::array<LineTexts, ${count}> kLines")

# A language added to the contract alone, and lines for a language the contract lacks.
string(JSON unsaid SET "${real_contract}" choices lang ids 3 "\"de\"")
generate_pair(unsaid "${real_lines}" "${unsaid}")
morlix_expect_refused(unsaid "the language \"de\" has no question")
string(JSON extra SET "${real_lines}" de "{}")
generate_pair(extra "${extra}" "${real_contract}")
morlix_expect_refused(extra "\"de\" is not a language of the job contract")

morlix_generator_test_end(reveal-lines)
