#pragma once
#include <filesystem>
#include <utility>

#include "morlix/render/result.hpp"

namespace morlix::render::encode {

// A private file in the temporary folder, removed when the owner goes, however it goes.
// The owner holds a lock on it, so a sweep after a crash can tell orphans from files in use.
class TempFile {
 public:
  static Result<TempFile> create(const char* suffix);
  TempFile(TempFile&& other) noexcept
      : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();
  const std::filesystem::path& path() const { return path_; }

  // Deletes the files of this kind in `folder` (the temporary folder when empty) that no
  // TempFile holds; returns how many.
  static std::size_t sweep_orphans(const std::filesystem::path& folder = {});

 private:
  TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace morlix::render::encode
