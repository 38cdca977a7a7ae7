#pragma once
// The built studio UI served from a folder: content types, caching rules, the fallback of
// navigations to index.html, compressed copies of compressible files, and no way out of the
// folder.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace morlix::render::http {

struct StaticFile {
  int status = 200;
  std::string content_type;
  std::string cache_control;
  std::string body;
  std::string content_encoding;     // empty: the file's own bytes
  bool varies_by_encoding = false;  // the answer depends on Accept-Encoding
};

class StaticSite {
 public:
  explicit StaticSite(std::filesystem::path root);

  // `path` is the request path, percent-decoded, without the query string.
  // `navigation` says the browser is loading a page rather than a resource. `accept_encoding`
  // is the client's Accept-Encoding; a compressible file goes out brotli or gzip coded when
  // the client takes either and it comes out smaller.
  StaticFile serve(std::string_view path, bool navigation,
                   std::string_view accept_encoding = {}) const;

  static std::string_view content_type_for(const std::filesystem::path& file);
  static std::string_view cache_control_for(std::string_view path);
  // Text, scripts, styles, icons and fonts that are not compressed already.
  static bool compressible(const std::filesystem::path& file);
  // The decoded, checked path below the root, or nothing for a path that tries to leave it.
  static std::optional<std::filesystem::path> safe_relative(std::string_view path);

 private:
  // A compressible file's bytes in each coding, made once per version of the file.
  struct Coded {
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;
    std::string identity;
    std::string gzip;    // empty: no smaller than identity
    std::string brotli;  // likewise
  };

  std::optional<StaticFile> read(const std::filesystem::path& relative,
                                 std::string_view request_path,
                                 std::string_view accept_encoding) const;
  std::shared_ptr<const Coded> coded(const std::filesystem::path& full) const;

  std::filesystem::path root_;
  mutable std::mutex mutex_;
  mutable std::map<std::filesystem::path, std::shared_ptr<const Coded>> coded_;
};

}  // namespace morlix::render::http
