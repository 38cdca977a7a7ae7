#include "lettering_faces.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "announced_line.hpp"

namespace morlix::reveal {
namespace {

render::Result<FtFace> load_face(FT_Library lib, const std::string& path, const char* role) {
  FT_Face raw = nullptr;
  if (path.empty() || FT_New_Face(lib, path.c_str(), 0, &raw) != 0) {
    return render::fail(
        500, std::string("The ") + role + " face could not be loaded from '" + path + "'.");
  }
  FtFace face(raw);
  if (FT_Select_Charmap(raw, FT_ENCODING_UNICODE) != 0) {
    return render::fail(500, std::string("The ") + role + " face has no Unicode character map.");
  }
  return face;
}

// Typical capital height in pixels at 100 px (the mean over a few flat-topped
// capitals, since display faces let letters bounce), or 0 when the face has none.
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
  return n == 0 ? 0.0 : sum / n;
}

// Width of the capital I's ink in pixels at 100 px: the stem weight of a face.
double stem_width(FT_Face face, double pixel_size) {
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64)), 72, 72);
  const FT_UInt gid = FT_Get_Char_Index(face, 'I');
  if (gid == 0 || FT_Load_Glyph(face, gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return 0;
  return static_cast<double>(face->glyph->metrics.width) / 64.0;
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

bool is_mark(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

}  // namespace

render::Result<LetteringFaces> LetteringFaces::open(const std::string& lettering_path,
                                                    const std::string& fallback_path,
                                                    const std::string& emoji_path) {
  LetteringFaces faces;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return render::fail(500, "FreeType could not start.");
  faces.library_.reset(lib);
  auto primary = load_face(lib, lettering_path, "lettering");
  if (!primary) return std::unexpected(primary.error());
  auto fallback = load_face(lib, fallback_path, "fallback");
  if (!fallback) return std::unexpected(fallback.error());
  faces.primary_ = std::move(*primary);
  faces.fallback_ = std::move(*fallback);
  const double cap_primary = cap_height(faces.primary_.get());
  const double cap_fallback = cap_height(faces.fallback_.get());
  if (cap_primary > 0 && cap_fallback > 0) faces.fallback_scale_ = cap_primary / cap_fallback;
  const double stem_primary = stem_width(faces.primary_.get(), 100);
  const double stem_fallback = stem_width(faces.fallback_.get(), 100 * faces.fallback_scale_);
  if (stem_primary > 0 && stem_fallback > 0) {
    // Capped: a display face's capital I may be far more than a stem.
    faces.fallback_embolden_ = std::clamp((stem_primary - stem_fallback) / 100.0, 0.0, 0.08);
  }
  faces.cap_em_ = cap_primary / 100.0;
  FT_Face emoji = nullptr;
  // Optional: without it emoji fall to the other faces like any letter they lack.
  if (!emoji_path.empty() && FT_New_Face(lib, emoji_path.c_str(), 0, &emoji) == 0) {
    faces.emoji_.reset(emoji);
    if (emoji->num_fixed_sizes < 1 || FT_Select_Size(emoji, 0) != 0 ||
        FT_Select_Charmap(emoji, FT_ENCODING_UNICODE) != 0) {
      faces.emoji_.reset();
    } else {
      faces.emoji_height_ = static_cast<double>(emoji->size->metrics.height) / 64.0;
      faces.hb_emoji_.reset(hb_ft_font_create_referenced(emoji));
      hb_ft_font_set_load_flags(faces.hb_emoji_.get(), FT_LOAD_COLOR);
    }
  }
  faces.hb_primary_.reset(hb_ft_font_create_referenced(faces.primary_.get()));
  faces.hb_fallback_.reset(hb_ft_font_create_referenced(faces.fallback_.get()));
  // Outlines are drawn unhinted at video sizes, so advances must be unhinted too.
  hb_ft_font_set_load_flags(faces.hb_primary_.get(), FT_LOAD_NO_HINTING);
  hb_ft_font_set_load_flags(faces.hb_fallback_.get(), FT_LOAD_NO_HINTING);
  faces.set_size(64);
  return faces;
}

render::Result<LetteringFaces> open_faces_for(const std::string& lettering_path,
                                              std::span<const std::string> fallbacks,
                                              const std::string& emoji_path,
                                              std::span<const std::u32string> lines) {
  std::optional<LetteringFaces> best;
  std::optional<render::Error> first_error;
  int best_lacking = 0;
  for (const std::string& path : fallbacks) {
    auto faces = LetteringFaces::open(lettering_path, path, emoji_path);
    if (!faces) {
      // The first candidate is the one every install has: its failure is the one to tell.
      if (!first_error) first_error = faces.error();
      continue;
    }
    int lacking = 0;
    for (const std::u32string& line : lines) {
      for (const char32_t c : line) {
        if (c == U' ' || is_mark(c) || faces->has_glyph(kLetteringFace, c) ||
            faces->has_glyph(kFallbackFace, c) ||
            (faces->has_emoji_face() && faces->has_glyph(kEmojiFace, c)))
          continue;
        ++lacking;
      }
    }
    if (!best || lacking < best_lacking) {
      best.reset();
      best.emplace(std::move(*faces));
      best_lacking = lacking;
    }
    if (lacking == 0) break;
  }
  if (best) return std::move(*best);
  if (first_error) return std::unexpected(*first_error);
  return render::fail(500, "No fallback face is configured.");
}

bool LetteringFaces::has_glyph(int index, char32_t codepoint) const {
  return FT_Get_Char_Index(face(index), codepoint) != 0;
}

void LetteringFaces::set_size(double pixel_size) {
  if (pixel_size == size_) return;
  size_ = pixel_size;
  FT_Set_Char_Size(primary_.get(), 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64)), 72,
                   72);
  FT_Set_Char_Size(fallback_.get(), 0,
                   static_cast<FT_F26Dot6>(std::lround(pixel_size * fallback_scale_ * 64)), 72, 72);
  hb_ft_font_changed(hb_primary_.get());
  hb_ft_font_changed(hb_fallback_.get());
}

