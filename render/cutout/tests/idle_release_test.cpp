/*
 * Tests the idle-release cut-out wrapper with a fake network whose shared Counters record loads,
 * live instances and whether one was destroyed during a cut. make_idle_release_cutout receives a
 * loader and an idle spell; the tests check that it loads at creation, lets the model go once the
 * spell passes without a cut, loads again for the next cut or on prefetch_released_cutouts, never
 * destroys it mid-cut, and reports a failed load. Releases happen without any call from the test,
 * so timing checks poll through eventually, up to kPatience, rather than sleeping fixed spans.
 */
#include "morlix/render/cutout/idle_release.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace morlix::render {
namespace {

using namespace std::chrono_literals;

constexpr auto kSpell = 50ms;
// Far longer than the spell, for a machine busy with other builds.
constexpr auto kPatience = 5s;

// Shared by the test and every FakeCutout; atomic because releases and loads happen outside the
// test's thread.
struct Counters {
  std::atomic<int> loads{0};
  std::atomic<int> alive{0};
  // Set for the length of cut(), so the destructor can tell it ran during a cut.
  std::atomic<bool> cutting{false};
  std::atomic<bool> released_while_cutting{false};
  // Consumed by exchange(false), so it makes exactly one load fail.
  std::atomic<bool> fail_next_load{false};
};

class FakeCutout final : public Cutout {
 public:
  FakeCutout(Counters& counters, std::chrono::milliseconds cut_time)
      : counters_(counters), cut_time_(cut_time) {
    ++counters_.alive;
  }
  ~FakeCutout() override {
    if (counters_.cutting) counters_.released_while_cutting = true;
    --counters_.alive;
  }
  Result<Mask> cut(const RgbaImage& photo) override {
    counters_.cutting = true;
    // Emulates inference time, so a cut can be made to last longer than the spell.
    std::this_thread::sleep_for(cut_time_);
    counters_.cutting = false;
    Mask mask;
    mask.width = photo.width;
    mask.height = photo.height;
    mask.alpha.assign(
        static_cast<std::size_t>(photo.width) * static_cast<std::size_t>(photo.height), 255);
    return mask;
  }

