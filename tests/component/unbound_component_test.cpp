// A component whose libraries are not loaded refuses tasks with a clear
// message instead of calling into nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "binding/library_binding.h"
#include "component/ffmpeg_vcl.h"
#include "fixture_catalogue.h"

namespace ombrel::testing {
namespace {

TEST(UnboundComponent, RefusesTasksUntilTheLibrariesAreLoaded) {
  if (MediaLibrariesBound()) GTEST_SKIP() << "an earlier test of this process loaded them";
  int argc = 1;
  char name[] = "unbound";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  TFFmpegVCL converter;
  EXPECT_EQ(converter.AddTask(fixtures::FixturePath(fixtures::kH264Aac).string()), -1);
  EXPECT_EQ(converter.LastError(),
            "The media libraries are not loaded: load them before using an engine.");
  EXPECT_EQ(converter.TaskCount(), 0);

  // Loaded, the same file makes a task.
  ASSERT_TRUE(converter.LoadLibraries({}, true)) << converter.LastError();
  EXPECT_EQ(converter.AddTask(fixtures::FixturePath(fixtures::kH264Aac).string()), 0);
}

}  // namespace
}  // namespace ombrel::testing
