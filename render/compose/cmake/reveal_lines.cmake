# Turns data/reveal_lines.json (the video's lines per language, also checked by the studio's
# tests) into a C++ header, so the texts have one source.
function(morlix_generate_reveal_lines json out)
  file(READ "${json}" doc)
  set(body "")
  foreach(lang en tr fr)
    if(lang STREQUAL "en")
      set(var kEnglish)
    elseif(lang STREQUAL "tr")
      set(var kTurkish)
    else()
      set(var kFrench)
    endif()
    set(fields "")
    foreach(key question revealPrefix spokenQuestion spokenPrefix voice)
      string(JSON value GET "${doc}" ${lang} ${key})
      if(value MATCHES "\\)morlix\"")
        message(FATAL_ERROR "${json}: ${lang}.${key} holds a raw-string terminator")
      endif()
      string(APPEND fields "    R\"morlix(${value})morlix\",\n")
    endforeach()
    string(APPEND body "inline constexpr LineTexts ${var}{\n${fields}};\n")
  endforeach()
  set(text "// Generated from render/compose/data/reveal_lines.json; edit that file.
#pragma once
#include <string_view>

namespace morlix::reveal::generated {

// UTF-8 texts of one language.
struct LineTexts {
  std::string_view question;
  std::string_view reveal_prefix;
  std::string_view spoken_question;
  std::string_view spoken_prefix;
  std::string_view voice;
};

${body}
}  // namespace morlix::reveal::generated
")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json}")
endfunction()