 private:
  Counters& counters_;
  std::chrono::milliseconds cut_time_;
};

// Captures counters by reference: each test declares its Counters before the cut-out, so they
// outlive it.
CutoutLoader fake_loader(Counters& counters, std::chrono::milliseconds cut_time = 0ms) {
  return [&counters, cut_time]() -> Result<std::unique_ptr<Cutout>> {
    if (counters.fail_next_load.exchange(false))
      return fail(ErrorCode::internal, "The cut-out model file is missing.");
    // Only successful loads are counted.
    ++counters.loads;
    return std::make_unique<FakeCutout>(counters, cut_time);
  };
}

RgbaImage small_photo() {
  RgbaImage photo;
  photo.width = 4;
  photo.height = 3;
  photo.pixels.assign(photo.stride() * static_cast<std::size_t>(photo.height), 200);
  return photo;
}

template <class Probe>
bool eventually(Probe probe) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!probe()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(IdleReleaseCutout, ReleasesAfterTheSpellAndLoadsAgainForTheNextCut) {
  Counters counters;
  std::atomic<int> releases{0};
  auto cutout = make_idle_release_cutout(fake_loader(counters), kSpell,
                                         {.on_load = {}, .on_release = [&] { ++releases; }});
  ASSERT_TRUE(cutout.has_value());
  EXPECT_GE(counters.loads, 1);  // loaded up front, so a missing model shows at once
  // At rest every load has been followed by its release (told just after the model went).
  const auto at_rest = [&] { return counters.alive == 0 && releases == counters.loads; };

  ASSERT_TRUE((*cutout)->cut(small_photo()).has_value());
  ASSERT_TRUE(eventually(at_rest)) << "the model was never released";

  // Recorded so the next cut can be shown to cause exactly one more load.
  const int loads = counters.loads;
  const auto mask = (*cutout)->cut(small_photo());
  ASSERT_TRUE(mask.has_value()) << mask.error().detail;
  EXPECT_EQ(mask->width, 4);
  EXPECT_EQ(counters.loads, loads + 1);
  ASSERT_TRUE(eventually(at_rest)) << "not released a second time";
}

TEST(IdleReleaseCutout, KeepsTheModelWhileCutsFollowEachOtherWithinTheSpell) {
  Counters counters;
  // Cuts come 100 ms apart against a 400 ms spell, so the model is never idle long enough to go.
  auto cutout = make_idle_release_cutout(fake_loader(counters), 400ms);
  ASSERT_TRUE(cutout.has_value());
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE((*cutout)->cut(small_photo()).has_value());
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(counters.loads, 1);
  EXPECT_EQ(counters.alive, 1);
}

TEST(IdleReleaseCutout, NeverReleasesDuringACutLongerThanTheSpell) {
  Counters counters;
  // Each cut lasts 300 ms, six spells.
  auto cutout = make_idle_release_cutout(fake_loader(counters, 6 * kSpell), kSpell);
  ASSERT_TRUE(cutout.has_value());
  std::this_thread::sleep_for(3 * kSpell);  // released before the first cut
  ASSERT_TRUE((*cutout)->cut(small_photo()).has_value());
  ASSERT_TRUE((*cutout)->cut(small_photo()).has_value());
  EXPECT_FALSE(counters.released_while_cutting);
  // The model does go once the cuts are over.
  ASSERT_TRUE(eventually([&] { return counters.alive == 0; }));
}

TEST(IdleReleaseCutout, AFailedReloadIsReportedAndTheNextCutTriesAgain) {
  Counters counters;
  auto cutout = make_idle_release_cutout(fake_loader(counters), kSpell);
  ASSERT_TRUE(cutout.has_value());
  // Waits for the release, so the next cut must load.
  ASSERT_TRUE(eventually([&] { return counters.alive == 0; }));

  counters.fail_next_load = true;
  const auto failed = (*cutout)->cut(small_photo());
  ASSERT_FALSE(failed.has_value());
  // ErrorCode::internal is answered as HTTP 500.
  EXPECT_EQ(http_status(failed.error().code), 500);
  EXPECT_EQ(failed.error().detail, "The cut-out model file is missing.");

  // The failed load cleared the flag, so this cut loads successfully.
  EXPECT_TRUE((*cutout)->cut(small_photo()).has_value());
}

TEST(IdleReleaseCutout, AModelThatCannotLoadFailsAtOnce) {
  Counters counters;
  counters.fail_next_load = true;
  const auto cutout = make_idle_release_cutout(fake_loader(counters), kSpell);
  // The load made at creation fails, so no cut-out is returned.
  ASSERT_FALSE(cutout.has_value());
  EXPECT_EQ(cutout.error().detail, "The cut-out model file is missing.");
}

TEST(IdleReleaseCutout, APrefetchLoadsTheReleasedModelBeforeTheNextCut) {
  Counters counters;
  // Long enough that the prefetched model is still there for the cut on a busy machine.
  auto cutout = make_idle_release_cutout(fake_loader(counters), 1s);
  ASSERT_TRUE(cutout.has_value());
  prefetch_released_cutouts();  // loaded: nothing to do
  EXPECT_EQ(counters.loads, 1);
  ASSERT_TRUE(eventually([&] { return counters.alive == 0; }));

  prefetch_released_cutouts();
  // The prefetch loads without blocking, hence the poll.
  ASSERT_TRUE(eventually([&] { return counters.loads == 2; })) << "the prefetch loaded nothing";
  ASSERT_TRUE((*cutout)->cut(small_photo()).has_value());
  EXPECT_EQ(counters.loads, 2);
  // A prefetched model unused is let go again after the spell.
  ASSERT_TRUE(eventually([&] { return counters.alive == 0; }));
}

TEST(IdleReleaseCutout, ServesCutsFromSeveralThreadsOneAtATime) {
  Counters counters;
  // A 1 ms spell shorter than the 2 ms cut, so releases and reloads interleave with the four
  // threads' cuts.
  auto cutout = make_idle_release_cutout(fake_loader(counters, 2ms), 1ms);
  ASSERT_TRUE(cutout.has_value());
  std::atomic<int> ok{0};
  {
    // The jthreads join as the vector is destroyed at the end of the block, so the counts below
    // are read after every cut.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i) {
          if ((*cutout)->cut(small_photo()).has_value()) ++ok;
          std::this_thread::sleep_for(1ms);
        }
      });
    }
  }
  // Four threads of 20 cuts each.
  EXPECT_EQ(ok, 80);
  EXPECT_FALSE(counters.released_while_cutting);
}

}  // namespace
}  // namespace morlix::render
