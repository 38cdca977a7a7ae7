#pragma once
// The job API without a transport: the HTTP front and an in-process scheme handler feed it
// requests and send back exactly what it answers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morlix/render/core/job_engine.hpp"
#include "morlix/render/core/job_service.hpp"  // callers build the in-process engine beside it

namespace morlix::render::core {

struct ApiRequest {
  std::string method;  // "GET", "POST", "HEAD", ...
  std::string path;    // without query string, e.g. "/api/jobs/0f…/download"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body;

  std::optional<std::string_view> header(std::string_view name) const;  // case-insensitive
};

struct ApiResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type;
  // Either text (JSON) or a slice of a finished video, read from `video` as it is sent.
  std::string text;
  std::shared_ptr<VideoSource> video;
  std::uint64_t video_offset = 0;
  std::size_t video_length = 0;

  // The whole body at once: the text, or the video slice in one read (valid until the next
  // read of `video`; empty when it cannot be read). Transports that send videos piece by
  // piece read `video` themselves.
  std::string_view body() const;
  std::optional<std::string_view> header(std::string_view name) const;
};

// Largest request body taken: the photo plus room for the other fields and the framing.
inline constexpr std::size_t kMaxRequestBytes = kMaxPhotoBytes + 64 * 1024;
// What a request over kMaxRequestBytes is told: what it carries may be any size.
std::string_view upload_too_large_detail();

class ApiRouter {
 public:
  explicit ApiRouter(JobEngine& service) : service_(service) {}
  // The API's place on its origin: the path itself and everything below it.
  static constexpr std::string_view kPathPrefix = "/api";
  // Whether `path` belongs to the API (is kPathPrefix or starts with it and a "/").
  static bool owns(std::string_view path);
  ApiResponse handle(const ApiRequest& request);

 private:
  ApiResponse submit(const ApiRequest& request);
  ApiResponse status(std::string_view id);
  ApiResponse download(const ApiRequest& request, std::string_view id);
  ApiResponse cancel(std::string_view id);
  ApiResponse submit_photo(const ApiRequest& request);
  ApiResponse photo_status(std::string_view id);
  ApiResponse photo_silhouette(const ApiRequest& request, std::string_view id);
  ApiResponse engine_error(const Error& error) const;

  JobEngine& service_;
};

// {"detail": …, "code": …} with the status the job contract gives the error's code; every
// failure answer has this shape.
ApiResponse error_response(const Error& error);
// The same shape with a status the transport itself decides (405, 408, 416, ...).
ApiResponse error_response(int status, std::string_view detail, std::string_view code = {});

}  // namespace morlix::render::core
