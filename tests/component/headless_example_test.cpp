// How a program without windows drives the component: bind, add a task per
// file, give each its output, start, and let the application's event loop
// run until the run's last event. The command-line front end works so.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <iostream>

#include "component/ffmpeg_vcl.h"
#include "fixture_catalogue.h"
#include "support/media_summary.h"
#include "support/temp_folder.h"

namespace ombrel::testing {
namespace {

TEST(HeadlessExample, ConvertsFilesWithAnEventLoopAndNoWindow) {
  int argc = 1;
  char name[] = "example";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  TempFolder folder;

  TFFmpegVCL converter;
  ASSERT_TRUE(converter.LoadLibraries({}, true)) << converter.LastError();
  converter.SetLogLevel(TLogLevel::llError);

  for (const char* source : {fixtures::kH264Aac, fixtures::kMpeg4Mp3}) {
    const int task = converter.AddTask(fixtures::FixturePath(source).string());
    ASSERT_GE(task, 0) << converter.LastError();
    TOutputOptions output;
    output.VideoCodec = "mpeg4";
    output.FrameSize = "160x120";
    output.AudioCodec = "aac";
    output.AudioBitrate = 128000;
    const auto target = folder / ("out" + std::to_string(task) + ".mp4");
    ASSERT_TRUE(converter.SetOutput(task, target.string(), &output)) << converter.LastError();
  }

  int failed = 0;
  converter.OnLog = [](int task, TLogLevel, const std::string& line) {
    std::cerr << "task " << task << ": " << line << "\n";
  };
  converter.OnTerminate = [&](int task, bool finished, bool, const std::string&) {
    if (task == -1) {
      QCoreApplication::exit(failed);
      return;
    }
    if (!finished) ++failed;
  };
  converter.Start(1);
  // A guard against a run that never ends.
  QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);

  for (int task = 0; task < 2; ++task) {
    const MediaSummary result = SummariseMedia(folder / ("out" + std::to_string(task) + ".mp4"));
    ASSERT_EQ(result.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(result.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0].width, 160);
  }
}

}  // namespace
}  // namespace ombrel::testing
