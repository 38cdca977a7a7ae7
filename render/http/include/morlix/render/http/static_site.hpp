#pragma once
// The built studio UI served from a folder: content types, caching rules, the fallback of
// navigations to index.html, and no way out of the folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morlix::render::http {

struct StaticFile {
  int status = 200;
  std::string content_type;
  std::string cache_control;
  std::string body;
};

class StaticSite {
 public:
  explicit StaticSite(std::filesystem::path root);

  // `path` is the request path, percent-decoded, without the query string.
  // `navigation` says the browser is loading a page rather than a resource.
  StaticFile serve(std::string_view path, bool navigation) const;

  static std::string_view content_type_for(const std::filesystem::path& file);
  static std::string_view cache_control_for(std::string_view path);
  // The decoded, checked path below the root, or nothing for a path that tries to leave it.
  static std::optional<std::filesystem::path> safe_relative(std::string_view path);

 private:
  std::optional<StaticFile> read(const std::filesystem::path& relative,
                                 std::string_view request_path) const;

  std::filesystem::path root_;
};

}  // namespace morlix::render::http
