// Names the component is given: a local file is read and written as the
// file it names, even when its name looks like one of the libraries'
// protocols.
#include <gtest/gtest.h>

#include <filesystem>

#include "component_fixture.h"
#include "support/media_summary.h"
#include "support/working_folder.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

using ComponentLocalNamesTest = ComponentTest;

TEST_F(ComponentLocalNamesTest, ATaskReadsAndWritesTheLocalFilesItsNamesSay) {
  const WorkingFolder inFolder(folder.Path());
  // What the names open as protocols: a file without pictures, a folder.
  fs::copy_file(fixtures::FixturePath(fixtures::kMonoWav), "y.mp4");
  fs::create_directory("out");
  fs::copy_file(fixtures::FixturePath(fixtures::kH264Aac), "file:y.mp4");
  fs::create_directory("file:out");

  RecordEvents(false);
  const int index = component->AddTask("file:y.mp4");
  ASSERT_GE(index, 0) << component->LastError();
  EXPECT_EQ(component->Task(index).Probe().VideoStreamCount(), 1);
  ASSERT_TRUE(component->SetOutput(index, "file:out/y.mp4")) << component->LastError();
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());
  ASSERT_FALSE(Terminations().empty());
  EXPECT_TRUE(Terminations().front().finished) << Terminations().front().message;

  const MediaSummary made = SummariseMedia(folder / "file:out/y.mp4");
  EXPECT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
  EXPECT_FALSE(fs::exists("out/y.mp4"));
}

}  // namespace
}  // namespace ombrel::testing
