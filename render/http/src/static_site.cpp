/*
 * Serves files from a root directory. A request path becomes a relative path with no `..`, NUL or
 * backslash segments, is resolved under the canonical root, and must still lie inside that root.
 * The answer then gets a content type from the extension, a cache policy from the request path,
 * and a body. Text-like files up to 8 MiB are read once and compressed with gzip and brotli, and
 * the copies are cached per full path under `mutex_` until the file's write time or size changes;
 * Accept-Encoding then picks a coded copy or the plain bytes. A missing path falls back to
 * index.html only for navigations; any other failure becomes a plain 404.
 */
#include "morlix/render/http/static_site.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

#include "content_coding.hpp"

namespace morlix::render::http {
namespace {

// Compares whole path elements, not characters, so a root of /srv/dist does not admit /srv/distx.
// Each element of the root must equal the candidate's element at the same position. Both paths
// must be in the same canonical form, as read and the constructor produce them.
bool is_within(const std::filesystem::path& root, const std::filesystem::path& candidate) {
  auto r = root.begin();
  auto c = candidate.begin();
  for (; r != root.end(); ++r, ++c) {
    if (c == candidate.end() || *r != *c) return false;
  }
  return true;
}

// Larger files go out as they are: compressing them at the best level would hold up their
// first request for seconds, and the studio's own files are far smaller.
constexpr std::uintmax_t kMaxCodedBytes = 8u << 20;

// A fixed plain-text 404 marked no-store, so no cache keeps the miss after the file appears.
StaticFile not_found() {
  return {404, "text/plain; charset=utf-8", "no-store", "Not found\n", "", false};
}

// Returns nullopt only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A coded copy is kept only where it saves something.
std::string smaller(std::optional<std::string> coded, const std::string& identity) {
  // An empty result means there is no coded copy, and read checks for empty to fall back to the
  // plain bytes. Example: a 900-byte coding of a 1000-byte file is kept, while a 1000-byte coding
  // or a failed compression (nullopt) gives empty.
  if (!coded || coded->size() >= identity.size()) return {};
  return std::move(*coded);
}

}  // namespace

// weakly_canonical resolves symlinks and dot segments in the parts that exist, so is_within later
// compares canonical against canonical. If that fails, the root is kept as given.
StaticSite::StaticSite(std::filesystem::path root) {
  std::error_code error;
  root_ = std::filesystem::weakly_canonical(root, error);
  if (error) root_ = std::move(root);
}

// Walks the '/'-separated segments. The loop runs while start <= size, so the text after the last
// slash is still read, and it ends once start passes the size. Empty and '.' segments vanish:
// '/a//./b.js' gives 'a/b.js', while '/', '' and '//./' give an empty path, which serve treats as
// the index. '/a/../b' gives nullopt.
std::optional<std::filesystem::path> StaticSite::safe_relative(std::string_view path) {
  std::filesystem::path relative;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    // A `..` anywhere refuses the whole path instead of being resolved, and a NUL or backslash
    // inside a segment refuses it too.
    if (segment == ".." || segment.find('\0') != std::string_view::npos ||
        segment.find('\\') != std::string_view::npos) {
      return std::nullopt;
    }
    relative /= std::string(segment);
  }
  return relative;
}

// Matches the exact, case-sensitive extension, so 'logo.PNG' or a file with no extension falls to
// application/octet-stream.
std::string_view StaticSite::content_type_for(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
      {".wasm", "application/wasm"},
      {".mp4", "video/mp4"},
  }};
  const std::string extension = file.extension().string();
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return type;
  }
  return "application/octet-stream";
}

// Keyed on the path the client asked for, not on the file served. For that reason serve passes
// '/index.html' when it falls back to the index.
std::string_view StaticSite::cache_control_for(std::string_view path) {
  // Built assets carry a content hash in their names, so they never change.
  if (path.starts_with("/assets/")) return "public, max-age=31536000, immutable";
  // The document, the service worker and what registers it must always be fresh, or an
  // installed studio would never see an update.
  if (path == "/" || path == "/index.html" || path == "/sw.js" || path == "/registerSW.js" ||
      path.ends_with(".webmanifest")) {
    return "no-cache";
  }
  // Any other path, such as '/fonts/face.ttf', may be cached for an hour.
  return "public, max-age=3600";
}

