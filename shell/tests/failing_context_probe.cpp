// The studio's start sequence with a context function that fails, as a failed build of the
// generated code would.
#include "fatal.hpp"
#include "run.hpp"

int main() {
  auto parts = morlix::shell::default_start_parts();
  parts.create_context = [](morlix::shell::AssetStore) -> morlix::shell::Context {
    morlix::shell::fatal("embedded asset table is inconsistent");
  };
  morlix::shell::run_with(std::move(parts));
  return 0;
}
