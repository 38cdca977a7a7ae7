#include "morlix/render/core/render_job.hpp"

#include <array>
#include <cstddef>

namespace morlix::render::core {

std::string_view to_string(JobStatus status) {
  switch (status) {
    case JobStatus::queued:
      return "QUEUED";
    case JobStatus::removing_background:
      return "REMOVING_BACKGROUND";
    case JobStatus::generating_silhouette:
      return "GENERATING_SILHOUETTE";
    case JobStatus::rendering_video:
      return "RENDERING_VIDEO";
    case JobStatus::completed:
      return "COMPLETED";
    case JobStatus::failed:
      return "FAILED";
  }
  return "FAILED";
}

namespace {

// Indexed by JobStatus, one row per language.
struct StageTexts {
  std::array<std::string_view, 6> by_status;
};

constexpr StageTexts kEnglish{{"Waiting for a free renderer...", "Removing the background...",
                               "Generating the silhouette...", "Rendering the video...",
                               "Your video is ready!", "The video could not be made."}};
constexpr StageTexts kTurkish{{"Boş bir işleyici bekleniyor...", "Arka plan kaldırılıyor...",
                               "Siluet oluşturuluyor...", "Video işleniyor...", "Videonuz hazır!",
                               "Video oluşturulamadı."}};
constexpr StageTexts kFrench{{"En attente d'un moteur de rendu libre...",
                              "Suppression de l'arrière-plan...", "Création de la silhouette...",
                              "Rendu de la vidéo...", "Votre vidéo est prête !",
                              "La vidéo n'a pas pu être créée."}};

const StageTexts& texts_for(Language lang) {
  switch (lang) {
    case Language::tr:
      return kTurkish;
    case Language::fr:
      return kFrench;
    case Language::en:
      break;
  }
  return kEnglish;
}

}  // namespace

std::string_view stage_message(JobStatus status, Language lang) {
  const auto index = static_cast<std::size_t>(status);
  const auto& texts = texts_for(lang).by_status;
  return index < texts.size() ? texts[index] : std::string_view();
}

}  // namespace morlix::render::core
