#include "announcer.hpp"

#include <espeak-ng/speak_lib.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "dsp.hpp"

namespace morlix::reveal::audio {
namespace {

// espeak-ng keeps global state and is not thread-safe: every use goes through this lock.
std::mutex& espeak_mutex() {
  static std::mutex m;
  return m;
}

int espeak_rate = 0;  // guarded by espeak_mutex(); 0 until initialised

// Past 450 wpm espeak-ng speeds its speech up with sonic; this is as fast as it goes here,
// enough to fit 60 characters of digits (read as one huge number) into the answer's time.
constexpr int kFastestWpm = 1400;
const std::size_t kLevelWindow = static_cast<std::size_t>(0.005 * kRate);

int collect(short* wav, int count, espeak_EVENT* events) {
  if (wav == nullptr || count <= 0 || events == nullptr) return 0;
  auto* out = static_cast<std::vector<float>*>(events->user_data);
  if (out == nullptr) return 0;
  for (int i = 0; i < count; ++i) out->push_back(wav[i] / 32768.0f);
  return 0;  // carry on
}

struct SwrDeleter {
  void operator()(SwrContext* ctx) const { swr_free(&ctx); }
};

render::Result<std::vector<float>> resample(const std::vector<float>& in, int from_rate) {
  SwrContext* raw = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, static_cast<int>(kRate), &mono,
                          AV_SAMPLE_FMT_FLT, from_rate, 0, nullptr) < 0) {
    return render::fail(render::ErrorCode::internal, "The announcer voice could not be resampled.");
  }
  std::unique_ptr<SwrContext, SwrDeleter> ctx(raw);
  if (swr_init(ctx.get()) < 0)
    return render::fail(render::ErrorCode::internal, "The announcer voice could not be resampled.");
  const int capacity = swr_get_out_samples(ctx.get(), static_cast<int>(in.size())) + 256;
  std::vector<float> out(static_cast<std::size_t>(capacity));
  const auto* src = reinterpret_cast<const std::uint8_t*>(in.data());
  auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
  int done = swr_convert(ctx.get(), &dst, capacity, &src, static_cast<int>(in.size()));
  if (done < 0)
    return render::fail(render::ErrorCode::internal, "The announcer voice could not be resampled.");
  auto* tail = reinterpret_cast<std::uint8_t*>(out.data() + done);
  const int flushed = swr_convert(ctx.get(), &tail, capacity - done, nullptr, 0);
  if (flushed > 0) done += flushed;
  out.resize(static_cast<std::size_t>(done));
  return out;
}

// Tone of a presenter's microphone: no rumble, a warm chest, presence, and the
// synthesiser's buzz tamed; then a firm compressor so every word carries.
void presenter_treatment(std::vector<float>& voice) {
  Biquad rumble = Biquad::high_pass(95, 0.7);
  Biquad chest = Biquad::peak(180, 0.9, 2.5);
  Biquad boxy = Biquad::peak(600, 1.2, -2.0);
  Biquad presence = Biquad::peak(3200, 1.0, 4.0);
  Biquad buzz = Biquad::low_pass(8500, 0.7);
  for (float& s : voice) {
    s = static_cast<float>(
        buzz.process(presence.process(boxy.process(chest.process(rumble.process(s))))));
  }
  // Feed-forward compressor on a 10 ms level: 3:1 above -20 dBFS.
  const double attack = std::exp(-1.0 / (0.004 * kRate));
  const double release = std::exp(-1.0 / (0.12 * kRate));
  double level = 0;
  for (float& s : voice) {
    const double x = std::abs(s);
    level = x > level ? attack * level + (1 - attack) * x : release * level + (1 - release) * x;
    const double db = 20 * std::log10(std::max(level, 1e-9));
    const double over = db + 20;
    const double gain_db = over > 0 ? -over * (1 - 1.0 / 3) : 0.0;
    s = static_cast<float>(s * db_to_gain(gain_db));
  }
  float peak = 0;
  for (float s : voice) peak = std::max(peak, std::abs(s));
  if (peak > 0) {
    for (float& s : voice) s = s / peak * 0.7f;
  }
}

}  // namespace

