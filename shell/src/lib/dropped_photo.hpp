#pragma once

#include <cstddef>
#include <string_view>

namespace morlix::shell {

// A photo dropped from a file manager goes where a picked one goes: into the page's file input,
// which then reports a change, as after the file picker. Run with `name`, `type` and `base64`
// (the file's bytes) bound; answers whether the page had an input to take it.
inline constexpr std::string_view kDroppedPhotoScript = R"js(
const input = document.querySelector('input[type=file]');
if (!input) return false;
const text = atob(base64);
const bytes = new Uint8Array(text.length);
for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
const files = new DataTransfer();
files.items.add(new File([bytes], name, { type }));
input.files = files.files;
input.dispatchEvent(new Event('change', { bubbles: true }));
return true;
)js";

// Far above any photo the studio takes; a larger drop (a film, a disk image) is not read at all.
inline constexpr std::size_t kDroppedFileMaxBytes = std::size_t{64} << 20;

}  // namespace morlix::shell
