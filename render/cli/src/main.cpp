// morlix-render: serve the studio and its job API, or render one photo to an MP4.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <optional>
#include <thread>

#include "exit_status.hpp"
#include "morlix/render/core/engine.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/image_probe.hpp"
#include "morlix/render/core/job_service.hpp"
#include "morlix/render/core/pipeline.hpp"
#include "morlix/render/http/http_front.hpp"
#include "morlix/render/http/origin.hpp"
#include "morlix/render/redis/redis_job_engine.hpp"
#include "morlix/render/redis/redis_workers.hpp"
#include "options.hpp"
#include "redis_flags.hpp"
#include "render_choices.hpp"

namespace {

using namespace morlix::render;

// The serve and worker lines are fixed text. The render line is built in usage() from the
// contract's choices and placed between this text and kRenderRest.
constexpr std::string_view kServeWorkerUsage = R"(usage:
  morlix-render serve [--listen 127.0.0.1:8080] [--dist frontend/dist] [--workers N] [--queue N]
                      [--ttl SECONDS] [--max-connections N] [--metrics-public] [--model PATH]
                      [--public-origin https://studio.example]... [--metrics-listen HOST:PORT]
                      [--data-dir DIR] [--cutout-size N]
                      [--redis redis://[:password@]host:port[/db] [--redis-prefix P] [--lease S]]
  morlix-render worker --redis redis://[:password@]host:port[/db] [--workers N] [--queue N]
                       [--redis-prefix P] [--ttl SECONDS] [--lease S] [--model PATH]
                       [--cutout-size N]
)";
// The tail of the render line. Its leading newline ends the last wrapped line that usage() leaves
// open.
constexpr std::string_view kRenderRest = R"(
                       [--model PATH] [--cutout-size N]
                       [--timings] [--cutout-first] [--dump-frames FILE] [--dump-audio FILE]
)";

// The render line lists the contract's choices, so a choice added there shows here too.
const std::string& usage() {
  // Built once on first call; the function-local static's initialisation runs a single time even
  // if several threads call usage().
  static const std::string text = [] {
    // 23 is the width of "  morlix-render render ", so continuation lines start under the first
    // argument.
    constexpr std::size_t kWidth = 100;
    const std::string indent(23, ' ');
    std::string lines(kServeWorkerUsage);
    std::string line = "  morlix-render render PHOTO -o OUT.mp4";
    auto words = cli::choice_usage();
    words.emplace_back("(the first of each is the default)");
    for (const auto& word : words) {
      // A word that would push the line past 100 columns starts a new indented line. A
      // 95-character line and a 10-character word give 95 + 1 + 10 = 106, so the line is flushed
      // first.
      if (line.size() + 1 + word.size() > kWidth) {
        lines += line + "\n";
        line = indent + word;
      } else {
        line += " " + word;
      }
    }
    // The loop never flushes the final line, so it is appended here.
    return lines + line + std::string(kRenderRest);
  }();
  return text;
}

// Flags read by engine_options. All three sub-commands accept them so that one engine
// configuration can be passed to any of them.
const std::vector<std::string> kEngineFlags = {"--model",       "--data-dir", "--fallback-font",
                                               "--cutout-size", "--preset",   "--crf"};

// Resolves /proc/self/exe, which exists on Linux. On failure it returns an empty path, and
// engine_options_near receives that.
std::filesystem::path executable_directory() {
  std::error_code error;
  // The error_code overload reports failure in `error` instead of throwing.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

using cli::ExitStatus;

// Returns the status it is given, so callers can write `return complain(...)` in one line.
ExitStatus complain(const std::string& text, ExitStatus status) {
  std::cerr << "morlix-render: " << text << "\n";
  return status;
}

// Starts from a data folder's options and then applies each flag given, in turn, on top. Callers
// turn any error here into a usage exit.
Result<core::EngineOptions> engine_options(const cli::ParsedArgs& args) {
  // The pointer points into args.flags and stays valid only as long as `args` does.
  const auto flag = [&](const char* name) -> const std::string* {
    const auto it = args.flags.find(name);
    return it == args.flags.end() ? nullptr : &it->second;
  };
  // The same search as the desktop studio's: the installed data folder beside the executable,
  // else the one the build filled; --data-dir names another folder of the same layout.
  core::EngineOptions options =
      flag("--data-dir") != nullptr
          ? core::engine_options_in(*flag("--data-dir"))
          : core::engine_options_near(executable_directory(), core::default_engine_options());
  if (const auto* model = flag("--model")) options.model_path = *model;
  if (const auto* fallback = flag("--fallback-font")) options.assets.fallback_font = *fallback;
  if (const auto* size = flag("--cutout-size")) {
    // Values between 64 and 2048 that are multiples of 64 are accepted. 512 passes, 500 fails the
    // modulus (500 % 64 = 52), and 4096 fails the range.
    auto value = cli::parse_count("--cutout-size", *size, 64, 2048);
    if (!value) return std::unexpected(value.error());
    if (*value % 64 != 0)
      return fail(ErrorCode::request_invalid, "--cutout-size must be a multiple of 64");
    options.cutout_size = *value;
  }
  if (const auto* preset = flag("--preset")) options.encoder.preset = *preset;
  if (const auto* crf = flag("--crf")) {
    // Accepts 0 to 51 and stores the value in the encoder's crf.
    auto value = cli::parse_count("--crf", *crf, 0, 51);
    if (!value) return std::unexpected(value.error());
    options.encoder.crf = *value;
  }
  return options;
}

// --- render ----------------------------------------------------------------------------------

class ProgressBar {
 public:
  // Decided once: whether stderr is a terminal picks redrawn bar or one line per stage for the
  // object's whole life.
  ProgressBar() : terminal_(isatty(STDERR_FILENO) != 0) {}
  void show(core::JobStatus status, int progress) {
    if (terminal_) {
      constexpr int kWidth = 30;
      // Integer arithmetic over a 30-cell bar: progress 50 fills 15 cells and progress 99 fills
      // 29. Progress is taken as a percentage from 0 to 100.
      const int filled = progress * kWidth / 100;
      // "\r" redraws the same line, and %-34s pads the stage message so a shorter message covers
      // what a longer one left.
      std::fprintf(stderr, "\r[%s%s] %3d%%  %-34s",
                   std::string(static_cast<std::size_t>(filled), '#').c_str(),
                   std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), progress,
                   std::string(core::stage_message(status)).c_str());
      std::fflush(stderr);
    } else if (status != last_) {
      std::fprintf(stderr, "%3d%% %s\n", progress,
                   std::string(core::stage_message(status)).c_str());
    }
    last_ = status;
  }
  // Ends the redrawn line so later output starts on a fresh line. Non-terminal lines already end
  // in "\n".
  void end() {
    if (terminal_) std::fputc('\n', stderr);
  }

 private:
  bool terminal_;
  core::JobStatus last_ = core::JobStatus::queued;
};

// The cut-out's verdict and what to do about it, for people at a terminal.
std::string_view verdict_advice(CutoutVerdict verdict) {
  // ok falls through to the shared return after the switch.
  switch (verdict) {
    case CutoutVerdict::small_subject:
      return "small_subject (the subject is small in this photo: crop closer)";
    case CutoutVerdict::close_up:
      return "close_up (the subject fills the photo: its silhouette is a block; step back or "
             "crop wider)";
    case CutoutVerdict::several_subjects:
      return "several_subjects (more than one subject: crop to one)";
    case CutoutVerdict::ok:
      break;
  }
  return "ok";
}

// Renders one photo synchronously in this process: parse, read and probe the photo, build engine
// stages, run the pipeline with an observer, then write the MP4. Usage errors exit with the usage
// status, and everything else exits as failed.
ExitStatus render(const std::vector<std::string>& words) {
  // Flags that take a value: the output and dump files, the contract's choice flags and the engine
  // flags. --timings and --cutout-first are switches.
  std::vector<std::string> valued = {"-o", "--output", "--dump-frames", "--dump-audio"};
  const auto choice_flags = cli::choice_flags();
  valued.insert(valued.end(), choice_flags.begin(), choice_flags.end());
  valued.insert(valued.end(), kEngineFlags.begin(), kEngineFlags.end());
  const auto args = cli::parse_args(words, valued, {"--timings", "--cutout-first"});
  if (!args) return complain(args.error().detail + "\n" + usage(), ExitStatus::usage);
  if (args->positional.size() != 1)
    return complain(std::string("render takes one photo\n") + usage(), ExitStatus::usage);
  // When both are given, -o wins over --output.
  const std::string output = args->flags.contains("-o")         ? args->flags.at("-o")
                             : args->flags.contains("--output") ? args->flags.at("--output")
                                                                : "";
  if (output.empty())
    return complain(std::string("render needs -o OUT.mp4\n") + usage(), ExitStatus::usage);

  const auto choices = cli::render_choices(*args);
  if (!choices) return complain(choices.error().detail, ExitStatus::usage);
  // The whole photo is read into memory, and the same bytes go to the probe and the pipeline.
  std::ifstream in(args->positional[0], std::ios::binary);
  if (!in) return complain("cannot read " + args->positional[0], ExitStatus::failed);
  // The extra parentheses around the first iterator keep this from parsing as a function
  // declaration.
  const std::vector<std::uint8_t> photo((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());

  // Refuse what is not a photo before the model is loaded.
  if (const auto info = core::probe_image(photo); !info)
    return complain(info.error().detail, ExitStatus::failed);

  auto options = engine_options(*args);
  if (!options) return complain(options.error().detail, ExitStatus::usage);
  // The stage factory is called at once here. serve and worker instead hand the factory itself to
  // the job service or the workers.
  auto stages = core::make_engine_stages(*options)();
  if (!stages) return complain(stages.error().detail, ExitStatus::failed);

  // The streams are declared before the observer, whose callbacks write to them by reference, and
  // they live until render returns.
  std::ofstream frames;
  std::ofstream sound;
  ProgressBar bar;
  const bool timings = args->flags.contains("--timings");
  core::PipelineObserver observer;
  // Every callback captures locals of render by reference, so the observer is only fit for use
  // within this call.
  observer.on_progress = [&](core::JobStatus status, int progress) { bar.show(status, progress); };
  // Timings go to stdout and progress to stderr, so the two can be redirected apart.
  observer.on_stage_time = [&](core::Stage stage, std::chrono::duration<double> seconds) {
    if (timings)
      std::printf("stage %s %.3f\n", std::string(core::to_string(stage)).c_str(), seconds.count());
  };
  if (const auto it = args->flags.find("--dump-frames"); it != args->flags.end()) {
    frames.open(it->second, std::ios::binary);
    // Each frame's RGBA bytes are appended raw, with no header or separator.
    observer.on_frame = [&](std::span<const std::uint8_t> rgba) {
      frames.write(reinterpret_cast<const char*>(rgba.data()),
                   static_cast<std::streamsize>(rgba.size()));
    };
  }
  if (const auto it = args->flags.find("--dump-audio"); it != args->flags.end()) {
    sound.open(it->second, std::ios::binary);
    // Samples are written as raw native floats, so the byte count is the sample count times
    // sizeof(float).
    observer.on_audio = [&](const AudioTrack& track) {
      sound.write(reinterpret_cast<const char*>(track.samples.data()),
                  static_cast<std::streamsize>(track.samples.size() * sizeof(float)));
    };
  }

  // The cut-out as the studio gets it when the photo was sent ahead: made first, then the job
  // timed on its own (for benchmarks).
  std::optional<core::PhotoCutout> ready;
  // The separate cut uses an observer that only forwards stage times. The progress bar and the
  // frame and audio dumps are not fed during it.
  if (args->flags.contains("--cutout-first")) {
    core::PipelineObserver quiet;
    quiet.on_stage_time = observer.on_stage_time;
    const auto cut_start = std::chrono::steady_clock::now();
    auto prepared = core::prepare_photo(*stages, photo, quiet);
    if (!prepared) return complain(prepared.error().detail, ExitStatus::failed);
    if (timings)
      std::printf(
          "photo %.3f\n",
          std::chrono::duration<double>(std::chrono::steady_clock::now() - cut_start).count());
    // The pipeline is then timed without the cut-out's cost, which is reported apart as "photo".
    ready = prepared->cutout;
  }
  std::optional<CutoutVerdict> verdict;
  // run_pipeline calls this with the decoded image. It either hands back the ready cut-out or cuts
  // now, and records the verdict whenever a cut-out results.
  const core::CutoutSource source = [&](const RgbaImage& decoded) -> Result<core::PhotoCutout> {
    auto cutout =
        ready ? Result<core::PhotoCutout>(*ready) : core::cut_photo(*stages, decoded, observer);
    if (cutout) verdict = cutout->verdict;
    return cutout;
  };
  const auto started = std::chrono::steady_clock::now();
  // The CPU time of every thread of the process: with the wall time, it tells how much of the
  // job could still overlap on the cores it has.
  const std::clock_t cpu_started = std::clock();
  auto video = core::run_pipeline(*stages, photo, *choices, observer, source);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Dividing by CLOCKS_PER_SEC gives seconds. For example, 4 s of wall time with 12 s of CPU time
  // means about three cores were busy on average.
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_started) / CLOCKS_PER_SEC;
  if (!video) {
    // The bar's line is ended before the error, so the message starts on its own line.
    bar.end();
    return complain(video.error().detail, ExitStatus::failed);
  }
  // Forces the bar to a full, completed state whatever the last reported progress was.
  bar.show(core::JobStatus::completed, 100);
  bar.end();
  if (verdict) std::fprintf(stderr, "cut-out: %s\n", std::string(verdict_advice(*verdict)).c_str());
  // The output file is created only after a successful render, so a failed job leaves no file
  // behind.
  std::ofstream out(output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(video->data()),
            static_cast<std::streamsize>(video->size()));
  // Checked once after the write. A stream that failed to open stays failed, so this also reports
  // an unwritable path.
  if (!out) return complain("cannot write " + output, ExitStatus::failed);
  // job and job_cpu cover run_pipeline only, and exclude the --cutout-first cut.
  if (timings) std::printf("job %.3f\njob_cpu %.3f\n", seconds, cpu_seconds);
  return ExitStatus::ok;
}

// --- serve -----------------------------------------------------------------------------------

// Running jobs stop at their next check, but one stage (the model's pass over the photo) cannot
// be interrupted; a stopping service does not wait it out. Nothing is lost by leaving: results
// live in memory only, and the next start sweeps temporary files.
constexpr auto kShutdownGrace = std::chrono::seconds(3);

// Runs `close` on its own thread and waits up to `grace`. If it has not finished by then, the
// process ends at once with status ok. Returning instead would destroy a joinable std::thread,
// which terminates the program.
void close_within(const std::function<void()>& close, std::chrono::seconds grace) {
  std::promise<void> closed;
  auto done = closed.get_future();
  // The lambda captures by reference. That holds because the function either joins the thread or
  // ends the process before these locals go away.
  std::thread closer([&] {
    close();
    closed.set_value();
  });
  if (done.wait_for(grace) == std::future_status::timeout) {
    core::log_event("shutdown_forced", {{"after_seconds", static_cast<long long>(grace.count())}});
    // _Exit runs no destructors or atexit handlers and does not flush, so every C stream is
    // flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(static_cast<int>(ExitStatus::ok));
  }
  closer.join();
}

Result<http::ListenAddress> listen_address(const std::string& flag, const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return fail(ErrorCode::request_invalid, flag + " takes HOST:PORT");
  // Port 0 is accepted; run_front prints whatever port bind() reports.
  const auto port = cli::parse_count(flag + " port", text.substr(colon + 1), 0, 65535);
  if (!port) return std::unexpected(port.error());
  return http::ListenAddress{text.substr(0, colon), *port};
}

// An exit status once a flag was refused (and the reason told); nothing while all is well.
using Refusal = std::optional<ExitStatus>;

// Fills the HTTP options from the flags. It returns a usage refusal on the first bad value, and
// nothing otherwise.
Refusal read_http_flags(const cli::ParsedArgs& args, http::HttpOptions& http_options) {
  const auto listen = listen_address(
      "--listen", args.flags.contains("--listen") ? args.flags.at("--listen") : "127.0.0.1:8080");
  if (!listen) return complain(listen.error().detail, ExitStatus::usage);
  http_options.host = listen->host;
  http_options.port = listen->port;
  if (args.flags.contains("--metrics-listen")) {
    const auto metrics = listen_address("--metrics-listen", args.flags.at("--metrics-listen"));
    if (!metrics) return complain(metrics.error().detail, ExitStatus::usage);
    // This conflict is checked only when --metrics-listen is given.
    if (args.flags.contains("--metrics-public"))
      return complain("--metrics-public and --metrics-listen exclude each other",
                      ExitStatus::usage);
    http_options.metrics_listen = *metrics;
  }
  http_options.dist =
      args.flags.contains("--dist") ? args.flags.at("--dist") : std::string(MORLIX_DEFAULT_DIST);
  // A missing UI is only logged. The API is still served.
  if (!std::filesystem::is_regular_file(*http_options.dist / "index.html")) {
    core::log_event("dist_missing",
                    {{"note", std::string_view("no index.html: the studio UI is not served")}});
  }
  if (args.flags.contains("--max-connections")) {
    const auto n =
        cli::parse_count("--max-connections", args.flags.at("--max-connections"), 1, 4096);
    if (!n) return complain(n.error().detail, ExitStatus::usage);
    http_options.max_connections = *n;
  }
  // Reads `every` rather than `flags`, so each repeated --public-origin is kept. The first one
  // that fails to parse refuses startup.
  if (const auto origins = args.every.find("--public-origin"); origins != args.every.end()) {
    for (const auto& text : origins->second) {
      auto origin = http::parse_origin(text);
      if (!origin) return complain("--public-origin: " + origin.error().detail, ExitStatus::usage);
      http_options.public_origins.push_back(std::move(*origin));
    }
  }
  // Load counters are for the operator on this machine unless deliberately shown to all.
  http_options.metrics_public = args.flags.contains("--metrics-public");
  return std::nullopt;
}

// With --redis the node keeps no jobs of its own; --workers 0 makes it a pure API node.
Refusal read_redis_flags(const cli::ParsedArgs& args,
                         std::optional<redis::RedisJobOptions>& redis_options) {
  // With --redis, redis_job_options also reads --queue and --ttl into the Redis options.
  if (args.flags.contains("--redis")) {
    auto made = cli::redis_job_options(args);
    if (!made) return complain(made.error().detail, ExitStatus::usage);
    redis_options = std::move(*made);
  } else if (args.flags.contains("--redis-prefix") || args.flags.contains("--lease")) {
    return complain("--redis-prefix and --lease need --redis", ExitStatus::usage);
  }
  return std::nullopt;
}

Refusal read_service_flags(const cli::ParsedArgs& args, bool on_redis,
                           core::JobServiceOptions& service_options) {
  if (args.flags.contains("--workers")) {
    // Zero workers is allowed only on the Redis road, where the API node may leave every job to
    // separate worker processes.
    const auto n = cli::parse_count("--workers", args.flags.at("--workers"), on_redis ? 0 : 1, 64);
    if (!n) return complain(n.error().detail, ExitStatus::usage);
    service_options.workers = *n;
  }
  if (args.flags.contains("--queue")) {
    // A queue of none would refuse every job.
    const auto n = cli::parse_count("--queue", args.flags.at("--queue"), 1, 10000);
    if (!n) return complain(n.error().detail, ExitStatus::usage);
    service_options.queue_capacity = static_cast<std::size_t>(*n);
  }
  if (args.flags.contains("--ttl")) {
    // The upper bound is seven days in seconds, 604800.
    const auto n = cli::parse_count("--ttl", args.flags.at("--ttl"), 1, 7 * 24 * 3600);
    if (!n) return complain(n.error().detail, ExitStatus::usage);
    service_options.result_ttl = std::chrono::seconds(*n);
  }
  return std::nullopt;
}

// Signals are taken by one thread with sigwait, so every other thread blocks them.
sigset_t block_stop_signals() {
  // The mask is inherited only by threads created afterwards, so callers block before starting any
  // job, worker or front thread. Blocked SIGINT and SIGTERM stay pending until sigwait takes them,
  // instead of ending the process.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// The jobs' engine and, on the Redis road, the workers this node runs itself.
struct JobRoad {
  // The engine the HTTP front serves. local_workers is set only on the Redis road when --workers
  // is above zero.
  std::unique_ptr<core::JobEngine> engine;
  std::unique_ptr<redis::RedisWorkers> local_workers;
};

// Builds the job engine for the chosen road. The stage factory is passed uncalled, so stages are
// built by the service or the workers. On failure `road` may hold a partly filled state, which
// serve simply drops.
Refusal start_road(const std::optional<redis::RedisJobOptions>& redis_options,
                   const core::JobServiceOptions& service_options,
                   const core::EngineOptions& options, JobRoad& road) {
  if (redis_options) {
    // The endpoint is logged in its redacted() form.
    core::log_event("job_store", {{"redis", std::string_view(redis_options->endpoint.redacted())},
                                  {"prefix", std::string_view(redis_options->prefix)}});
    road.engine = std::make_unique<redis::RedisJobEngine>(*redis_options);
    if (service_options.workers > 0) {
      auto workers = redis::RedisWorkers::start(*redis_options, service_options.workers,
                                                core::make_engine_stages(options));
      if (!workers) return complain(workers.error().detail, ExitStatus::failed);
      road.local_workers = std::move(*workers);
    }
  } else {
    auto service = core::JobService::start(service_options, core::make_engine_stages(options));
    if (!service) return complain(service.error().detail, ExitStatus::failed);
    road.engine = std::move(*service);
  }
  return std::nullopt;
}

// Answers until a signal (or the front itself) stops it.
Refusal run_front(core::JobEngine& engine, const http::HttpOptions& http_options,
                  sigset_t signals) {
  // The front runs on the calling thread. Only the signal watcher runs beside it.
  http::HttpFront front(engine, http_options);
  // bind() yields the port actually bound, which is printed because --listen may have asked for
  // port 0.
  const auto bound = front.bind();
  if (!bound) return complain(bound.error().detail, ExitStatus::failed);
  std::printf("listening on http://%s:%d/\n", http_options.host.c_str(), *bound);
  if (http_options.metrics_listen) {
    std::printf("metrics on http://%s:%d/metrics\n", http_options.metrics_listen->host.c_str(),
                front.metrics_port());
  }
  std::fflush(stdout);

  // Waits for SIGINT or SIGTERM, which are blocked everywhere, then stops the front so that run()
  // returns.
  std::jthread watcher([&] {
    int received = 0;
    sigwait(&signals, &received);
    core::log_event("shutdown", {{"signal", static_cast<long long>(received)}});
    front.stop();
  });
  // Blocks until the front stops, whether through the watcher or on its own.
  front.run();
  // A stop from elsewhere leaves the watcher waiting; wake it so it can be joined.
  pthread_kill(watcher.native_handle(), SIGTERM);
  return std::nullopt;
}

// Checks every flag before any thread starts, so a refusal exits cleanly. Signals are then
// blocked, the job road started, and the front run until stopped. The road is closed within the
// grace period.
ExitStatus serve(const std::vector<std::string>& words) {
  std::vector<std::string> valued = {"--listen",        "--dist",          "--workers",
                                     "--queue",         "--ttl",           "--max-connections",
                                     "--public-origin", "--metrics-listen"};
  valued.insert(valued.end(), kEngineFlags.begin(), kEngineFlags.end());
  valued.insert(valued.end(), cli::kRedisFlags.begin(), cli::kRedisFlags.end());
  const auto args = cli::parse_args(words, valued, {"--metrics-public"});
  if (!args) return complain(args.error().detail + "\n" + usage(), ExitStatus::usage);
  if (!args->positional.empty())
    return complain(std::string("serve takes no photo\n") + usage(), ExitStatus::usage);

  http::HttpOptions http_options;
  if (const auto refused = read_http_flags(*args, http_options)) return *refused;
  std::optional<redis::RedisJobOptions> redis_options;
  if (const auto refused = read_redis_flags(*args, redis_options)) return *refused;
  core::JobServiceOptions service_options;
  if (const auto refused = read_service_flags(*args, redis_options.has_value(), service_options))
    return *refused;
  auto options = engine_options(*args);
  if (!options) return complain(options.error().detail, ExitStatus::usage);

  // Blocked before start_road so that service and worker threads inherit the mask.
  const sigset_t signals = block_stop_signals();
  JobRoad road;
  if (const auto refused = start_road(redis_options, service_options, *options, road))
    return *refused;
  if (const auto refused = run_front(*road.engine, http_options, signals)) return *refused;
  // On success the exit status is ok, including when the close runs past the grace period and the
  // process is ended early.
  close_within(
      [&] {
        // Workers are stopped before the engine is dropped.
        road.local_workers.reset();  // hands a running job back before leaving
        road.engine.reset();
      },
      kShutdownGrace);
  return ExitStatus::ok;
}

// --- worker ----------------------------------------------------------------------------------

ExitStatus worker(const std::vector<std::string>& words) {
  // --queue is the deployment's, read by API nodes; taken here too, so that workers and nodes
  // can be given the same values.
  std::vector<std::string> valued = {"--workers", "--ttl", "--queue"};
  valued.insert(valued.end(), kEngineFlags.begin(), kEngineFlags.end());
  valued.insert(valued.end(), cli::kRedisFlags.begin(), cli::kRedisFlags.end());
  const auto args = cli::parse_args(words, valued, {});
  if (!args) return complain(args.error().detail + "\n" + usage(), ExitStatus::usage);
  if (!args->positional.empty())
    return complain(std::string("worker takes no photo\n") + usage(), ExitStatus::usage);
  // --redis is required here; without it this refuses with "--redis URL is needed".
  auto redis_options = cli::redis_job_options(*args);
  if (!redis_options)
    return complain(redis_options.error().detail + "\n" + usage(), ExitStatus::usage);
  // A worker process runs at least one worker, and --workers ranges from 1 to 64.
  int workers = 1;
  if (args->flags.contains("--workers")) {
    const auto n = cli::parse_count("--workers", args->flags.at("--workers"), 1, 64);
    if (!n) return complain(n.error().detail, ExitStatus::usage);
    workers = *n;
  }
  auto options = engine_options(*args);
  if (!options) return complain(options.error().detail, ExitStatus::usage);

  // Blocked before the workers start so they inherit the mask, and this thread can then wait in
  // sigwait.
  sigset_t signals = block_stop_signals();
  auto running =
      redis::RedisWorkers::start(*redis_options, workers, core::make_engine_stages(*options));
  if (!running) return complain(running.error().detail, ExitStatus::failed);
  std::printf("working for %s\n", redis_options->endpoint.redacted().c_str());
  std::fflush(stdout);
  int received = 0;
  // The main thread does no work of its own and just waits here for a stop signal.
  sigwait(&signals, &received);
  core::log_event("shutdown", {{"signal", static_cast<long long>(received)}});
  running->reset();  // hands a running job back before leaving
  return ExitStatus::ok;
}

// Dispatches on the first word and passes the rest on. No words prints usage with a usage status;
// --help or -h prints it with status ok.
ExitStatus run(const std::vector<std::string>& words) {
  if (words.empty() || words[0] == "--help" || words[0] == "-h") {
    std::cout << usage();
    return words.empty() ? ExitStatus::usage : ExitStatus::ok;
  }
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  if (words[0] == "serve") return serve(rest);
  if (words[0] == "render") return render(rest);
  if (words[0] == "worker") return worker(rest);
  return complain("unknown command " + words[0] + "\n" + usage(), ExitStatus::usage);
}

}  // namespace

int main(int argc, char** argv) {
  // argv + 1 skips the program name, and the ExitStatus value becomes the process exit code.
  return static_cast<int>(run(std::vector<std::string>(argv + 1, argv + argc)));
}
