# Turns data/theme_looks.json (each theme's lettering and stage colours, also imported by the
# studio's preview) into a C++ header, so the colours have one source. A malformed entry stops the
# configure step rather than painting a wrong colour.

# Sets `out` to "{0xrr, 0xgg, 0xbb}" for a "#rrggbb" colour at `path` in the document.
function(_morlix_theme_colour doc json out)
  string(JSON value GET "${doc}" ${ARGN})
  if(NOT value MATCHES "^#([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])$")
    string(REPLACE ";" "." where "${ARGN}")
    message(FATAL_ERROR "${json}: ${where} is \"${value}\", not a #rrggbb colour")
  endif()
  string(TOLOWER "{0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}, 0x${CMAKE_MATCH_3}}" rgb)
  set(${out} "${rgb}" PARENT_SCOPE)
endfunction()

# Sets `out` to the non-negative number at `path` in the document.
function(_morlix_theme_number doc json out)
  string(JSON value GET "${doc}" ${ARGN})
  if(NOT value MATCHES "^[0-9]+(\\.[0-9]+)?$")
    string(REPLACE ";" "." where "${ARGN}")
    message(FATAL_ERROR "${json}: ${where} is \"${value}\", not a non-negative number")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(morlix_generate_theme_looks json out)
  file(READ "${json}" doc)
  set(body "")
  foreach(theme classic gold neon)
    _morlix_theme_colour("${doc}" "${json}" fill ${theme} fill)
    _morlix_theme_colour("${doc}" "${json}" stroke ${theme} outline colour)
    _morlix_theme_number("${doc}" "${json}" stroke_px ${theme} outline widthPx)
    _morlix_theme_colour("${doc}" "${json}" shadow ${theme} drop colour)
    _morlix_theme_number("${doc}" "${json}" shadow_px ${theme} drop offsetPx)
    _morlix_theme_colour("${doc}" "${json}" glow ${theme} glow colour)
    _morlix_theme_number("${doc}" "${json}" glow_px ${theme} glow blurPx)
    _morlix_theme_number("${doc}" "${json}" glow_alpha ${theme} glow alpha)
    _morlix_theme_colour("${doc}" "${json}" stage ${theme} stage colour)
    _morlix_theme_colour("${doc}" "${json}" border ${theme} stage border)
    _morlix_theme_number("${doc}" "${json}" border_alpha ${theme} stage borderAlpha)
    if(glow_alpha GREATER 1 OR border_alpha GREATER 1)
      message(FATAL_ERROR "${json}: ${theme} has an alpha above 1")
    endif()
    string(SUBSTRING "${theme}" 0 1 first)
    string(TOUPPER "${first}" first)
    string(SUBSTRING "${theme}" 1 -1 rest)
    string(APPEND body "inline constexpr LetteringLook k${first}${rest}{
    .fill = ${fill},
    .stroke = ${stroke},
    .shadow = ${shadow},
    .stroke_css = ${stroke_px},
    .shadow_dy_css = ${shadow_px},
    .glow_blur_css = ${glow_px},
    .glow = ${glow},
    .glow_alpha = ${glow_alpha},
    .stage = ${stage},
    .stage_border = ${border},
    .stage_border_alpha = ${border_alpha},
};
")
  endforeach()
  set(text "// Generated from render/compose/data/theme_looks.json; edit that file.
#pragma once
#include \"lettering_look.hpp\"

namespace morlix::reveal::generated {

${body}
}  // namespace morlix::reveal::generated
")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json}")
endfunction()
