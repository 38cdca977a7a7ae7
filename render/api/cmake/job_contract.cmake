# Turns data/job_contract.json (the job's vocabulary, also imported by the studio) into a C++
# header of enums, ids, limits and statuses, so each fact has one source. Anything the C++ side
# could not represent faithfully stops the configure step, naming the entry.

# Sets `out` to the list of strings at `path` in the document; each must match `pattern`.
function(_morlix_contract_ids doc json pattern out)
  string(REPLACE ";" "." where "${ARGN}")
  string(JSON type ERROR_VARIABLE missing TYPE "${doc}" ${ARGN})
  if(missing OR NOT type STREQUAL "ARRAY")
    message(FATAL_ERROR "${json}: ${where} is not a list")
  endif()
  string(JSON count LENGTH "${doc}" ${ARGN})
  if(count EQUAL 0)
    message(FATAL_ERROR "${json}: ${where} is empty")
  endif()
  set(ids "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON id GET "${doc}" ${ARGN} ${i})
    if(NOT id MATCHES "${pattern}")
      message(FATAL_ERROR "${json}: ${where} holds \"${id}\", which is not a valid id")
    endif()
    if(id IN_LIST ids)
      message(FATAL_ERROR "${json}: ${where} holds \"${id}\" twice")
    endif()
    list(APPEND ids "${id}")
  endforeach()
  set(${out} "${ids}" PARENT_SCOPE)
endfunction()

# Sets `out` to the whole number at `path`, which must lie in [min, max].
function(_morlix_contract_number doc json min max out)
  string(REPLACE ";" "." where "${ARGN}")
  string(JSON value ERROR_VARIABLE missing GET "${doc}" ${ARGN})
  if(missing OR NOT value MATCHES "^[0-9]+$" OR value LESS min OR value GREATER max)
    message(FATAL_ERROR "${json}: ${where} is \"${value}\", not a whole number from ${min} to ${max}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# "a, b, c" for a CMake list, each item wrapped as `before`item`after`.
function(_morlix_contract_join items before after out)
  set(parts "")
  foreach(item IN LISTS items)
    list(APPEND parts "${before}${item}${after}")
  endforeach()
  list(JOIN parts ", " text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Appends to the variable named `var` an enum named `type` with one value per id (lower-cased)
# and its ids.
function(_morlix_contract_enum var type ids default)
  string(TOLOWER "${ids}" values)
  _morlix_contract_join("${values}" "" "" enumerators)
  _morlix_contract_join("${ids}" "\"" "\"" spellings)
  list(LENGTH ids count)
  set(text "${${var}}
enum class ${type} : std::uint8_t { ${enumerators} };
template <>
struct ContractIds<${type}> {
  static constexpr std::array<std::string_view, ${count}> ids{${spellings}};
")
  if(NOT default STREQUAL "")
    string(TOLOWER "${default}" default)
    string(APPEND text "  static constexpr ${type} fallback = ${type}::${default};\n")
  endif()
  string(APPEND text "};\n")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

function(morlix_generate_job_contract json out)
  file(READ "${json}" doc)
  set(body "")
  set(lower "^[a-z][a-z0-9_]*$")
  set(upper "^[A-Z][A-Z0-9_]*$")

  # The job's choices, each with its default.
  foreach(entry "lang|Language" "theme|Theme" "font_style|FontStyle" "format|VideoFormat")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 key)
    list(GET entry 1 type)
    _morlix_contract_ids("${doc}" "${json}" "${lower}" ids choices ${key} ids)
    string(JSON default ERROR_VARIABLE missing GET "${doc}" choices ${key} default)
    if(missing OR NOT default IN_LIST ids)
      message(FATAL_ERROR "${json}: choices.${key}.default \"${default}\" is not one of its ids")
    endif()
    _morlix_contract_enum(body ${type} "${ids}" "${default}")
    if(key STREQUAL "lang")
      set(languages "${ids}")
    endif()
  endforeach()

  _morlix_contract_ids("${doc}" "${json}" "${upper}" job_statuses job statuses)
  _morlix_contract_enum(body JobStatus "${job_statuses}" "")
  _morlix_contract_ids("${doc}" "${json}" "${upper}" finals job finalStatuses)
  set(final_flags "")
  foreach(status IN LISTS finals)
    if(NOT status IN_LIST job_statuses)
      message(FATAL_ERROR "${json}: job.finalStatuses holds \"${status}\", not a job status")
    endif()
  endforeach()
  foreach(status IN LISTS job_statuses)
    if(status IN_LIST finals)
      list(APPEND final_flags true)
    else()
      list(APPEND final_flags false)
    endif()
  endforeach()
  _morlix_contract_join("${final_flags}" "" "" final_flags)
  _morlix_contract_ids("${doc}" "${json}" "${lower}" notices job notices)
  _morlix_contract_enum(body JobNotice "${notices}" "")
  _morlix_contract_ids("${doc}" "${json}" "${upper}" photo_statuses photo statuses)
  _morlix_contract_enum(body PhotoStatus "${photo_statuses}" "")
  _morlix_contract_ids("${doc}" "${json}" "${lower}" verdicts photo verdicts)
  _morlix_contract_enum(body CutoutVerdict "${verdicts}" "")

  # Error codes, each with the HTTP status the edges answer it with.
  string(JSON error_count ERROR_VARIABLE missing LENGTH "${doc}" errors)
  if(missing OR error_count EQUAL 0)
    message(FATAL_ERROR "${json}: errors is missing or empty")
  endif()
  set(codes "")
  set(statuses "")
  math(EXPR last "${error_count} - 1")
  foreach(i RANGE ${last})
    string(JSON code MEMBER "${doc}" errors ${i})
    if(NOT code MATCHES "${lower}")
      message(FATAL_ERROR "${json}: errors holds \"${code}\", which is not a valid id")
    endif()
    _morlix_contract_number("${doc}" "${json}" 400 599 status errors ${code} httpStatus)
    list(APPEND codes "${code}")
    list(APPEND statuses "${status}")
  endforeach()
  _morlix_contract_enum(body ErrorCode "${codes}" "")
  _morlix_contract_join("${statuses}" "" "" statuses)
  set(wire_codes "")
  foreach(code IN LISTS codes)
    string(APPEND wire_codes
           "inline constexpr std::string_view ${code} = to_string(ErrorCode::${code});\n")
  endforeach()

  # Limits.
  _morlix_contract_number("${doc}" "${json}" 1 1000 name_max name maxCodePoints)
  _morlix_contract_number("${doc}" "${json}" 1 1024 photo_mb photo maxMegabytes)
  _morlix_contract_number("${doc}" "${json}" 1 1073741824 photo_bytes photo maxBytes)
  math(EXPR mb_bytes "${photo_mb} * 1048576")
  if(NOT photo_bytes EQUAL mb_bytes)
    message(FATAL_ERROR "${json}: photo.maxBytes is ${photo_bytes}, not photo.maxMegabytes "
                        "(${photo_mb}) MB as the texts say")
  endif()
  _morlix_contract_number("${doc}" "${json}" 1 1000000000 photo_pixels photo maxPixels)
  _morlix_contract_number("${doc}" "${json}" 1 100000 photo_side photo maxSide)

  # The name announced for a blank one, in every language.
  set(blank_names "")
  foreach(lang IN LISTS languages)
    string(JSON blank ERROR_VARIABLE missing GET "${doc}" name blankName ${lang})
    if(missing OR blank MATCHES "^[ \t]*$")
      message(FATAL_ERROR "${json}: name.blankName has no name for the language \"${lang}\"")
    endif()
    if(blank MATCHES "\\)morlix\"")
      message(FATAL_ERROR "${json}: name.blankName.${lang} holds a raw-string terminator")
    endif()
    list(APPEND blank_names "R\"morlix(${blank})morlix\"")
  endforeach()
  list(LENGTH languages language_count)
  list(LENGTH codes code_count)
  list(LENGTH job_statuses job_status_count)
  _morlix_contract_join("${blank_names}" "" "" blank_names)

  set(text "// Generated from render/api/data/job_contract.json; edit that file.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morlix::render {

// The wire ids of a contract enum, indexed by its values; choices also name their default.
template <class E>
struct ContractIds;
${body}
template <class E>
concept ContractEnum = requires { ContractIds<E>::ids; };

// The wire spelling: \"en\", \"QUEUED\", \"no_subject\", ...
template <ContractEnum E>
constexpr std::string_view to_string(E value) {
  return ContractIds<E>::ids[static_cast<std::size_t>(value)];
}

// The value a wire id names; nothing for an id the contract lacks.
template <ContractEnum E>
constexpr std::optional<E> from_id(std::string_view id) {
  for (std::size_t i = 0; i < ContractIds<E>::ids.size(); ++i) {
    if (ContractIds<E>::ids[i] == id) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Every value of a contract enum, in the contract's order.
template <ContractEnum E>
constexpr auto all_values() {
  std::array<E, ContractIds<E>::ids.size()> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<E>(i);
  return values;
}

// The codes as text, for fields that carry a code as its wire spelling.
namespace error_code {
${wire_codes}}  // namespace error_code

namespace contract {

inline constexpr std::size_t kMaxNameCodePoints = ${name_max};
inline constexpr std::size_t kMaxPhotoBytes = ${photo_bytes};
inline constexpr int kMaxPhotoMegabytes = ${photo_mb};
inline constexpr long long kMaxPhotoPixels = ${photo_pixels};
inline constexpr int kMaxPhotoSide = ${photo_side};

// Indexed by Language: the name announced when the one given is blank.
inline constexpr std::array<std::string_view, ${language_count}> kBlankNames{${blank_names}};
// Indexed by ErrorCode.
inline constexpr std::array<int, ${code_count}> kHttpStatuses{${statuses}};
// Indexed by JobStatus: the statuses a job ends in.
inline constexpr std::array<bool, ${job_status_count}> kFinalStatuses{${final_flags}};

}  // namespace contract

constexpr int http_status(ErrorCode code) {
  return contract::kHttpStatuses[static_cast<std::size_t>(code)];
}
constexpr bool is_final(JobStatus status) {
  return contract::kFinalStatuses[static_cast<std::size_t>(status)];
}
constexpr std::string_view blank_name(Language lang) {
  return contract::kBlankNames[static_cast<std::size_t>(lang)];
}

}  // namespace morlix::render
")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json}")
endfunction()
