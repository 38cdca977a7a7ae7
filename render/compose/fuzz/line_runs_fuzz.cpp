// Feeds arbitrary bytes, as a submitted name in the answer line, through the splitting of a
// line into clusters and reading-ordered runs: every character lands in exactly one run.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "announced_line.hpp"
#include "line_runs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::u32string line = morlix::reveal::answer_line(name, morlix::render::Language::en);

  const std::vector<std::size_t> starts = morlix::reveal::cluster_starts(line);
  if (starts.empty() || starts.front() != 0 || starts.back() != line.size()) __builtin_trap();
  for (std::size_t i = 1; i < starts.size(); ++i) {
    if (starts[i] <= starts[i - 1]) __builtin_trap();
  }

  // Faces by cluster, varied by the input so runs split at face changes too.
  std::vector<int> faces(line.size(), 0);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    for (std::size_t i = starts[k]; i < starts[k + 1]; ++i) {
      faces[i] = static_cast<int>(line[starts[k]] % 3);
    }
  }
  std::vector<int> seen(line.size(), 0);
  for (const morlix::reveal::TextRun& run : morlix::reveal::visual_runs(line, faces)) {
    if (run.start >= run.end || run.end > line.size()) __builtin_trap();
    for (std::size_t i = run.start; i < run.end; ++i) {
      if (faces[i] != run.face) __builtin_trap();
      ++seen[i];
    }
  }
  for (const int n : seen) {
    if (n != 1) __builtin_trap();
  }
  return 0;
}
