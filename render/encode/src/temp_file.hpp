#pragma once
#include <filesystem>
#include <utility>

#include "morlix/render/result.hpp"

namespace morlix::render::encode {

// A private file in the temporary folder, removed when the owner goes, however it goes.
class TempFile {
 public:
  static Result<TempFile> create(const char* suffix);
  TempFile(TempFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace morlix::render::encode
