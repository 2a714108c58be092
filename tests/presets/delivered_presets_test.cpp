// Every delivered preset, as the settings file delivered with the program
// stores it, converts a clip through the component into what its title
// promises: container, codecs and frame size, read back from the output.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <map>

#include "component/ffmpeg_vcl.h"
#include "fixture_catalogue.h"
#include "presets/preset_catalogue.h"
#include "presets/preset_selection.h"
#include "presets/settings_locations.h"
#include "support/bound_libraries.h"
#include "support/media_summary.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Rows are matched to presets by position: row n describes preset n of the settings file. The
// title is compared as well, so a preset added or moved among these stops the test instead of
// being measured against another row.
struct Promise {
  const char* title;
  const char* container;  // the demuxer that reads the output back
  const char* video;
  const char* audio;
  int width;
  int height;
};

// FFmpeg has one demuxer for the whole MP4 and QuickTime family, named by this list, so an MP4
// output reads back under the full text and not as "mp4".
constexpr const char* kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";

// The source clip is 320x240 at 25 frames per second. The first eighteen
// presets, the classic group (today's are read back by the command line's
// tests).
const Promise kPromises[] = {
    {"MP4 MPEG-4 Video (*.mp4)", kMp4, "mpeg4", "aac", 320, 240},
    {"iPod MPEG-4 Video (320x240, 4:3) - High Quality", kMp4, "mpeg4", "aac", 320, 240},
    {"iPod MPEG-4 Video (320x180, 16:9) - High Quality", kMp4, "mpeg4", "aac", 320, 180},
    {"iPod MPEG-4 Video (320x240, 4:3)", kMp4, "mpeg4", "aac", 320, 240},
    {"iPod MPEG-4 Video (320x180, 16:9)", kMp4, "mpeg4", "aac", 320, 180},
    {"iPod MPEG-4 Video (320x240, 4:3) - Low Quality, Less File Size", kMp4, "mpeg4", "aac", 320,
     240},
    {"iPod MPEG-4 Video (320x180, 16:9) - Low Quality, Less File Size", kMp4, "mpeg4", "aac", 320,
     180},
    {"PSP MPEG-4 Video (368x208)", kMp4, "mpeg4", "aac", 368, 208},
    {"PSP MPEG-4 Video (368x208) - High Quality", kMp4, "mpeg4", "aac", 368, 208},
    {"PSP AVC Video (368x208)", kMp4, "h264", "aac", 368, 208},
    {"MP4 MPEG-4 AVC Video (*.mp4)", kMp4, "h264", "aac", 320, 240},
    {"DivX Video Format (*.avi)", "avi", "mpeg4", "mp3", 320, 240},
    {"XviD Video Format (*.avi)", "avi", "mpeg4", "mp3", 320, 240},
    {"Archos Video (*.avi)", "avi", "mpeg4", "mp3", 640, 480},
    {"Creative Zen Vision (*.avi)", "avi", "mpeg4", "mp3", 640, 480},
    {"iRiver PMP-100 (*.avi)", "avi", "mpeg4", "mp3", 320, 240},
    // A 25 fps source makes the disc targets PAL.
    {"MPEG-1/VCD Video (*.mpg)", "mpeg", "mpeg1video", "mp2", 352, 288},
    {"MPEG-2/SVCD/DVD Video (*.mpg)", "mpeg", "mpeg2video", "ac3", 720, 576},
};

class DeliveredPresetsTest : public testing::BoundLibrariesTest {};

// The presets are queued as tasks of one converter, run together and only then read back. The
// preset's index ties the table row, the task number and the output path together.
TEST_F(DeliveredPresetsTest, EveryPresetMakesWhatItsTitlePromises) {
  int argc = 1;
  char name[] = "presets";
  char* argv[] = {name, nullptr};
  // Qt keeps references to argc and argv, so both are declared before the application and outlive
  // it.
  QCoreApplication application(argc, argv);
  testing::TempFolder folder;
  const fs::path data = ProgramDataFolder();
  const PresetCatalogue catalogue(data / kSettingsFileName, data / kDefaultsFileName);
  std::vector<std::string> titles = catalogue.LoadPresetTitles();
  // With more presets in the file than rows in the table, the resize below can only cut the list,
  // never pad it with empty titles.
  ASSERT_GT(titles.size(), std::size(kPromises));
  titles.resize(std::size(kPromises));

  const fs::path input = folder / "clip.mp4";
  fs::copy_file(fixtures::FixturePath(fixtures::kH264Aac), input);
  TFFmpegVCL converter;
  ASSERT_TRUE(converter.LoadLibraries({}, true));
  converter.SetLogLevel(TLogLevel::llError);
  std::vector<fs::path> outputs;
  for (int n = 0; n < static_cast<int>(titles.size()); ++n) {
    ASSERT_EQ(titles[n], kPromises[n].title);
    TVideoFormats factory;
    catalogue.LoadVideoDefaults(n, factory);
    catalogue.LoadAudioDefaults(n, factory);
    TaskOptionRequest request = RequestFor(catalogue.LoadPreset(n), factory, input, "");
    // No output exists on disk while the tasks are being queued, so the names already given out
    // are passed along to keep presets with the same extension from sharing a file.
    request.namesInUse = outputs;
    TOutputOptions output = BuildOutputOptions(request);
    TInputOptions inputOptions = BuildInputOptions(request);
    const int task = converter.AddTask(input.string(), &inputOptions);
    // The callback reports task numbers while the checks at the end look failures up by preset
    // index, so the two must be equal.
    ASSERT_EQ(task, n) << converter.LastError();
    ASSERT_TRUE(converter.SetOutput(task, output.FileName, &output))
        << titles[n] << ": " << converter.LastError();
    outputs.push_back(output.FileName);
  }

  std::map<int, std::string> failures;
  // Set before Start so that no report is missed. Task -1 marks the end of the whole run and
  // leaves the event loop with 0; a number from 0 up is a single task, whose message is kept if it
  // did not finish.
  converter.OnTerminate = [&](int task, bool finished, bool, const std::string& message) {
    if (task == -1) QCoreApplication::exit(0);
    if (task >= 0 && !finished) failures[task] = message;
  };
  converter.Start(2);
  // After 300000 ms, five minutes, the loop is left with 1, so a run that hangs fails below
  // instead of blocking.
  QTimer::singleShot(300000, [] { QCoreApplication::exit(1); });
  ASSERT_EQ(QCoreApplication::exec(), 0) << "the run did not end";

  for (size_t n = 0; n < outputs.size(); ++n) {
    const Promise& promise = kPromises[n];
    SCOPED_TRACE(promise.title);
    EXPECT_EQ(failures.count(static_cast<int>(n)), 0u) << failures[static_cast<int>(n)];
    const testing::MediaSummary made = testing::SummariseMedia(outputs[n]);
    EXPECT_EQ(made.formatName, promise.container);
    ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
    ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_AUDIO), 1);
    const testing::StreamSummary video = made.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0];
    EXPECT_EQ(video.codecName, promise.video);
    EXPECT_EQ(video.width, promise.width);
    EXPECT_EQ(video.height, promise.height);
    EXPECT_EQ(made.StreamsOfType(AVMEDIA_TYPE_AUDIO)[0].codecName, promise.audio);
    ASSERT_TRUE(made.durationSeconds.has_value());
    // Codec frames have a fixed length, so an output can end slightly off the clip's own end; 0.3
    // seconds allows for that.
    EXPECT_NEAR(*made.durationSeconds, fixtures::kDurationSeconds, 0.3);
  }
}

}  // namespace
}  // namespace ombrel