namespace {

// Below this a raw sample is the synthesiser's silence.
constexpr float kSilent = 0.002f;

// Called with espeak_mutex() held.
render::Status start_espeak(const std::string& espeak_data) {
  if (espeak_rate != 0) return {};
  const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0,
                                  espeak_data.empty() ? nullptr : espeak_data.c_str(), 0);
  if (r <= 0)
    return render::fail(render::ErrorCode::engine_unavailable,
                        "The announcer voice (espeak-ng) could not start.");
  espeak_rate = r;
  espeak_SetSynthCallback(collect);
  return {};
}

bool set_voice(const std::string& voice) {
  // The male variant suits a presenter; the plain voice is the fallback.
  return espeak_SetVoiceByName((voice + "+m3").c_str()) == EE_OK ||
         espeak_SetVoiceByName(voice.c_str()) == EE_OK;
}

// One run's raw speech, with the silence espeak-ng leaves around an utterance trimmed on the
// sides where another run follows or precedes; empty when its voice is missing and the run
// may be left out. Called with espeak_mutex() held.
render::Result<std::vector<float>> synth_run(const VoiceRun& run, bool first, bool last,
                                             const Delivery& delivery) {
  std::vector<float> raw;
  if (!set_voice(run.voice)) {
    if (!run.required) return raw;
    return render::fail(render::ErrorCode::engine_unavailable,
                        "The announcer has no '" + run.voice + "' voice.");
  }
  espeak_SetParameter(espeakRATE, delivery.rate_wpm, 0);
  espeak_SetParameter(espeakPITCH, delivery.pitch, 0);
  espeak_SetParameter(espeakRANGE, delivery.range, 0);
  espeak_SetParameter(espeakVOLUME, 100, 0);
  espeak_SetParameter(espeakPUNCTUATION, espeakPUNCT_NONE, 0);
  // A comma keeps the line's voice up between runs, as in one sentence.
  const std::string text = last ? run.text : run.text + ",";
  const espeak_ERROR err = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8, nullptr, &raw);
  espeak_Synchronize();
  if (err != EE_OK)
    return render::fail(render::ErrorCode::internal,
                        "The announcer voice could not speak the name.");
  const auto loud = [](float s) { return std::abs(s) >= kSilent; };
  const auto begin = std::find_if(raw.begin(), raw.end(), loud);
  if (begin == raw.end()) return std::vector<float>{};
  const auto end = std::find_if(raw.rbegin(), raw.rend(), loud).base();
  return std::vector<float>(first ? raw.begin() : begin, last ? raw.end() : end);
}

}  // namespace

render::Result<std::vector<float>> speak(std::span<const VoiceRun> runs, const Delivery& delivery,
                                         const std::string& espeak_data) {
  std::vector<float> raw;
  int rate = 0;
  {
    std::lock_guard lock(espeak_mutex());
    if (auto started = start_espeak(espeak_data); !started) return std::unexpected(started.error());
    rate = espeak_rate;
    // The pause between two runs, as between two words at this pace.
    const auto gap =
        static_cast<std::size_t>(rate * 0.06 * 160.0 / std::max(delivery.rate_wpm, 80));
    for (std::size_t i = 0; i < runs.size(); ++i) {
      auto piece = synth_run(runs[i], i == 0, i + 1 == runs.size(), delivery);
      if (!piece) return std::unexpected(piece.error());
      if (piece->empty()) continue;
      if (!raw.empty()) raw.insert(raw.end(), gap, 0.0f);
      raw.insert(raw.end(), piece->begin(), piece->end());
    }
  }
  if (raw.empty())
    return render::fail(render::ErrorCode::internal, "The announcer voice came out silent.");
  auto speech = resample(raw, rate);
  if (!speech) return speech;
  presenter_treatment(*speech);
  return speech;
}

render::Result<std::vector<float>> speak(const std::string& text, std::string_view voice,
                                         const Delivery& delivery, const std::string& espeak_data) {
  const VoiceRun run{text, std::string(voice), true};
  return speak(std::span<const VoiceRun>(&run, 1), delivery, espeak_data);
}

