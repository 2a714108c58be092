#include <gtest/gtest.h>
#include <sys/resource.h>

#include "binding/library_binding.h"

namespace ombrel {
namespace {

// Every queued conversion holds its input and its output open, so the
// default soft limit of 1024 files would stop at about 500 tasks.
TEST(OpenFileLimit, BindingRaisesTheSoftLimitToTheHardLimit) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max <= 64) GTEST_SKIP() << "hard limit too low to lower the soft one";
  limit.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  ASSERT_TRUE(BindMediaLibraries({}, true)) << MediaLibrariesError();

  rlimit raised{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &raised), 0);
  EXPECT_EQ(raised.rlim_cur, raised.rlim_max);
  EXPECT_EQ(raised.rlim_max, limit.rlim_max);
}

}  // namespace
}  // namespace ombrel
