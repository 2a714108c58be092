// The preview window of a running task, on an offscreen screen: made on the
// first picture, captioned with the picture's time, and gone for good when
// the user closes it, while the conversion goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <chrono>
#include <limits>

#include "component/ffmpeg_vcl.h"
#include "fixture_catalogue.h"
#include "preview/preview_time_text.h"
#include "preview/previewer.h"
#include "support/bound_libraries.h"
#include "support/media_summary.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

// Only the smallest int64 stands for a time that is not known. Milliseconds are cut, not rounded:
// 3723456789 microseconds are 1 h, 2 min and 3.456789 s, shown as 01:02:03.456, and 999999 stays
// at .999. Hours do not wrap at a day and may take three digits.
TEST(PreviewTimeText, ShowsHoursMinutesSecondsAndMilliseconds) {
  const struct {
    int64_t microseconds;
    const char* text;
  } cases[] = {
      {std::numeric_limits<int64_t>::min(), "N/A"},
      {0, "00:00:00.000"},
      {3723000000, "01:02:03.000"},
      {3723456789, "01:02:03.456"},
      {999999, "00:00:00.999"},
      {int64_t{100} * 3600 * 1000000, "100:00:00.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(PreviewTimeText(c.microseconds), c.text);
}

// Qt also lists hidden top-level widgets, so visibility decides; null means that no window is on
// screen.
QWidget* PreviewWindowShown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible()) return widget;
  }
  return nullptr;
}

// Nothing here calls exec(), so this loop handles the window's events. The condition is tested
// before the deadline, so one that already holds succeeds whatever the timeout.
bool RunEventsUntil(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

class PreviewTest : public testing::BoundLibrariesTest {};

TEST_F(PreviewTest, TheWindowFollowsThePicturesUntilTheUserClosesIt) {
  int argc = 1;
  char name[] = "preview";
  char* argv[] = {name, nullptr};
  // Widgets need a living QApplication, and it keeps referring to argc and argv, so all three are
  // declared before the rest.
  QApplication application(argc, argv);
  InstallPreviewWindows();
  testing::TempFolder folder;
  TFFmpegVCL converter;
  ASSERT_TRUE(converter.LoadLibraries({}, true));
  converter.SetPreview(true);
  TInputOptions input;
  input.ExtOptions = "re";  // about two seconds of converting
  ASSERT_EQ(converter.AddTask(fixtures::FixturePath(fixtures::kH264Aac).string(), &input), 0);
  TOutputOptions output;
  output.FrameSize = "160x120";
  ASSERT_TRUE(converter.SetOutput(0, (folder / "previewed.mp4").string(), &output));
  bool ended = false;
  bool finished = false;
  // Index 0 is the single task and -1 the end of the whole run; the test waits for the latter.
  converter.OnTerminate = [&](int index, bool taskFinished, bool, const std::string&) {
    if (index == 0) finished = taskFinished;
    if (index == -1) ended = true;
  };
  converter.Start(1);

  ASSERT_TRUE(
      RunEventsUntil([] { return PreviewWindowShown() != nullptr; }, std::chrono::seconds(20)));
  QWidget* window = PreviewWindowShown();
  EXPECT_EQ(window->size(), QSize(160, 120));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  // Which picture is showing depends on timing, so the prefix accepts every time below ten
  // seconds.
  EXPECT_TRUE(window->windowTitle().startsWith("00:00:0")) << window->windowTitle().toStdString();

  window->close();
  // The events keep running after the close, which gives a later picture the chance to bring the
  // window back.
  ASSERT_TRUE(RunEventsUntil([&] { return ended; }, std::chrono::seconds(30)));
  EXPECT_TRUE(finished) << "closing the preview stopped the conversion";
  EXPECT_EQ(PreviewWindowShown(), nullptr) << "the window came back";
  const testing::MediaSummary made = testing::SummariseMedia(folder / "previewed.mp4");
  ASSERT_TRUE(made.durationSeconds.has_value());
  // A full-length result shows that closing the window did not cut the output short.
  EXPECT_NEAR(*made.durationSeconds, fixtures::kDurationSeconds, 0.1);
}

}  // namespace
}  // namespace ombrel