// Keyed on the type from content_type_for, so an unknown extension (octet-stream) is never
// compressed.
bool StaticSite::compressible(const std::filesystem::path& file) {
  const std::string_view type = content_type_for(file);
  // woff, woff2 and the raster formats are compressed inside already.
  return type.starts_with("text/") || type.starts_with("application/json") ||
         type == "application/manifest+json" || type == "application/xml" ||
         type == "application/wasm" || type == "image/svg+xml" || type == "image/x-icon" ||
         type == "font/ttf" || type == "font/otf";
}

// Returns the cached copies while the file's write time and size both match the cached entry. A
// change to either makes the entry stale, and the file is read and compressed again, replacing the
// old entry. A stat or read failure returns nullptr, which read turns into no file.
std::shared_ptr<const StaticSite::Coded> StaticSite::coded(
    const std::filesystem::path& full) const {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(full, error);
  if (error) return nullptr;
  const auto size = std::filesystem::file_size(full, error);
  if (error) return nullptr;
  {
    const std::lock_guard lock(mutex_);
    const auto it = coded_.find(full);
    if (it != coded_.end() && it->second->written == written && it->second->size == size)
      return it->second;
  }
  // Compressed outside the lock, so one large file does not hold up every other answer. Two
  // first requests for the same file may both compress it; the later copy wins, equal anyway.
  auto bytes = slurp(full);
  if (!bytes) return nullptr;
  auto made = std::make_shared<Coded>();
  made->written = written;
  made->size = size;
  // Each coding is kept only when it is smaller than the plain bytes, so either coded copy may be
  // empty. The plain bytes are moved into identity last because both compressions still read them.
  made->gzip = smaller(gzip_compress(*bytes), *bytes);
  made->brotli = smaller(brotli_compress(*bytes), *bytes);
  made->identity = std::move(*bytes);
  const std::lock_guard lock(mutex_);
  coded_[full] = made;
  return made;
}

// Resolves root_/relative canonically and refuses anything that lands outside the root (for
// example through a symlink) or is not a regular file. It then either reads the file plainly or
// picks a copy from the coded cache.
std::optional<StaticFile> StaticSite::read(const std::filesystem::path& relative,
                                           std::string_view request_path,
                                           std::string_view accept_encoding) const {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::weakly_canonical(root_ / relative, error);
  if (error || !is_within(root_, full) || !std::filesystem::is_regular_file(full, error))
    return std::nullopt;
  StaticFile file;
  file.content_type = std::string(content_type_for(full));
  file.cache_control = std::string(cache_control_for(request_path));
  const auto size = std::filesystem::file_size(full, error);
  if (error) return std::nullopt;
  // Files that are not compressible, or are larger than kMaxCodedBytes, are read from disk on
  // every request and never enter the cache.
  if (!compressible(full) || size > kMaxCodedBytes) {
    auto bytes = slurp(full);
    if (!bytes) return std::nullopt;
    file.body = std::move(*bytes);
    return file;
  }
  const auto copies = coded(full);
  if (!copies) return std::nullopt;
  // Set even when the plain copy is sent, because which copy went out depended on Accept-Encoding.
  file.varies_by_encoding = true;
  const ContentCoding coding = preferred_coding(accept_encoding);
  // Brotli is used only when it is preferred and its copy exists, and gzip follows the same rule.
  // An empty copy (one that was not smaller) falls through to the plain bytes, so a client
  // preferring brotli for a tiny file gets identity.
  if (coding == ContentCoding::brotli && !copies->brotli.empty()) {
    file.body = copies->brotli;
    file.content_encoding = coding_name(ContentCoding::brotli);
  } else if (coding == ContentCoding::gzip && !copies->gzip.empty()) {
    file.body = copies->gzip;
    file.content_encoding = coding_name(ContentCoding::gzip);
  } else {
    file.body = copies->identity;
  }
  return file;
}

// A refused path is a 404. A non-empty path that names no readable file is a 404 unless navigation
// is set, in which case the index is served; an empty path goes straight to the index. Example:
// '/jobs/42' as a navigation gets index.html, while '/nope.js' without navigation gets a 404.
StaticFile StaticSite::serve(std::string_view path, bool navigation,
                             std::string_view accept_encoding) const {
  const auto relative = safe_relative(path);
  if (!relative) return not_found();
  if (!relative->empty()) {
    if (auto file = read(*relative, path, accept_encoding)) return std::move(*file);
    if (!navigation) return not_found();
  }
  // Read under '/index.html' so cache_control_for gives no-cache even when a navigation falls back
  // here.
  auto index = read("index.html", "/index.html", accept_encoding);
  if (!index) return not_found();
  return std::move(*index);
}

}  // namespace morlix::render::http
