# Turns data/reveal_lines.json (the video's lines per language, also checked by the studio's
# tests) into a C++ header, so the texts have one source. The languages are the job contract's:
# a contract language without lines, or lines for a language the contract lacks, stops the
# configure step rather than leaving a language silently unsaid.
function(morlix_generate_reveal_lines json contract out)
  file(READ "${json}" doc)
  file(READ "${contract}" contract_doc)
  string(JSON count LENGTH "${contract_doc}" choices lang ids)
  set(languages "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON lang GET "${contract_doc}" choices lang ids ${i})
    list(APPEND languages "${lang}")
  endforeach()
  string(JSON count LENGTH "${doc}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON lang MEMBER "${doc}" ${i})
    if(NOT lang IN_LIST languages)
      message(FATAL_ERROR "${json}: \"${lang}\" is not a language of the job contract")
    endif()
  endforeach()
  set(body "")
  foreach(lang IN LISTS languages)
    set(fields "")
    foreach(key question revealPrefix spokenQuestion spokenPrefix voice)
      string(JSON value ERROR_VARIABLE missing GET "${doc}" ${lang} ${key})
      if(missing)
        message(FATAL_ERROR "${json}: the language \"${lang}\" has no ${key}")
      endif()
      if(value MATCHES "\\)morlix\"")
        message(FATAL_ERROR "${json}: ${lang}.${key} holds a raw-string terminator")
      endif()
      string(APPEND fields "        R\"morlix(${value})morlix\",\n")
    endforeach()
    string(APPEND body "    // ${lang}\n    LineTexts{\n${fields}    },\n")
  endforeach()
  list(LENGTH languages language_count)
  set(text "// Generated from render/compose/data/reveal_lines.json; edit that file.
#pragma once
#include <array>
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

// Indexed by render::Language, in the job contract's order.
inline constexpr std::array<LineTexts, ${language_count}> kLines{{
${body}}};

}  // namespace morlix::reveal::generated
")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json}" "${contract}")
endfunction()
