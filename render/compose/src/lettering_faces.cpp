#include "lettering_faces.hpp"

#include FT_TRUETYPE_TABLES_H
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "announced_line.hpp"
#include "line_runs.hpp"
#include "stroke_weight.hpp"

namespace morlix::reveal {
namespace {

render::Result<FtFace> load_face(FT_Library lib, const std::string& path, const char* role) {
  FT_Face raw = nullptr;
  if (path.empty() || FT_New_Face(lib, path.c_str(), 0, &raw) != 0) {
    return render::fail(
        render::ErrorCode::engine_unavailable,
        std::string("The ") + role + " face could not be loaded from '" + path + "'.");
  }
  FtFace face(raw);
  if (FT_Select_Charmap(raw, FT_ENCODING_UNICODE) != 0) {
    return render::fail(render::ErrorCode::engine_unavailable,
                        std::string("The ") + role + " face has no Unicode character map.");
  }
  return face;
}

// Typical capital height in pixels at 100 px (the mean over a few flat-topped
// capitals, since display faces let letters bounce). A face of a script without capitals
// states the height its letters line up with in its OS/2 table (a Devanagari headline, a
// Thai ascender); 0 when the face says neither.
double cap_height(FT_Face face) {
  FT_Set_Pixel_Sizes(face, 0, 100);
  double sum = 0;
  int n = 0;
  for (char c : std::string_view("EHILNTUZ")) {
    const FT_UInt gid = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
    if (gid == 0 || FT_Load_Glyph(face, gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
    sum += static_cast<double>(face->glyph->metrics.height) / 64.0;
    ++n;
  }
  if (n > 0) return sum / n;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 == nullptr || os2->version < 2 || os2->sCapHeight <= 0 || face->units_per_EM == 0)
    return 0.0;
  return 100.0 * os2->sCapHeight / face->units_per_EM;
}

// Measuring size for stroke weights: large enough that a pixel is a small part of a stem.
constexpr double kWeighSize = 200;
// Fallback letters are thickened by at most this (em), and never past twice their own weight.
constexpr double kMaxEmboldenEm = 0.08;

void set_pixel_size(FT_Face face, double pixel_size) {
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64)), 72, 72);
}

// The lettering's stroke width per pixel of size, from capitals without counters so a
// hollow face is weighed by the letters it outlines.
double lettering_weight(FT_Face face) {
  set_pixel_size(face, kWeighSize);
  std::vector<unsigned> ids;
  for (char c : std::string_view("HIEN")) {
    if (const FT_UInt id = FT_Get_Char_Index(face, static_cast<FT_ULong>(c)); id != 0)
      ids.push_back(id);
  }
  return stroke_weight(face, ids, true) / kWeighSize;
}

// The width of the lines a face draws its letters with, per pixel of size: for a hollow face
// the outline's own line, not the letter it outlines.
double line_weight(FT_Face face) {
  set_pixel_size(face, kWeighSize);
  std::vector<unsigned> ids;
  for (char c : std::string_view("HIEN")) {
    if (const FT_UInt id = FT_Get_Char_Index(face, static_cast<FT_ULong>(c)); id != 0)
      ids.push_back(id);
  }
  return stroke_weight(face, ids, false) / kWeighSize;
}

// The emoji face's share of the capital height: emoji stand a little taller than the letters.
constexpr double kEmojiToCap = 1.3;

// A character that starts an emoji: shown as a picture by default, or a pictograph the
// lettering face does not draw as a letter, or half of a flag.
bool starts_emoji(char32_t c, bool lettering_has_it) {
  const auto cp = static_cast<UChar32>(c);
  return u_hasBinaryProperty(cp, UCHAR_EMOJI_PRESENTATION) ||
         u_hasBinaryProperty(cp, UCHAR_REGIONAL_INDICATOR) ||
         (u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC) && !lettering_has_it && c > 0x7F);
}

bool is_mark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

