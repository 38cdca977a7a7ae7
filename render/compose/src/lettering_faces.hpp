#pragma once
// A lettering face plus fallback faces for the letters it lacks and a colour emoji face,
// shaped with HarfBuzz and rasterised with FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <map>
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
  int face = 0;  // kLetteringFace, kEmojiFace, or a fallback from kFallbackFace on
  unsigned glyph_id = 0;
  double x = 0;
  double y = 0;  // up is negative, as in image rows
  char32_t codepoint = 0;
  double scale = 1.0;     // emoji: line pixels per pixel of the emoji face's fixed bitmap size
  double embolden = 0.0;  // fallback letters: pixels their stems are thickened by
};

inline constexpr int kLetteringFace = 0;
inline constexpr int kEmojiFace = 1;
inline constexpr int kFallbackFace = 2;  // the first fallback face; the others follow it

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

  // The lettering face plus fallback faces for the letters it lacks, tried in order. The
  // first fallback must load; later ones (faces of single scripts) are opened when a letter
  // needs them and passed over when unreadable. `emoji_path` may be empty or unreadable:
  // emoji then fall to the other faces.
  static render::Result<LetteringFaces> open(const std::string& lettering_path,
                                             std::span<const std::string> fallback_paths,
                                             const std::string& emoji_path = {});
  static render::Result<LetteringFaces> open(const std::string& lettering_path,
                                             const std::string& fallback_path,
                                             const std::string& emoji_path = {});

  // Shapes `text` at `pixel_size`. Each character (a letter with its marks) comes from the
  // lettering face when it has it, else from the first fallback that has it; right-to-left
  // words are shaped right to left and stand in reading order. `letter_spacing_em` is added
  // after every letter, as a browser does, except between the joined letters of a word.
  ShapedLine shape(std::u32string_view text, double pixel_size, double letter_spacing_em);

  bool has_glyph(int face, char32_t codepoint) const;
  // The lettering face, the emoji face or a fallback face; null when it cannot be read.
  FT_Face face(int index) const;
  int face_count() const { return static_cast<int>(faces_.size()); }
  bool has_emoji_face() const { return face(kEmojiFace) != nullptr; }
  // A fallback face is drawn this much larger so its capitals stand as tall as the
  // lettering's; 1 for the lettering and emoji faces.
  double scale(int face) const;
  // Which face draws `cluster` (a letter with its marks, or an emoji sequence).
  int face_for(std::u32string_view cluster) const;
  // Whether any face has `cluster`'s letter; else it would be drawn as an empty box.
  bool draws(std::u32string_view cluster) const;
  // The lettering's capital height per pixel of size.
  double cap_em() const { return cap_em_; }
  // The width of the lettering face's own lines per pixel of size (a hollow face's outline).
  double line_em() const { return line_em_; }
  void set_size(double pixel_size);
  FT_Library library() const { return library_.get(); }
  // Forgets the fallback faces after the first that no letter of `lines` needs.
  void keep_fallbacks_for(std::span<const std::u32string> lines);

 private:
  struct Face {
    std::string path;
    bool tried = false;  // opened, or found unreadable
    FtFace ft;
    HbFont hb;
    double scale = 1.0;
  };
  FtLibrary library_;
  // Indexed as PlacedGlyph::face; faces are opened on first use, since mapping a large font
  // file that a line never needs costs more than drawing the line.
  mutable std::vector<Face> faces_;
  mutable double emoji_height_ = 0;  // bitmap strike's line height in its own pixels
  double cap_em_ = 0;                // the lettering's capital height per pixel of size
  double weight_em_ = 0;             // the lettering's stroke width per pixel of size
  double line_em_ = 0;               // ... its own lines' width (outline of a hollow face)
  double size_ = 0;
  // Thickening (per pixel of size) for a fallback face's letters, by face and letters.
  std::map<std::pair<int, std::u32string>, double> embolden_em_;

  LetteringFaces() = default;
  // Opens face `index` if not tried yet; false when it cannot be read.
  bool ensure(int index) const;
  // Takes `face` in as a fallback, scaled to the lettering's capitals at the current size.
  void adopt(Face& f, FtFace face) const;
  double embolden_em(int face, std::u32string_view letters);
};

// The faces for `lines`: the lettering face, the emoji face, and of `fallbacks` the first
// (every install has it) and those that draw a letter of `lines` that neither the lettering
// face nor an earlier fallback has. Unreadable candidates after the first are passed over.
render::Result<LetteringFaces> open_faces_for(const std::string& lettering_path,
                                              std::span<const std::string> fallbacks,
                                              const std::string& emoji_path,
                                              std::span<const std::u32string> lines);

}  // namespace morlix::reveal
