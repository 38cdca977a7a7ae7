// The whole road with the real stages: a real photo in, an MP4 that ffprobe accepts out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "form_body.hpp"
#include "http_test_server.hpp"
#include "morlix/render/core/engine.hpp"
#include "morlix/render/core/event_log.hpp"

namespace morlix::render::testing {
namespace {

using nlohmann::json;

// A missing file leaves the stream unopened and yields an empty string, which the test then
// reports as missing.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the probe through a shell and collects its JSON output. Because parse is called with
// exceptions off, empty or broken output gives a discarded value, which is_object later rejects.
json ffprobe(const std::filesystem::path& file) {
  const std::string command = std::string(MORLIX_TEST_FFPROBE) +
                              " -v error -print_format json -show_format -show_streams '" +
                              file.string() + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return json::parse(out, nullptr, false);
}

TEST(EndToEnd, AstronautBecomesAFullHdRevealVideo) {
  core::set_log_sink({});
  const std::string photo = read_file(MORLIX_TEST_ASTRONAUT);
  ASSERT_FALSE(photo.empty()) << "missing " << MORLIX_TEST_ASTRONAUT;
  TestServer server({}, core::make_engine_stages(core::default_engine_options()));
  auto client = server.client();

  // The job is submitted as a multipart form with the real photo; a 202 with a job_id in its JSON
  // means it was queued.
  const auto submitted =
      client.Post("/api/jobs", form_body(studio_form(photo, "ASTRO", "neon", "arcade")),
                  form_content_type().c_str());
  ASSERT_TRUE(submitted);
  ASSERT_EQ(submitted->status, 202) << submitted->body;
  const std::string id = json::parse(submitted->body).at("job_id");

  // Polling may skip states, but the status index and the progress must never fall between polls.
  const std::vector<std::string> order = {"QUEUED", "REMOVING_BACKGROUND", "GENERATING_SILHOUETTE",
                                          "RENDERING_VIDEO", "COMPLETED"};
  std::size_t stage = 0;
  int progress = 0;
  std::vector<std::string> seen;
  while (true) {
    const auto res = client.Get(("/api/jobs/" + id).c_str());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const json job = json::parse(res->body);
    const std::string status = job.at("status");
    ASSERT_NE(status, "FAILED") << job.dump();
    const auto at = std::find(order.begin(), order.end(), status);
    ASSERT_NE(at, order.end()) << status;
    const auto index = static_cast<std::size_t>(at - order.begin());
    EXPECT_GE(index, stage) << "status went back to " << status;
    EXPECT_GE(job.at("progress").get<int>(), progress) << "progress fell";
    EXPECT_FALSE(job.at("message").get<std::string>().empty());
    // Records each state once per run of equal polls, so `seen` lists exactly the states that the
    // 50 ms polling caught.
    if (seen.empty() || seen.back() != status) seen.push_back(status);
    stage = index;
    progress = job.at("progress").get<int>();
    if (status == "COMPLETED") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(progress, 100);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "RENDERING_VIDEO"), seen.end())
      << "polled too rarely to see the video stage";

  // The download must come whole: a video/mp4 type and a Content-Length equal to the bytes
  // received.
  const auto video = client.Get(("/api/jobs/" + id + "/download").c_str());
  ASSERT_TRUE(video);
  ASSERT_EQ(video->status, 200);
  EXPECT_EQ(video->get_header_value("Content-Type"), "video/mp4");
  EXPECT_EQ(video->get_header_value("Content-Length"), std::to_string(video->body.size()));
  // ffprobe reads from disk, so the video is written to a temp file named with the first eight
  // characters of the job id.
  const auto file =
      std::filesystem::temp_directory_path() / ("morlix-e2e-" + id.substr(0, 8) + ".mp4");
  std::ofstream(file, std::ios::binary) << video->body;
  const json probe = ffprobe(file);
  // Removed before the assertions, so a failing ASSERT does not leave the file behind.
  std::filesystem::remove(file);
  ASSERT_TRUE(probe.is_object()) << "ffprobe could not read the video";

  bool has_video = false;
  bool has_audio = false;
  for (const auto& stream : probe.at("streams")) {
    if (stream.at("codec_type") == "video") {
      has_video = true;
      EXPECT_EQ(stream.at("codec_name"), "h264");
      EXPECT_EQ(stream.at("width"), 1920);
      EXPECT_EQ(stream.at("height"), 1080);
      EXPECT_EQ(stream.at("pix_fmt"), "yuv420p");
      EXPECT_EQ(stream.at("r_frame_rate"), "30/1");
    } else if (stream.at("codec_type") == "audio") {
      has_audio = true;
      EXPECT_EQ(stream.at("codec_name"), "aac");
      EXPECT_EQ(stream.at("sample_rate"), "48000");
      EXPECT_EQ(stream.at("channels"), 2);
    }
  }
  EXPECT_TRUE(has_video);
  EXPECT_TRUE(has_audio);
  // ffprobe reports the duration as a string in the format section, so it is converted with stod.
  const double duration = std::stod(probe.at("format").at("duration").get<std::string>());
  EXPECT_GE(duration, 5.0);
  EXPECT_LE(duration, 10.0);

  // A player seeking: a byte range from the middle equals the same bytes of the whole file.
  const std::size_t first = video->body.size() / 2;
  // A byte range includes both of its ends, so first to first+999 is 1000 bytes. For a
  // 2000000-byte video this asks for bytes=1000000-1000999 and expects 'bytes
  // 1000000-1000999/2000000'.
  const auto part =
      client.Get(("/api/jobs/" + id + "/download").c_str(),
                 {{"Range", "bytes=" + std::to_string(first) + "-" + std::to_string(first + 999)}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes " + std::to_string(first) + "-" +
                                                         std::to_string(first + 999) + "/" +
                                                         std::to_string(video->body.size()));
  EXPECT_EQ(part->body, video->body.substr(first, 1000));
}

}  // namespace
}  // namespace morlix::render::testing