bool is_ignorable(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool is_letter(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0; }

// Scripts whose letters join (Arabic's cursive strokes, a Devanagari headline): a gap
// between them would cut the word.
bool is_joined_script(hb_script_t s) {
  switch (s) {
    case HB_SCRIPT_ARABIC:
    case HB_SCRIPT_SYRIAC:
    case HB_SCRIPT_NKO:
    case HB_SCRIPT_MONGOLIAN:
    case HB_SCRIPT_MANDAIC:
    case HB_SCRIPT_DEVANAGARI:
    case HB_SCRIPT_BENGALI:
    case HB_SCRIPT_GURMUKHI:
      return true;
    default:
      return false;
  }
}

std::u32string nfc(std::u32string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::u32string(text);
  const icu::UnicodeString in = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
  const icu::UnicodeString out = n->normalize(in, status);
  if (U_FAILURE(status)) return std::u32string(text);
  std::u32string result(static_cast<std::size_t>(out.countChar32()), U'\0');
  out.toUTF32(reinterpret_cast<UChar32*>(result.data()), static_cast<int32_t>(result.size()),
              status);
  return U_SUCCESS(status) ? result : std::u32string(text);
}

}  // namespace

render::Result<LetteringFaces> LetteringFaces::open(const std::string& lettering_path,
                                                    std::span<const std::string> fallback_paths,
                                                    const std::string& emoji_path) {
  LetteringFaces faces;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0)
    return render::fail(render::ErrorCode::engine_unavailable, "FreeType could not start.");
  faces.library_.reset(lib);
  auto primary = load_face(lib, lettering_path, "lettering");
  if (!primary) return std::unexpected(primary.error());
  faces.faces_.resize(kFallbackFace);
  Face& lettering = faces.faces_[kLetteringFace];
  lettering.path = lettering_path;
  lettering.tried = true;
  lettering.ft = std::move(*primary);
  faces.cap_em_ = cap_height(lettering.ft.get()) / 100.0;
  faces.weight_em_ = lettering_weight(lettering.ft.get());
  faces.line_em_ = line_weight(lettering.ft.get());
  lettering.hb.reset(hb_ft_font_create_referenced(lettering.ft.get()));
  // Outlines are drawn unhinted at video sizes, so advances must be unhinted too.
  hb_ft_font_set_load_flags(lettering.hb.get(), FT_LOAD_NO_HINTING);
  faces.faces_[kEmojiFace].path = emoji_path;

  if (fallback_paths.empty())
    return render::fail(render::ErrorCode::engine_unavailable, "No fallback face is configured.");
  for (const std::string& path : fallback_paths) {
    Face f;
    f.path = path;
    faces.faces_.push_back(std::move(f));
  }
  // The first is the one every install has: its failure is the one to tell.
  auto first = load_face(lib, fallback_paths.front(), "fallback");
  if (!first) return std::unexpected(first.error());
  faces.adopt(faces.faces_[kFallbackFace], std::move(*first));
  faces.set_size(64);
  return faces;
}

bool LetteringFaces::ensure(int index) const {
  Face& f = faces_[static_cast<std::size_t>(index)];
  if (f.tried) return f.ft != nullptr;
  f.tried = true;
  if (index == kEmojiFace) {
    FT_Face emoji = nullptr;
    if (f.path.empty() || FT_New_Face(library_.get(), f.path.c_str(), 0, &emoji) != 0) return false;
    f.ft.reset(emoji);
    if (emoji->num_fixed_sizes < 1 || FT_Select_Size(emoji, 0) != 0 ||
        FT_Select_Charmap(emoji, FT_ENCODING_UNICODE) != 0) {
      f.ft.reset();
      return false;
    }
    emoji_height_ = static_cast<double>(emoji->size->metrics.height) / 64.0;
    f.hb.reset(hb_ft_font_create_referenced(emoji));
    hb_ft_font_set_load_flags(f.hb.get(), FT_LOAD_COLOR);
    return true;
  }
  auto loaded = load_face(library_.get(), f.path, "fallback");
  if (!loaded) return false;
  adopt(f, std::move(*loaded));
  return true;
}

void LetteringFaces::adopt(Face& f, FtFace face) const {
  f.tried = true;
  f.ft = std::move(face);
  const double cap = cap_height(f.ft.get());
  if (cap_em_ > 0 && cap > 0) f.scale = cap_em_ * 100.0 / cap;
  f.hb.reset(hb_ft_font_create_referenced(f.ft.get()));
  // Outlines are drawn unhinted at video sizes, so advances must be unhinted too.
  hb_ft_font_set_load_flags(f.hb.get(), FT_LOAD_NO_HINTING);
  if (size_ > 0) set_pixel_size(f.ft.get(), size_ * f.scale);
}

render::Result<LetteringFaces> LetteringFaces::open(const std::string& lettering_path,
                                                    const std::string& fallback_path,
                                                    const std::string& emoji_path) {
  return open(lettering_path, std::span<const std::string>(&fallback_path, 1), emoji_path);
}

