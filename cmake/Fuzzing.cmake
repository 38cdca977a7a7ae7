# Fuzz targets. Each target's seed corpus always runs as an ordinary test with the normal
# compiler. With -DMORLIX_FUZZ=ON (clang 16 or newer; `./studio fuzz` sets it up) every
# library is built with coverage instrumentation too, so the fuzzer sees the code it tests,
# not only its entry point, and a libFuzzer binary <name>_fuzz is made for each target.
option(MORLIX_FUZZ "Build the libFuzzer binaries (clang 16 or newer)" OFF)

if(MORLIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "MORLIX_FUZZ needs clang 16 or newer (Debian's clang-16)")
  endif()
  # clang 16 has the conditionally trivial destructors libstdc++ 12's <expected> needs but
  # still reports the older concepts level that the header checks for.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>
                      $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# morlix_fuzz_target(NAME SOURCE file CORPUS folder LIBRARIES libs...)
function(morlix_fuzz_target name)
  cmake_parse_arguments(FUZZ "" "SOURCE;CORPUS" "LIBRARIES" ${ARGN})
  add_executable(${name}_corpus ${FUZZ_SOURCE})
  target_link_libraries(${name}_corpus PRIVATE ${FUZZ_LIBRARIES} morlix_fuzz_corpus_driver morlix_warnings)
  add_test(NAME ${name}_corpus COMMAND ${name}_corpus ${FUZZ_CORPUS})
  set_tests_properties(${name}_corpus PROPERTIES LABELS sanitize TIMEOUT 300)
  if(MORLIX_FUZZ)
    add_executable(${name}_fuzz ${FUZZ_SOURCE})
    target_link_libraries(${name}_fuzz PRIVATE ${FUZZ_LIBRARIES} morlix_warnings)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
                                                  MORLIX_FUZZ_CORPUS ${FUZZ_CORPUS})
    set_property(GLOBAL APPEND PROPERTY MORLIX_FUZZ_TARGETS ${name}_fuzz)
  endif()
endfunction()

# build-fuzz/fuzz/targets.txt: one "binary corpus-folder" line per libFuzzer binary, for
# `./studio fuzz`. Written once every folder has declared its targets.
function(morlix_write_fuzz_list)
  get_property(targets GLOBAL PROPERTY MORLIX_FUZZ_TARGETS)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(corpus ${target} MORLIX_FUZZ_CORPUS)
    string(APPEND lines "$<TARGET_FILE:${target}> ${corpus}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/targets.txt CONTENT "${lines}")
endfunction()
if(MORLIX_FUZZ)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL morlix_write_fuzz_list)
endif()