ShapedLine LetteringFaces::shape(std::u32string_view text, double pixel_size,
                                 double letter_spacing_em) {
  set_size(pixel_size);
  ShapedLine line;
  if (text.empty()) return line;

  // Each letter goes to the lettering face if it has it; combining marks follow their base,
  // and joiners, selectors and skin tones their emoji.
  std::vector<int> face_of(text.size(), kLetteringFace);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (i > 0 && (is_mark(c) || (face_of[i - 1] == kEmojiFace && is_emoji_part(c)))) {
      face_of[i] = face_of[i - 1];
    } else if (emoji_ && starts_emoji(c, has_glyph(kLetteringFace, c)) &&
               has_glyph(kEmojiFace, c)) {
      face_of[i] = kEmojiFace;
    } else {
      face_of[i] = (has_glyph(kLetteringFace, c) || !has_glyph(kFallbackFace, c)) ? kLetteringFace
                                                                                  : kFallbackFace;
    }
  }
  // Emoji stand centred on the capitals, scaled from the face's one bitmap size.
  const double emoji_scale =
      emoji_height_ > 0 ? kEmojiToCap * cap_em_ * pixel_size / emoji_height_ : 1.0;
  double emoji_lift = 0;
  if (emoji_) {
    const double asc = static_cast<double>(emoji_->size->metrics.ascender) / 64.0;
    const double desc = static_cast<double>(emoji_->size->metrics.descender) / 64.0;
    emoji_lift = cap_em_ * pixel_size / 2 - (asc + desc) / 2 * emoji_scale;
  }

  const double spacing = letter_spacing_em * pixel_size;
  const double embolden = fallback_embolden_ * pixel_size;
  double pen = 0;
  std::size_t run_start = 0;
  while (run_start < text.size()) {
    std::size_t run_end = run_start + 1;
    while (run_end < text.size() && face_of[run_end] == face_of[run_start]) ++run_end;
    const int face_index = face_of[run_start];
    hb_font_t* font = face_index == kLetteringFace  ? hb_primary_.get()
                      : face_index == kFallbackFace ? hb_fallback_.get()
                                                    : hb_emoji_.get();
    const double scale = face_index == kEmojiFace ? emoji_scale : 1.0;
    const double lift = face_index == kEmojiFace ? emoji_lift : 0.0;

    HbBuffer buffer(hb_buffer_create());
    // The whole line goes in as context so shaping across run edges stays right.
    hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const uint32_t*>(text.data()),
                        static_cast<int>(text.size()), static_cast<unsigned>(run_start),
                        static_cast<int>(run_end - run_start));
    hb_buffer_set_cluster_level(buffer.get(), HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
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
      line.glyphs.push_back(glyph);
      pen += pos[g].x_advance / 64.0 * scale +
             (face_index == kFallbackFace && pos[g].x_advance != 0 ? embolden : 0.0);
      const bool cluster_ends = g + 1 == count || info[g + 1].cluster != info[g].cluster;
      if (cluster_ends && !is_mark(text[info[g].cluster])) pen += spacing;
    }
    run_start = run_end;
  }
  line.advance = pen - spacing;
  return line;
}

}  // namespace morlix::reveal