void LetteringFaces::keep_fallbacks_for(std::span<const std::u32string> lines) {
  std::vector<bool> used(faces_.size(), false);
  for (const std::u32string& line : lines) {
    const std::vector<std::size_t> starts = cluster_starts(line);
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
      const std::u32string_view cluster =
          std::u32string_view(line).substr(starts[k], starts[k + 1] - starts[k]);
      used[static_cast<std::size_t>(face_for(cluster))] = true;
    }
  }
  std::vector<Face> kept;
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    if (i <= kFallbackFace || (used[i] && faces_[i].ft)) kept.push_back(std::move(faces_[i]));
  }
  faces_ = std::move(kept);
  embolden_em_.clear();
}

render::Result<LetteringFaces> open_faces_for(const std::string& lettering_path,
                                              std::span<const std::string> fallbacks,
                                              const std::string& emoji_path,
                                              std::span<const std::u32string> lines) {
  auto faces = LetteringFaces::open(lettering_path, fallbacks, emoji_path);
  if (faces) faces->keep_fallbacks_for(lines);
  return faces;
}

FT_Face LetteringFaces::face(int index) const {
  if (index < 0 || index >= face_count() || !ensure(index)) return nullptr;
  return faces_[static_cast<std::size_t>(index)].ft.get();
}

double LetteringFaces::scale(int index) const {
  return face(index) != nullptr ? faces_[static_cast<std::size_t>(index)].scale : 1.0;
}

bool LetteringFaces::has_glyph(int index, char32_t codepoint) const {
  FT_Face f = face(index);
  return f != nullptr && FT_Get_Char_Index(f, codepoint) != 0;
}

bool LetteringFaces::draws(std::u32string_view cluster) const {
  if (cluster.empty()) return true;
  const char32_t base = cluster.front();
  if (is_ignorable(base) || u_isUWhiteSpace(static_cast<UChar32>(base))) return true;
  return has_glyph(face_for(cluster), base);
}

int LetteringFaces::face_for(std::u32string_view cluster) const {
  if (cluster.empty()) return kLetteringFace;
  const char32_t base = cluster.front();
  if (starts_emoji(base, has_glyph(kLetteringFace, base)) && has_glyph(kEmojiFace, base)) {
    return kEmojiFace;
  }
  const auto covers = [&](int f, std::u32string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [&](char32_t c) { return is_ignorable(c) || has_glyph(f, c); });
  };
  // A face that has every letter of the cluster, as written or composed (E with a
  // combining acute is drawn as the face's É).
  const std::u32string composed = cluster.size() > 1 ? nfc(cluster) : std::u32string();
  auto order = [&](auto&& pick) -> int {
    if (pick(kLetteringFace)) return kLetteringFace;
    for (int f = kFallbackFace; f < face_count(); ++f) {
      if (pick(f)) return f;
    }
    return -1;
  };
  int chosen = order(
      [&](int f) { return covers(f, cluster) || (!composed.empty() && covers(f, composed)); });
  // Else the first that has its base letter: only a mark is missing.
  if (chosen < 0) chosen = order([&](int f) { return has_glyph(f, base); });
  return chosen < 0 ? kLetteringFace : chosen;
}

void LetteringFaces::set_size(double pixel_size) {
  if (pixel_size == size_) return;
  size_ = pixel_size;
  // Faces opened later are sized as they open.
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    Face& f = faces_[i];
    if (i == kEmojiFace || !f.ft) continue;
    set_pixel_size(f.ft.get(), pixel_size * f.scale);
    hb_ft_font_changed(f.hb.get());
  }
}

double LetteringFaces::embolden_em(int index, std::u32string_view letters) {
  const auto key = std::make_pair(index, std::u32string(letters));
  if (const auto it = embolden_em_.find(key); it != embolden_em_.end()) return it->second;
  Face& f = faces_[static_cast<std::size_t>(index)];
  set_pixel_size(f.ft.get(), kWeighSize * f.scale);
  std::vector<unsigned> ids;
  for (const char32_t c : letters) {
    if (is_letter(c)) ids.push_back(FT_Get_Char_Index(f.ft.get(), c));
  }
  const double own = stroke_weight(f.ft.get(), ids, false) / kWeighSize;
  set_pixel_size(f.ft.get(), size_ * f.scale);
  double em = 0;
  if (own > 0 && weight_em_ > 0)
    em = std::clamp(weight_em_ - own, 0.0, std::min(kMaxEmboldenEm, own));
  embolden_em_.emplace(key, em);
  return em;
}

