// The component's side of frame hooks: the custom hook's
// picture as a QImage the handler paints on, the before-hook's answer, and
// a handler's failure reaching the engine.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "component_fixture.h"
#include "support/media_input.h"

namespace ombrel::testing {
namespace {

// Luma at the centre of the painted box in each output picture.
std::vector<int> LumaAt(const std::filesystem::path& file, int x, int y) {
  // One entry per decoded picture, in the order the decoder hands them out, so the size of the
  // result doubles as a picture count for the caller.
  std::vector<int> luma;
  StreamDecoder decoder(file, AVMEDIA_TYPE_VIDEO, -1);
  // The byte is found through linesize and not the picture width, as rows may carry padding: for
  // 32, 32 it is 32 * linesize[0] + 32 in the first plane.
  decoder.ForEachFrame(
      [&](const AVFrame& frame) { luma.push_back(frame.data[0][y * frame.linesize[0] + x]); });
  return luma;
}

using ComponentHooksTest = ComponentTest;

TEST_F(ComponentHooksTest, TheCustomHookPaintsOnAQImageOfThePicture) {
  RecordEvents();
  std::vector<int> frameNumbers;
  component->OnCustomHook = [&](int index, QImage& bitmap, int frameNumber, int64_t, bool& update,
                                bool& stopHook) {
    EXPECT_EQ(index, 0);
    EXPECT_EQ(bitmap.size(), QSize(320, 240));
    frameNumbers.push_back(frameNumber);
    // The temporary painter ends with this statement, so the painting is complete before the
    // handler returns. The box covers 16 to 47 both ways, which puts 32, 32, the point read back
    // below, at its centre.
    QPainter(&bitmap).fillRect(16, 16, 32, 32, Qt::white);
    update = true;
    stopHook = false;
  };
  ASSERT_EQ(component->AddTask(fixtures::FixturePath(fixtures::kVideoOnly).string()), 0);
  TOutputOptions hooked;
  hooked.CustomHook = true;
  // A low quantiser keeps the coding loss small, so the painted white comes back nearly unchanged.
  hooked.ExtOptions = "vcodec=mpeg4\nqscale=2";
  ASSERT_TRUE(component->SetOutput(0, (folder / "painted.mp4").string(), &hooked));
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(frameNumbers.size(), static_cast<size_t>(fixtures::kFrameCount));
  const std::vector<int> luma = LumaAt(folder / "painted.mp4", 32, 32);
  ASSERT_EQ(luma.size(), static_cast<size_t>(fixtures::kFrameCount));
  // White is 235 in video-range luma; the bound leaves 20 steps for the lossy encoding.
  for (int value : luma) EXPECT_GT(value, 215);
}

TEST_F(ComponentHooksTest, AFailingBeforeHookIsLoggedByTheTaskAndEndsHooking) {
  RecordEvents();
  int asked = 0;
  component->OnBeforeHook = [&](int, int64_t, THookAction&) {
    ++asked;
    throw std::runtime_error("no answer");
  };
  const std::string module = std::string(OMBREL_HOOK_MODULE_DIR) + "/paint_box_module.so";
  const int index = component->AddTask(fixtures::FixturePath(fixtures::kVideoOnly).string());
  TOutputOptions options;
  options.BeforeHook = true;
  options.ExtOptions = "vcodec=mpeg4\nvhook=" + module + " 16 16 32 32";
  ASSERT_TRUE(component->SetOutput(index, (folder / "out.mp4").string(), &options))
      << component->LastError();
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());
  // A single call shows that the throw ended the asking for the rest of the run.
  EXPECT_EQ(asked, 1);
  // The logged text is a fixed prefix followed by the exception's what(), under the index of the
  // task.
  const auto logged = std::find_if(events.begin(), events.end(), [](const RecordedEvent& e) {
    return e.kind == RecordedEvent::Log && e.index == 0 &&
           e.message == "Error occurs OnBeforeHook: no answer";
  });
  EXPECT_NE(logged, events.end());
  // The failure costs the hooking alone; the conversion itself still runs to its end.
  EXPECT_TRUE(Terminations().front().finished);
}

}  // namespace
}  // namespace ombrel::testing
