#pragma once
// What morlix-render's exit status tells the script or service manager that started it.

namespace morlix::render::cli {

enum class ExitStatus : int {
  // Done: the video is written, or the service stopped on a signal; also --help.
  ok = 0,
  // Started but could not finish: a photo that cannot be read or rendered, a missing model, an
  // address already taken, an output that cannot be written.
  failed = 1,
  // Refused before starting, with the reason and the usage: an unknown command or option, a
  // missing or out-of-range value.
  usage = 2,
};

}  // namespace morlix::render::cli