ShapedLine LetteringFaces::shape(std::u32string_view text, double pixel_size,
                                 double letter_spacing_em) {
  set_size(pixel_size);
  ShapedLine line;
  if (text.empty()) return line;

  std::vector<int> face_of(text.size(), kLetteringFace);
  const std::vector<std::size_t> starts = cluster_starts(text);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    const int f = face_for(text.substr(starts[k], starts[k + 1] - starts[k]));
    std::fill(face_of.begin() + static_cast<std::ptrdiff_t>(starts[k]),
              face_of.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]), f);
  }
  const std::vector<TextRun> runs = visual_runs(text, face_of);

  // One thickening for each fallback face and script in the line, weighed on all the
  // letters it draws there, so a word's letters match each other.
  std::map<std::pair<int, hb_script_t>, std::u32string> letters;
  for (const TextRun& run : runs) {
    if (run.face >= kFallbackFace)
      letters[{run.face, run.script}] += text.substr(run.start, run.end - run.start);
  }
  std::map<std::pair<int, hb_script_t>, double> embolden;
  for (const auto& [key, chars] : letters) {
    embolden[key] = embolden_em(key.first, chars) * pixel_size;
  }

  // Emoji stand centred on the capitals, scaled from the face's one bitmap size. Only a line
  // with an emoji has the emoji face open.
  const bool any_emoji =
      std::any_of(runs.begin(), runs.end(), [](const TextRun& r) { return r.face == kEmojiFace; });
  const double emoji_scale =
      any_emoji && emoji_height_ > 0 ? kEmojiToCap * cap_em_ * pixel_size / emoji_height_ : 1.0;
  double emoji_lift = 0;
  if (any_emoji) {
    const FT_Face e = face(kEmojiFace);
    const double asc = static_cast<double>(e->size->metrics.ascender) / 64.0;
    const double desc = static_cast<double>(e->size->metrics.descender) / 64.0;
    emoji_lift = cap_em_ * pixel_size / 2 - (asc + desc) / 2 * emoji_scale;
  }

  const double spacing = letter_spacing_em * pixel_size;
  double pen = 0;
  for (const TextRun& run : runs) {
    const int face_index = run.face;
    hb_font_t* font = faces_[static_cast<std::size_t>(face_index)].hb.get();
    const double scale = face_index == kEmojiFace ? emoji_scale : 1.0;
    const double lift = face_index == kEmojiFace ? emoji_lift : 0.0;
    const double thicken = face_index >= kFallbackFace ? embolden[{face_index, run.script}] : 0.0;
    const bool joined = is_joined_script(run.script);

    HbBuffer buffer(hb_buffer_create());
    // The whole line goes in as context so shaping across run edges stays right.
    hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const uint32_t*>(text.data()),
                        static_cast<int>(text.size()), static_cast<unsigned>(run.start),
                        static_cast<int>(run.end - run.start));
    hb_buffer_set_cluster_level(buffer.get(), HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_buffer_set_direction(buffer.get(), run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (run.script != HB_SCRIPT_COMMON) hb_buffer_set_script(buffer.get(), run.script);
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(font, buffer.get(), nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    for (unsigned g = 0; g < count; ++g) {
      PlacedGlyph glyph;
      glyph.face = face_index;
      glyph.glyph_id = info[g].codepoint;
      glyph.codepoint = text[info[g].cluster];
      glyph.x = pen + pos[g].x_offset / 64.0 * scale;
      glyph.y = -pos[g].y_offset / 64.0 * scale - lift;
      glyph.scale = scale;
      glyph.embolden = thicken;
      line.glyphs.push_back(glyph);
      pen += pos[g].x_advance / 64.0 * scale + (pos[g].x_advance != 0 ? thicken : 0.0);
      const bool cluster_ends = g + 1 == count || info[g + 1].cluster != info[g].cluster;
      const char32_t c = glyph.codepoint;
      const bool gap = !joined || c == U' ' || g + 1 == count;
      if (cluster_ends && gap && !is_mark(c) && !is_ignorable(c)) pen += spacing;
    }
  }
  line.advance = pen - spacing;
  return line;
}

}  // namespace morlix::reveal
