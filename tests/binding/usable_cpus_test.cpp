/*
 * Checks how a processor count is derived from a CPU quota text and from the process's affinity
 * mask, and how that count is divided among files converted together. The mask test narrows the
 * running process itself, so it puts the old mask back before it compares anything.
 */
#include "binding/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <optional>

namespace ombrel {
namespace {

// 150000 over 100000 is 1.5 and gives 2; 50000 over 100000 gives 1. An unlimited, empty,
// incomplete, zero or malformed quota gives no count.
TEST(UsableCpus, AQuotaAllowsItsTimeOverThePeriodRoundedUp) {
  const struct {
    const char* cpuMax;
    std::optional<int> cpus;
  } cases[] = {
      {"200000 100000\n", 2},         {"150000 100000", 2},         {"50000 100000\n", 1},
      {"max 100000\n", std::nullopt}, {"", std::nullopt},           {"100000", std::nullopt},
      {"0 100000", std::nullopt},     {"12x 100000", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CpusOfQuota(c.cpuMax), c.cpus) << '"' << c.cpuMax << '"';
  }
}

// Under taskset (or a scheduler's CPU set), codecs get the processors the
// process may run on, not every processor of the machine.
TEST(UsableCpus, TheAffinityMaskLimitsThemAndFilesShareThem) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "needs two processors";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &before)) CPU_SET(cpu, &two), ++taken;
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
  const int usable = UsableCpuCount();
  const int shareOfOne = CpuShareOfOneFile(1);
  const int shareOfThree = CpuShareOfOneFile(3);
  ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
  EXPECT_LE(usable, 2);
  EXPECT_EQ(shareOfOne, usable);
  // Two processors among three files is less than one each; the share stays at 1.
  EXPECT_EQ(shareOfThree, 1);
}

}  // namespace
}  // namespace ombrel
