#pragma once
// A lettering face plus a fallback face for the letters it lacks and a colour emoji face,
// shaped with HarfBuzz and rasterised with FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morlix/render/result.hpp"

namespace morlix::reveal {

struct FtLibraryDeleter {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FtFaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct HbFontDeleter {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct HbBufferDeleter {
  void operator()(hb_buffer_t* buf) const { hb_buffer_destroy(buf); }
};
struct FtStrokerDeleter {
  void operator()(FT_Stroker s) const { FT_Stroker_Done(s); }
};
struct FtGlyphDeleter {
  void operator()(FT_Glyph g) const { FT_Done_Glyph(g); }
};
using FtLibrary = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryDeleter>;
using FtFace = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceDeleter>;
using HbFont = std::unique_ptr<hb_font_t, HbFontDeleter>;
using HbBuffer = std::unique_ptr<hb_buffer_t, HbBufferDeleter>;
using FtStroker = std::unique_ptr<std::remove_pointer_t<FT_Stroker>, FtStrokerDeleter>;
using FtGlyph = std::unique_ptr<std::remove_pointer_t<FT_Glyph>, FtGlyphDeleter>;

// One positioned glyph of a shaped line, in pixels from the line's start on the baseline.
struct PlacedGlyph {
  int face = 0;  // kLetteringFace, kFallbackFace or kEmojiFace
  unsigned glyph_id = 0;
  double x = 0;
  double y = 0;  // up is negative, as in image rows
  char32_t codepoint = 0;
  double scale = 1.0;  // emoji: line pixels per pixel of the emoji face's fixed bitmap size
};

inline constexpr int kLetteringFace = 0;
inline constexpr int kFallbackFace = 1;
inline constexpr int kEmojiFace = 2;

struct ShapedLine {
  std::vector<PlacedGlyph> glyphs;
  double advance = 0;  // pen travel without the trailing letter spacing
};

class LetteringFaces {
 public:
  LetteringFaces(LetteringFaces&&) noexcept = default;
  // Member-wise assignment would end the old FreeType library before the faces it owns.
  LetteringFaces& operator=(LetteringFaces&&) = delete;
  ~LetteringFaces() = default;

  // `emoji_path` may be empty or unreadable: emoji then fall to the other faces.
  static render::Result<LetteringFaces> open(const std::string& lettering_path,
                                             const std::string& fallback_path,
                                             const std::string& emoji_path = {});

  // Shapes `text` at `pixel_size`, each letter taken from the lettering face when it
  // has the letter and from the fallback face otherwise; `letter_spacing_em` is
  // added after every letter, as a browser does.
  ShapedLine shape(std::u32string_view text, double pixel_size, double letter_spacing_em);

  bool has_glyph(int face, char32_t codepoint) const;
  FT_Face face(int index) const {
    return index == kLetteringFace  ? primary_.get()
           : index == kFallbackFace ? fallback_.get()
                                    : emoji_.get();
  }
  bool has_emoji_face() const { return emoji_ != nullptr; }
  // The fallback is drawn this much larger so its capitals stand as tall as the lettering's.
  double fallback_scale() const { return fallback_scale_; }
  // Fallback letters are thickened by this much (in em) so their stems match a
  // heavier lettering face; they also advance that much further.
  double fallback_embolden() const { return fallback_embolden_; }
  void set_size(double pixel_size);
  FT_Library library() const { return library_.get(); }

 private:
  FtLibrary library_;
  FtFace primary_;
  FtFace fallback_;
  FtFace emoji_;
  HbFont hb_primary_;
  HbFont hb_fallback_;
  HbFont hb_emoji_;
  double emoji_height_ = 0;  // bitmap strike's line height in its own pixels
  double cap_em_ = 0;        // the lettering's capital height per pixel of size
  double fallback_scale_ = 1.0;
  double fallback_embolden_ = 0.0;
  double size_ = 0;

  LetteringFaces() = default;
};

// Letters of other scripts come from one face matched to the lettering: the first of
// `fallbacks` that has every letter `lines` need beyond the lettering face (and the emoji),
// else the one that lacks fewest. Empty or unreadable candidates are passed over.
render::Result<LetteringFaces> open_faces_for(const std::string& lettering_path,
                                              std::span<const std::string> fallbacks,
                                              const std::string& emoji_path,
                                              std::span<const std::u32string> lines);

}  // namespace morlix::reveal
