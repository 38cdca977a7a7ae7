#include "job_notice.hpp"

namespace morlix::render::redis {

std::string_view notice_message(std::string_view notice, Language lang) {
  if (notice != kRendererLost) return {};
  switch (lang) {
    case Language::tr:
      return "Bu videoyu işleyen işleyici durdu. Başka bir işleyici işi devralıp baştan "
             "başlatacak...";
    case Language::fr:
      return "Le moteur de rendu de cette vidéo s'est arrêté. Un autre moteur va reprendre le "
             "travail depuis le début...";
    case Language::en:
      break;
  }
  return "The renderer working on this video stopped. Another renderer will take it over and "
         "start it again...";
}

}  // namespace morlix::render::redis