render::Result<std::string> run_phonemes(const VoiceRun& run, const std::string& espeak_data) {
  std::lock_guard lock(espeak_mutex());
  if (auto started = start_espeak(espeak_data); !started) return std::unexpected(started.error());
  if (!set_voice(run.voice)) return std::string();
  std::string out;
  const void* text = run.text.c_str();
  // IPA, words apart; a switch of language shows as "(en)".
  while (text != nullptr) {
    const char* clause = espeak_TextToPhonemes(&text, espeakCHARS_UTF8, espeakPHONEMES_IPA);
    if (clause == nullptr) break;
    if (!out.empty() && *clause != '\0') out += ' ';
    out += clause;
  }
  return out;
}

namespace {

double spoken_length(const std::vector<float>& speech) {
  return static_cast<double>(voice_end(speech) - std::min(voice_onset(speech), voice_end(speech))) /
         kRate;
}

}  // namespace

render::Result<std::vector<float>> speak_within(std::span<const VoiceRun> runs,
                                                const Delivery& delivery, double budget_seconds,
                                                const std::string& espeak_data) {
  Delivery pace = delivery;
  auto speech = speak(runs, pace, espeak_data);
  // The length falls close to in proportion to the rate; a few rounds absorb the rest.
  for (int round = 0; round < 4 && speech; ++round) {
    const double length = spoken_length(*speech);
    if (length <= budget_seconds || pace.rate_wpm >= kFastestWpm) break;
    const double faster = pace.rate_wpm * length / budget_seconds * 1.04;
    pace.rate_wpm = std::min(kFastestWpm, static_cast<int>(std::ceil(faster)));
    speech = speak(runs, pace, espeak_data);
  }
  if (speech && spoken_length(*speech) > budget_seconds) {
    // Past the fastest pace nothing is left but to stop in time: a short fade, then silence.
    const std::size_t end = std::min(
        speech->size(), voice_onset(*speech) + static_cast<std::size_t>(budget_seconds * kRate));
    const std::size_t fade = std::min(end, static_cast<std::size_t>(0.03 * kRate));
    for (std::size_t i = 0; i < fade; ++i) {
      (*speech)[end - fade + i] *= static_cast<float>(fade - i) / static_cast<float>(fade);
    }
    speech->resize(end);
  }
  return speech;
}

render::Result<std::vector<float>> speak_within(const std::string& text, std::string_view voice,
                                                const Delivery& delivery, double budget_seconds,
                                                const std::string& espeak_data) {
  const VoiceRun run{text, std::string(voice), true};
  return speak_within(std::span<const VoiceRun>(&run, 1), delivery, budget_seconds, espeak_data);
}

namespace {

// Mean level of each 5 ms block.
std::vector<double> block_levels(const std::vector<float>& mono) {
  const std::size_t win = kLevelWindow;
  std::vector<double> level;
  level.reserve(mono.size() / win + 1);
  for (std::size_t i = 0; i + win <= mono.size(); i += win) {
    double sum = 0;
    for (std::size_t k = i; k < i + win; ++k) sum += static_cast<double>(mono[k]) * mono[k];
    level.push_back(std::sqrt(sum / static_cast<double>(win)));
  }
  return level;
}

}  // namespace

std::size_t voice_end(const std::vector<float>& mono) {
  const std::vector<double> level = block_levels(mono);
  if (level.empty()) return 0;
  const double loudest = *std::max_element(level.begin(), level.end());
  if (loudest <= 0) return 0;
  for (std::size_t b = level.size(); b-- > 0;) {
    if (level[b] >= loudest / 30) return (b + 1) * kLevelWindow;
  }
  return 0;
}

std::size_t voice_onset(const std::vector<float>& mono) {
  const std::size_t win = kLevelWindow;
  if (mono.size() < win) return mono.size();
  const std::vector<double> level = block_levels(mono);
  const double loudest = *std::max_element(level.begin(), level.end());
  if (loudest <= 0) return mono.size();
  for (std::size_t b = 0; b < level.size(); ++b) {
    if (level[b] >= loudest * 0.1) {
      // Refine inside the window to the first sample above the same threshold.
      for (std::size_t k = b * win; k < (b + 1) * win; ++k) {
        if (std::abs(mono[k]) >= loudest * 0.1) return k;
      }
      return b * win;
    }
  }
  return mono.size();
}

}  // namespace morlix::reveal::audio
