/*
 * Turns HTTP requests into calls on the render service, and its answers into JSON, PNG or MP4
 * responses. handle drops one trailing slash from the path, then picks a handler by path and
 * method; an unmatched path gets 404 not_found. Both form endpoints go through read_form and
 * photo_part, so a job and a photo sent ahead meet the same size caps and wording. Service errors
 * pass through engine_error, which adds Retry-After to a 503. A download response carries a
 * VideoSource with an offset and length instead of text, and body() reads that slice only when
 * asked.
 */
#include "morlix/render/core/api_router.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "morlix/render/core/ascii.hpp"
#include "morlix/render/core/byte_range.hpp"
#include "morlix/render/core/multipart.hpp"

namespace morlix::render::core {
namespace {

// Linear scan with a case-insensitive name match; when a header is repeated, the first one wins.
std::optional<std::string_view> find_header(
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equals_ignore_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

ApiResponse json_response(int status, const nlohmann::json& body) {
  ApiResponse response;
  response.status = status;
  response.content_type = "application/json";
  // No indentation, and invalid UTF-8 in a string (a detail echoing client input, say) is replaced
  // rather than throwing during dump.
  response.text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // JSON answers describe state that changes, so no cache may keep them.
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

// A 405 must name the methods the path does accept, hence the Allow header.
ApiResponse method_not_allowed(std::string_view allow) {
  ApiResponse response =
      error_response(405, "This method is not allowed here.", error_code::request_invalid);
  response.headers.emplace_back("Allow", std::string(allow));
  return response;
}

}  // namespace

std::optional<std::string_view> ApiRequest::header(std::string_view name) const {
  return find_header(headers, name);
}
std::optional<std::string_view> ApiResponse::header(std::string_view name) const {
  return find_header(headers, name);
}

// A video response reads its slice on every call; a failed read (expired, store unreachable)
// yields an empty body rather than an error. Per VideoSource, the view lasts only until the next
// read from the same source.
std::string_view ApiResponse::body() const {
  if (!video) return text;
  const auto slice = video->read(video_offset, video_length);
  return slice ? *slice : std::string_view();
}

// Function-local static: the text is built once, on first use, and initialised only once even
// across threads.
std::string_view upload_too_large_detail() {
  static const std::string detail = "The upload is too large: one request carries at most " +
                                    std::to_string(contract::kMaxPhotoMegabytes) + " MB.";
  return detail;
}

// The error code decides both the HTTP status and the wire spelling sent as "code".
ApiResponse error_response(const Error& error) {
  return error_response(http_status(error.code), error.detail, to_string(error.code));
}

ApiResponse error_response(int status, std::string_view detail, std::string_view code) {
  // An empty detail still reads as a sentence, and an empty code leaves the "code" key out.
  nlohmann::json body = {{"detail", detail.empty() ? std::string_view("Request failed.") : detail}};
  if (!code.empty()) body["code"] = code;
  return json_response(status, body);
}

// The path must equal the prefix or continue with a slash, so a longer path that merely begins
// with the prefix's letters is not claimed.
bool ApiRouter::owns(std::string_view path) {
  return path.starts_with(kPathPrefix) &&
         (path.size() == kPathPrefix.size() || path[kPathPrefix.size()] == '/');
}

ApiResponse ApiRouter::handle(const ApiRequest& request) {
  std::string_view path = request.path;
  // Only one trailing slash goes: "/api/jobs/" routes as "/api/jobs", while "/" alone is kept.
  if (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  constexpr std::string_view kJobs = "/api/jobs";

  // Answered only once the service is there: on the desktop this is the built-in engine's state.
  if (path == "/api/health") {
    // A health check only reads, so HEAD is accepted alongside GET.
    if (request.method != "GET" && request.method != "HEAD") return method_not_allowed("GET, HEAD");
    if (auto healthy = service_.health(); !healthy) return engine_error(healthy.error());
    return json_response(200, {{"status", "ok"}});
  }

  if (path == kJobs) {
    if (request.method != "POST") return method_not_allowed("POST");
    return submit(request);
  }
  constexpr std::string_view kPhotos = "/api/photos";
  if (path == kPhotos) {
    if (request.method != "POST") return method_not_allowed("POST");
    return submit_photo(request);
  }
  // Equality with kPhotos was handled just above, so here the path is longer and the character
  // after the prefix exists.
  if (path.starts_with(kPhotos) && path[kPhotos.size()] == '/') {
    std::string_view rest = path.substr(kPhotos.size() + 1);
    constexpr std::string_view kSilhouette = "/silhouette";
    // "/api/photos/abc/silhouette" leaves rest "abc" with is_silhouette set; a rest that is empty
    // or still holds a slash falls through to 404.
    const bool is_silhouette = rest.ends_with(kSilhouette);
    if (is_silhouette) rest.remove_suffix(kSilhouette.size());
    if (!rest.empty() && rest.find('/') == std::string_view::npos) {
      if (request.method != "GET" && request.method != "HEAD")
        return method_not_allowed("GET, HEAD");
      return is_silhouette ? photo_silhouette(request, rest) : photo_status(rest);
    }
  }
  if (path.starts_with(kJobs) && path[kJobs.size()] == '/') {
    std::string_view rest = path.substr(kJobs.size() + 1);
    const bool is_download = rest.ends_with("/download");
    if (is_download) rest.remove_suffix(std::string_view("/download").size());
    if (!rest.empty() && rest.find('/') == std::string_view::npos) {
      // DELETE is only offered on the bare job path; a DELETE on /download gets 405 listing GET
      // and HEAD.
      if (!is_download && request.method == "DELETE") return cancel(rest);
      if (request.method != "GET" && request.method != "HEAD")
        return method_not_allowed(is_download ? "GET, HEAD" : "GET, HEAD, DELETE");
      return is_download ? download(request, rest) : status(rest);
    }
  }
  return error_response(Error{ErrorCode::not_found, "There is no such API endpoint."});
}

namespace {

// The form of a job or a photo sent ahead, with the same limits and words for both.
Result<std::vector<FormPart>> read_form(const ApiRequest& request) {
  // The whole body is capped before parsing, with the same refusal an oversized photo gets.
  if (request.body.size() > kMaxRequestBytes) return photo_too_large();
  const auto content_type = request.header("Content-Type");
  if (!content_type)
    return fail(ErrorCode::request_invalid,
                "Send the photo as a multipart/form-data form with a file field.");
  const auto boundary = multipart_boundary(*content_type);
  if (!boundary) return std::unexpected(boundary.error());
  // The parts' data are views into request.body, so they must not outlive the request.
  return parse_multipart(request.body, *boundary);
}

// The form's one photo, or nullptr when it has none.
Result<const FormPart*> photo_part(const std::vector<FormPart>& parts) {
  const FormPart* photo = nullptr;
  for (const FormPart& part : parts) {
    if (part.name != "file") continue;
    if (photo != nullptr) return fail(ErrorCode::request_invalid, "Upload one photo at a time.");
    if (!part.file_name)
      return fail(ErrorCode::request_invalid, "The file field must carry a file, not text.");
    if (part.data.size() > kMaxPhotoBytes) return photo_too_large();
    photo = &part;
  }
  return photo;
}

nlohmann::json photo_json(const PhotoState& state) {
  nlohmann::json body = {{"photo_id", state.photo_id}, {"status", to_string(state.status)}};
  // verdict and error are always present, as null when absent, so clients read a fixed shape.
  body["verdict"] =
      state.verdict ? nlohmann::json(to_string(*state.verdict)) : nlohmann::json(nullptr);
  if (state.error) {
    body["error"] = {{"code", to_string(state.error->code)}, {"detail", state.error->detail}};
  } else {
    body["error"] = nullptr;
  }
  return body;
}

}  // namespace

ApiResponse ApiRouter::submit(const ApiRequest& request) {
  const auto parts = read_form(request);
  if (!parts) return error_response(parts.error());
  const auto photo = photo_part(*parts);
  if (!photo) return error_response(photo.error());

  SubmitRequest submit;
  // Unknown field names are ignored; a field sent twice keeps its last value.
  for (const FormPart& part : *parts) {
    std::string* field = nullptr;
    if (part.name == "name")
      field = &submit.name;
    else if (part.name == "theme")
      field = &submit.theme;
    else if (part.name == "font_style")
      field = &submit.font_style;
    else if (part.name == "lang")
      field = &submit.lang;
    else if (part.name == "format")
      field = &submit.format;
    else if (part.name == "photo_id")
      field = &submit.photo_id;
    if (field != nullptr) *field = std::string(part.data);
  }
  if (*photo != nullptr) {
    // The photo is copied out, since the part's view dies with the request body.
    submit.photo.assign((*photo)->data.begin(), (*photo)->data.end());
    submit.file_name = *(*photo)->file_name;
    submit.media_type = (*photo)->content_type;
  } else if (submit.photo_id.empty()) {
    return error_response(
        Error{ErrorCode::request_invalid, "No photo was uploaded. Please choose a photo."});
  }

  auto id = service_.submit(std::move(submit));
  if (!id) return engine_error(id.error());
  // 202: the job is only queued; Location points at its status.
  ApiResponse response = json_response(202, {{"job_id", *id}});
  response.headers.emplace_back("Location", "/api/jobs/" + *id);
  return response;
}

ApiResponse ApiRouter::submit_photo(const ApiRequest& request) {
  const auto parts = read_form(request);
  if (!parts) return error_response(parts.error());
  const auto photo = photo_part(*parts);
  if (!photo) return error_response(photo.error());
  if (*photo == nullptr)
    return error_response(
        Error{ErrorCode::request_invalid, "No photo was uploaded. Please choose a photo."});
  // The service gets its own copy of the bytes for the same reason as in submit.
  auto state = service_.submit_photo(
      std::vector<std::uint8_t>((*photo)->data.begin(), (*photo)->data.end()));
  if (!state) return engine_error(state.error());
  ApiResponse response = json_response(202, photo_json(*state));
  response.headers.emplace_back("Location", "/api/photos/" + state->photo_id);
  return response;
}

ApiResponse ApiRouter::photo_status(std::string_view id) {
  const auto state = service_.photo_status(id);
  if (!state) return engine_error(state.error());
  return json_response(200, photo_json(*state));
}

ApiResponse ApiRouter::photo_silhouette(const ApiRequest& request, std::string_view id) {
  auto png = service_.photo_silhouette(id);
  if (!png) return engine_error(png.error());
  ApiResponse response;
  response.content_type = "image/png";
  // The id names the photo's bytes, so its silhouette never changes.
  response.headers.emplace_back("Cache-Control", "private, max-age=3600, immutable");
  response.headers.emplace_back("Content-Length", std::to_string(png->size()));
  // HEAD still gets Content-Length, but no body.
  if (request.method != "HEAD") response.text = std::move(*png);
  return response;
}

// A 503 (queue full, job store unreachable) says when to come back.
ApiResponse ApiRouter::engine_error(const Error& error) const {
  ApiResponse response = error_response(error);
  if (response.status == 503) {
    // How long to wait is the service's answer, not a fixed number.
    response.headers.emplace_back("Retry-After", std::to_string(service_.retry_after_seconds()));
  }
  return response;
}

ApiResponse ApiRouter::status(std::string_view id) {
  const auto job = service_.status(id);
  if (!job) return engine_error(job.error());
  nlohmann::json body = {
      {"status", to_string(job->status)}, {"progress", job->progress}, {"message", job->message}};
  // "error" is always present (null while fine); "code" appears only beside an error, and "notice"
  // only when set.
  body["error"] = job->error ? nlohmann::json(*job->error) : nlohmann::json(nullptr);
  if (job->error) body["code"] = to_string(job->code);
  if (job->notice) body["notice"] = to_string(*job->notice);
  return json_response(200, body);
}

ApiResponse ApiRouter::cancel(std::string_view id) {
  // Unknown or already-finished jobs come back as the service's error, through engine_error.
  if (auto done = service_.cancel(id); !done) return engine_error(done.error());
  // The answer is the job as a status request now sees it: failed, with the code `cancelled`.
  return status(id);
}

ApiResponse ApiRouter::download(const ApiRequest& request, std::string_view id) {
  auto video = service_.result(id);
  if (!video) {
    // A failed job has no video whatever made it fail: its state, not the request, is at odds.
    const auto job = service_.status(id);
    // A second status lookup tells a failed job apart, so it answers 409 with the result's own
    // detail and code, whatever status that code would map to.
    if (job && job->status == JobStatus::failed) {
      return error_response(409, video.error().detail, to_string(video.error().code));
    }
    return engine_error(video.error());
  }
  const std::uint64_t size = (*video)->size();

  ApiResponse response;
  response.content_type = "video/mp4";
  response.headers.emplace_back("Accept-Ranges", "bytes");
  response.headers.emplace_back("Cache-Control", "private, max-age=3600");
  response.headers.emplace_back("Content-Disposition", "inline; filename=\"reveal.mp4\"");
  // The verdict is full, partial or unsatisfiable against the video's size.
  const RangeAnswer range = resolve_range(request.header("Range"), size);
  if (range.verdict == RangeVerdict::unsatisfiable) {
    ApiResponse refused = error_response(416, "The requested byte range is outside the video.",
                                         error_code::request_invalid);
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return refused;
  }
  std::uint64_t first = 0;
  std::uint64_t length = size;
  response.status = 200;
  if (range.verdict == RangeVerdict::partial) {
    first = range.range.first;
    // Ranges are inclusive: first 0 and last 99 give length 100 and "bytes 0-99/size".
    length = range.range.last - range.range.first + 1;
    response.status = 206;
    response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.range.first) +
                                                       "-" + std::to_string(range.range.last) +
                                                       "/" + std::to_string(size));
  }
  response.headers.emplace_back("Content-Length", std::to_string(length));
  // HEAD returns before the video is attached, so body() falls back to the empty text.
  if (request.method == "HEAD") return response;
  response.video = std::move(*video);
  response.video_offset = first;
  // length is at most size, which came from a video held or read piece by piece, and the narrowing
  // cast relies on that.
  response.video_length = static_cast<std::size_t>(length);
  return response;
}

}  // namespace morlix::render::core
