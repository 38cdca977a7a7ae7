# The theme-look generator turns the real data file into a header and stops the build, naming the
# entry, on each kind of broken data. Runs as
#   cmake -DGENERATOR=<theme_looks.cmake> -DDATA=<theme_looks.json> -DWORK=<dir> -P theme_looks_test.cmake
# and calls itself with -DMODE=generate for each document, since a failed generation ends its process.
cmake_minimum_required(VERSION 3.25)

if(MODE STREQUAL "generate")
  include("${GENERATOR}")
  morlix_generate_theme_looks("${JSON}" "${OUT}")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/GeneratorTest.cmake")

morlix_generator_test_begin()
file(READ "${DATA}" real)

# The real file generates every theme's look.
morlix_generate(real "${real}")
foreach(look kClassic kGold kNeon)
  morlix_expect_generated("the real data file does not generate ${look}"
                          "inline constexpr LetteringLook ${look}{")
endforeach()

# Each broken document: a name, the edit to the real file, and what the error must say.
string(JSON short SET "${real}" classic fill "\"#12345\"")
string(JSON named SET "${real}" gold outline colour "\"red\"")
string(JSON unit SET "${real}" neon glow blurPx "\"10px\"")
string(JSON negative SET "${real}" classic drop offsetPx "-3")
string(JSON opaque SET "${real}" gold stage borderAlpha "1.5")
string(JSON missing REMOVE "${real}" neon)
set(cases
    "short|${short}|classic\\.fill is \"#12345\", not a #rrggbb colour"
    "named|${named}|gold\\.outline\\.colour is \"red\", not a #rrggbb colour"
    "unit|${unit}|neon\\.glow\\.blurPx is \"10px\", not a non-negative number"
    "negative|${negative}|classic\\.drop\\.offsetPx is \"-3\", not a non-negative number"
    "opaque|${opaque}|gold has an alpha above 1"
    "missing|${missing}|neon")
morlix_expect_each_refused(${cases})

morlix_generator_test_end(theme-look)
