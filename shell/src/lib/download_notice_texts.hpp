#pragma once

#include <string_view>

#include "morlix/platform/notice_texts.hpp"

namespace morlix::shell {

// The channel on which the studio's page tells the window its download-notice texts, in the
// studio's language (frontend/src/desktop/noticeTexts.ts).
inline constexpr std::string_view kNoticeTextsChannel = "morlixNoticeTexts";

// The notice's texts before the page has told its own (it does so as soon as it starts): the
// studio's English ones.
platform::DownloadNoticeTexts fallback_notice_texts();

}  // namespace morlix::shell
