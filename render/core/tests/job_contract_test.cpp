// The job contract as the C++ side reads it: the data file and the generated header agree, every
// value round-trips through its wire id, and the router answers each error code with the status
// clients have always had for it.
#include "morlix/render/job_contract.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "morlix/render/core/api_router.hpp"
#include "morlix/render/core/render_job.hpp"

namespace morlix::render::core {
namespace {

using nlohmann::json;

// Parses the data file at the path the build passes as MORLIX_JOB_CONTRACT. nlohmann's parse
// throws on an empty or malformed input, which fails the test.
json contract_file() {
  std::ifstream in(MORLIX_JOB_CONTRACT);
  return json::parse(in);
}

template <ContractEnum E>
void expect_ids(const json& ids, const char* what) {
  std::vector<std::string> expected;
  for (const std::string_view id : ContractIds<E>::ids) expected.emplace_back(id);
  EXPECT_EQ(ids.get<std::vector<std::string>>(), expected) << what;
  for (const E value : all_values<E>()) {
    EXPECT_EQ(from_id<E>(to_string(value)), value) << what << " " << to_string(value);
  }
  EXPECT_FALSE(from_id<E>("")) << what;
  EXPECT_FALSE(from_id<E>("unknown")) << what;
}

TEST(JobContract, TheHeaderSaysWhatTheDataFileSays) {
  const json file = contract_file();
  expect_ids<Language>(file["choices"]["lang"]["ids"], "lang");
  expect_ids<Theme>(file["choices"]["theme"]["ids"], "theme");
  expect_ids<FontStyle>(file["choices"]["font_style"]["ids"], "font_style");
  expect_ids<VideoFormat>(file["choices"]["format"]["ids"], "format");
  expect_ids<JobStatus>(file["job"]["statuses"], "job statuses");
  expect_ids<JobNotice>(file["job"]["notices"], "notices");
  expect_ids<PhotoStatus>(file["photo"]["statuses"], "photo statuses");
  expect_ids<CutoutVerdict>(file["photo"]["verdicts"], "verdicts");
  // The language fallback in the header must equal the file's default language.
  EXPECT_EQ(to_string(ContractIds<Language>::fallback), file["choices"]["lang"]["default"]);

  // Equal counts, with every file key parsing as a code, mean the file gives an httpStatus for
  // each code the header lists.
  ASSERT_EQ(file["errors"].size(), ContractIds<ErrorCode>::ids.size());
  for (const auto& [code, entry] : file["errors"].items()) {
    const auto value = from_id<ErrorCode>(code);
    ASSERT_TRUE(value) << code;
    EXPECT_EQ(http_status(*value), entry["httpStatus"].get<int>()) << code;
  }
  // A status must be final exactly when the file lists it under finalStatuses; both directions are
  // checked.
  for (const JobStatus status : all_values<JobStatus>()) {
    const auto& finals = file["job"]["finalStatuses"];
    const bool listed = std::find(finals.begin(), finals.end(), to_string(status)) != finals.end();
    EXPECT_EQ(is_final(status), listed) << to_string(status);
  }
  // The name and photo size limits, and each language's blank name, must match the file.
  EXPECT_EQ(kMaxNameCodePoints, file["name"]["maxCodePoints"].get<std::size_t>());
  EXPECT_EQ(kMaxPhotoBytes, file["photo"]["maxBytes"].get<std::size_t>());
  for (const Language lang : all_values<Language>()) {
    EXPECT_EQ(blank_name(lang), file["name"]["blankName"][std::string(to_string(lang))]);
  }
}

// Answers every request with one error, as a stage or a job store would.
class FailingEngine : public JobEngine {
 public:
  // Holds the one code that every method refuses with.
  explicit FailingEngine(ErrorCode code) : code_(code) {}
  Result<std::string> submit(SubmitRequest) override { return refusal(); }
  Result<RenderJob> status(std::string_view) override { return refusal(); }
  Result<std::shared_ptr<VideoSource>> result(std::string_view) override { return refusal(); }
  Status cancel(std::string_view) override { return refusal(); }
  Result<PhotoState> submit_photo(std::vector<std::uint8_t>) override { return refusal(); }
  Result<PhotoState> photo_status(std::string_view) override { return refusal(); }
  Result<std::string> photo_silhouette(std::string_view) override { return refusal(); }
  // A fixed value; the router test checks only whether the Retry-After header is present.
  int retry_after_seconds() const override { return 7; }
  std::string metrics_text() override { return {}; }

 private:
  // Every method returns this result, so each route sees the same code with the detail "Refused.".
  std::unexpected<Error> refusal() const { return fail(code_, "Refused."); }
  ErrorCode code_;
};

// A wire id paired with the HTTP status the router must answer it with.
struct StatusCase {
  std::string_view code;
  int status;
};

// The statuses clients have relied on; a code whose status changes breaks them.
constexpr StatusCase kStatuses[] = {
    {"photo_unreadable", 400},    {"photo_too_large", 413},    {"photo_too_many_pixels", 400},
    {"no_subject", 422},          {"name_invalid", 400},       {"choice_invalid", 400},
    {"queue_full", 503},          {"shutting_down", 503},      {"cancelled", 409},
    {"not_found", 404},           {"internal", 500},           {"request_invalid", 400},
    {"not_ready", 409},           {"already_finished", 409},   {"store_unavailable", 503},
    {"photo_expired", 404},       {"engine_unavailable", 500}, {"request_too_large", 413},
    {"target_too_long", 414},     {"head_too_large", 431},     {"coding_unsupported", 501},
    {"version_unsupported", 505}, {"request_timeout", 408},    {"origin_refused", 403},
    {"server_busy", 503},         {"method_not_allowed", 405}, {"range_unsatisfiable", 416}};

TEST(JobContract, TheRouterAnswersEachCodeWithItsStatus) {
  // The table must have one row per contract code. Together with the from_id check on each row, an
  // added or renamed code fails here.
  ASSERT_EQ(std::size(kStatuses), ContractIds<ErrorCode>::ids.size())
      << "a code of the contract has no row here";
  for (const StatusCase& c : kStatuses) {
    const auto code = from_id<ErrorCode>(c.code);
    ASSERT_TRUE(code) << c.code;
    // The engine takes its code at construction, so each row builds its own engine and router.
    FailingEngine engine(*code);
    ApiRouter router(engine);
    // Both a job route and a photo route are asked, each answered through the failing engine.
    for (const char* path : {"/api/jobs/0123", "/api/photos/0123"}) {
      const ApiResponse answer = router.handle(ApiRequest{"GET", path, {}, {}});
      EXPECT_EQ(answer.status, c.status) << c.code << " " << path;
      const json body = json::parse(answer.text);
      EXPECT_EQ(body["code"], c.code) << path;
      EXPECT_EQ(body["detail"], "Refused.") << path;
      // Retry-After must appear on every 503 answer and on no other.
      EXPECT_EQ(answer.header("Retry-After").has_value(), c.status == 503) << c.code;
    }
  }
}

// A stage's failure keeps its own code all the way out: nothing in between guesses one.
TEST(JobContract, AnErrorBuiltAnywhereCarriesItsCode) {
  // error_response is called directly, with no engine or router, and must give the code's status
  // and a body of exactly detail and code.
  const ApiResponse answer =
      error_response(Error{ErrorCode::engine_unavailable, "The cut-out model is missing."});
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(json::parse(answer.text),
            json({{"detail", "The cut-out model is missing."}, {"code", "engine_unavailable"}}));
}

}  // namespace
}  // namespace morlix::render::core
