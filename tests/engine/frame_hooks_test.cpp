// Frame hooks on real conversions: the modules with time ranges and the
// before-hook's decisions, and the custom hook painting on a bitmap; each
// checked on the decoded output.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "engine/hooks/frame_hook_modules.h"
#include "support/media_input.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Globals of one file are initialised from top to bottom, so this has to stay above kPaintBox,
// which is built from it.
const std::string kModuleDir = OMBREL_HOOK_MODULE_DIR;
const std::string kPaintBox = kModuleDir + "/paint_box_module.so";

// The box the tests paint: inside the first colour bar (75% white).
constexpr int kBoxX = 16;
constexpr int kBoxY = 16;
constexpr int kBoxSize = 32;

// Luma at the centre of the box, per output picture.
std::vector<int> BoxLuma(const fs::path& file) {
  // Samples one point per decoded picture, at x = y = 16 + 32 / 2 = 32. The middle of the box is
  // far from its edges, where coding blurs the paint into the bar.
  std::vector<int> luma;
  testing::StreamDecoder decoder(file, AVMEDIA_TYPE_VIDEO, -1);
  decoder.ForEachFrame([&](const AVFrame& frame) {
    const int x = kBoxX + kBoxSize / 2;
    const int y = kBoxY + kBoxSize / 2;
    // Rows are linesize bytes apart, which can be more than the picture's width. Plane 0 is read
    // as one byte of luma per pixel.
    luma.push_back(frame.data[0][y * frame.linesize[0] + x]);
  });
  return luma;
}

// The bar under the box is 75% white (luma about 180); white paint gives at
// least 235 (the top of the video range, after the custom hook's RGB).
bool Painted(int luma) { return luma > 215; }

// Reads numbers until the first failure. A file that does not exist gives an empty list, the same
// as a module that saw no picture.
std::vector<int64_t> ReadTimes(const fs::path& file) {
  std::vector<int64_t> times;
  std::ifstream in(file);
  for (int64_t time = 0; in >> time;) times.push_back(time);
  return times;
}

// Connects the engine's hook events to two functions that each test may set. Tests that set
// neither run as if no handler existed.
class FrameHooksTest : public testing::TranscodeTest {
 protected:
  // Tells the engine whether there is a handler at all. Calling an empty std::function would
  // throw, so the answer has to follow the member.
  bool HasBeforeHook() const override { return static_cast<bool>(beforeHook); }
  void OnBeforeHook(int64_t time, int& action) override { beforeHook(time, action); }
  bool HasCustomHook() const override { return static_cast<bool>(customHook); }
  void OnCustomHook(Bgr24Image& bitmap, int frameNumber, int64_t time, bool& update,
                    bool& stop) override {
    customHook(bitmap, frameNumber, time, update, stop);
  }

  // Builds the option line: the module's path, then 16 16 32 32 for the box, then the file that
  // receives the time of each picture the module sees.
  std::string BoxModule(const fs::path& times) {
    return "vhook=" + kPaintBox + " " + std::to_string(kBoxX) + " " + std::to_string(kBoxY) + " " +
           std::to_string(kBoxSize) + " " + std::to_string(kBoxSize) + " " + times.string();
  }

  // The low fixed quantiser keeps coding losses small, so that painted and plain boxes stay on
  // their own sides of the limit in Painted().
  std::string ConvertWithBox(const fs::path& output, const fs::path& times) {
    return Convert(fixtures::kVideoOnly, "", output, "vcodec=mpeg4\nqscale=2\n" + BoxModule(times));
  }

  // Tests assign lambdas that capture their locals by reference, so the conversion has to run
  // while those locals are still alive.
  std::function<void(int64_t, int&)> beforeHook;
  std::function<void(Bgr24Image&, int, int64_t, bool&, bool&)> customHook;
};

TEST_F(FrameHooksTest, AModuleSeesEveryPictureWithoutRangesOrHandler) {
  const fs::path output = folder / "boxed.mp4";
  ASSERT_EQ(ConvertWithBox(output, folder / "times.txt"), "");
  const std::vector<int> luma = BoxLuma(output);
  ASSERT_EQ(luma.size(), static_cast<size_t>(fixtures::kFrameCount));
  for (size_t i = 0; i < luma.size(); ++i) {
    // The flash is white anyway.
    if (static_cast<int>(i) != fixtures::kFlashFrame) EXPECT_TRUE(Painted(luma[i])) << i;
  }
  // One time is written for each output picture, so none was skipped or shown twice.
  EXPECT_EQ(ReadTimes(folder / "times.txt").size(), luma.size());
}

// Ranges [0.4 s, 0.8 s] and [1.2 s, 1.4 s]: both ends included, nothing
// between them, and nothing once the last range is over.
TEST_F(FrameHooksTest, TimeRangesChooseThePicturesTheModulesSee) {
  // Opened and run in two steps, because the ranges are set on a task that is open but not yet
  // running.
  ASSERT_EQ(Open(fixtures::kVideoOnly, "", folder / "ranges.mp4",
                 "vcodec=mpeg4\nqscale=2\n" + BoxModule(folder / "times.txt")),
            "");
  // Given with the later range first: the result must not depend on the order.
  engine.SetHookTimeRanges({{1200000, 1400000}, {400000, 800000}});
  ASSERT_EQ(Run(), "");
  std::vector<int64_t> expected;
  for (int frame = 0; frame < fixtures::kFrameCount; ++frame) {
    // Times are in microseconds, 40000 per picture. The ranges therefore take pictures 10 to 20
    // and 30 to 35, whose times fall exactly on the limits, so an excluded end would show.
    const int64_t time = int64_t{frame} * 1000000 / fixtures::kFrameRate;
    if ((time >= 400000 && time <= 800000) || (time >= 1200000 && time <= 1400000)) {
      expected.push_back(time);
    }
  }
  EXPECT_EQ(ReadTimes(folder / "times.txt"), expected);
  const std::vector<int> luma = BoxLuma(folder / "ranges.mp4");
  ASSERT_EQ(luma.size(), static_cast<size_t>(fixtures::kFrameCount));
  // Picture 5 is at 200000, before the first range; 15 is at 600000, inside it; 45 is at 1800000,
  // after the last one.
  EXPECT_FALSE(Painted(luma[5]));
  EXPECT_TRUE(Painted(luma[15]));
  EXPECT_FALSE(Painted(luma[45]));
}

TEST_F(FrameHooksTest, TheBeforeHookDecidesAndItsStopIsFinal) {
  std::vector<int> seenDecisions;
  // The action arrives holding the previous decision and leaves holding the new one, so it is
  // recorded before it is overwritten.
  beforeHook = [&](int64_t time, int& action) {
    seenDecisions.push_back(action);
    // Pictures at 0 to 160000 are ignored, those at 200000 to 960000 reach the module, and the one
    // at 1000000 stops the hooking.
    action = static_cast<int>(time < 200000    ? HookAction::Ignore
                              : time < 1000000 ? HookAction::Continue
                                               : HookAction::Stop);
  };
  ASSERT_EQ(ConvertWithBox(folder / "decided.mp4", folder / "times.txt"), "");
  const std::vector<int64_t> times = ReadTimes(folder / "times.txt");
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.front(), 200000);
  EXPECT_EQ(times.back(), 960000);
  // Asked until the stop, each time with the previous answer.
  ASSERT_EQ(seenDecisions.size(), 26u);
  // Before any answer has been given, the action starts as Continue.
  EXPECT_EQ(seenDecisions[0], static_cast<int>(HookAction::Continue));
  EXPECT_EQ(seenDecisions[1], static_cast<int>(HookAction::Ignore));
  EXPECT_EQ(seenDecisions[25], static_cast<int>(HookAction::Continue));
}

TEST_F(FrameHooksTest, AFailingBeforeHookIsLoggedAndEndsHooking) {
  // Throws at the first question. The conversion must still succeed, but no picture may reach the
  // module.
  beforeHook = [](int64_t, int&) { throw std::runtime_error("no decision"); };
  ASSERT_EQ(ConvertWithBox(folder / "failed.mp4", folder / "times.txt"), "");
  EXPECT_TRUE(Logged("Error occurs OnBeforeHook: no decision"));
  EXPECT_TRUE(ReadTimes(folder / "times.txt").empty());
}

// Paints the box white on the bitmap.
void PaintBox(Bgr24Image& bitmap) {
  for (int y = kBoxY; y < kBoxY + kBoxSize; ++y) {
    // Three bytes per pixel: each row starts 16 * 3 = 48 bytes in and 32 * 3 = 96 bytes are
    // filled. Rows are stride bytes apart. With every byte at 255 the order of the colours makes
    // no difference.
    std::fill_n(bitmap.bytes + y * bitmap.stride + kBoxX * 3, kBoxSize * 3, uint8_t{255});
  }
}

TEST_F(FrameHooksTest, TheCustomHookPaintsUpdatesAndStops) {
  struct Case {
    const char* name;
    bool update;
    int stopAt;  // frame number that asks to stop; 0: never
    // Takes the picture's index from 0, while stopAt counts from 1: frame number 10 is index 9,
    // the last one painted, hence frame < 10.
    std::function<bool(int)> painted;
  };
  const Case cases[] = {
      {"painted.mp4", true, 0, [](int) { return true; }},
      {"untouched.mp4", false, 0, [](int) { return false; }},
      // The picture that asks to stop keeps its paint; later ones have none.
      {"stopped.mp4", true, 10, [](int frame) { return frame < 10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<int> frameNumbers;
    customHook = [&](Bgr24Image& bitmap, int frameNumber, int64_t, bool& update, bool& stop) {
      EXPECT_EQ(bitmap.width, 320);
      EXPECT_EQ(bitmap.height, 240);
      frameNumbers.insert(frameNumber);
      // Paints in every case, even when update stays false, so "untouched.mp4" shows that the
      // paint is then thrown away.
      PaintBox(bitmap);
      update = c.update;
      // Frame numbers start at 1, so a stopAt of 0 never matches.
      stop = frameNumber == c.stopAt;
    };
    // The cases share one engine, so it is prepared again for each new conversion.
    engine.Prepare();
    ASSERT_EQ(Convert(fixtures::kVideoOnly, "", folder / c.name, "vcodec=mpeg4\nqscale=2"), "");
    const std::vector<int> luma = BoxLuma(folder / c.name);
    ASSERT_EQ(luma.size(), static_cast<size_t>(fixtures::kFrameCount));
    for (int i = 0; i < fixtures::kFrameCount; ++i) {
      if (i != fixtures::kFlashFrame) EXPECT_EQ(Painted(luma[i]), c.painted(i)) << i;
    }
    EXPECT_EQ(*frameNumbers.begin(), 1);
    // The set is ordered, so its first element is the lowest number. After a stop at 10 the hook
    // is not called again, which leaves exactly 10 numbers.
    EXPECT_EQ(frameNumbers.size(), c.stopAt != 0 ? static_cast<size_t>(c.stopAt)
                                                 : static_cast<size_t>(fixtures::kFrameCount));
  }
}

TEST_F(FrameHooksTest, AFailingCustomHookLeavesThePictureAndIsLogged) {
  customHook = [](Bgr24Image& bitmap, int, int64_t, bool&, bool&) {
    // Paints before it throws, to show that what a failed call did to the bitmap does not reach
    // the output.
    PaintBox(bitmap);
    throw std::runtime_error("cannot paint");
  };
  ASSERT_EQ(Convert(fixtures::kVideoOnly, "", folder / "kept.mp4", "vcodec=mpeg4\nqscale=2"), "");
  EXPECT_TRUE(Logged("Error occurs OnCustomHook: cannot paint"));
  const std::vector<int> luma = BoxLuma(folder / "kept.mp4");
  for (size_t i = 0; i < luma.size(); ++i) {
    if (static_cast<int>(i) != fixtures::kFlashFrame) EXPECT_FALSE(Painted(luma[i])) << i;
  }
}

// Copied pictures are never decoded: a hook that would see them, or the
// preview, is refused before anything is written, each with its message.
TEST_F(FrameHooksTest, CopiedPicturesRefuseEveryHook) {
  const struct {
    const char* what;
    bool customHook;
    const char* options;
    uint32_t engineFlags;
    const char* message;
  } cases[] = {
      {"custom hook", true, "", 0,
       "-vcodec copy and CustomHook are incompatible (frames are not decoded)"},
      {"modules", false, "vhook=" OMBREL_HOOK_MODULE_DIR "/paint_box_module.so 0 0 8 8", 0,
       "-vcodec copy and -vhook are incompatible (frames are not decoded)"},
      {"preview", false, "", 1,
       "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the handler of the row before, which would otherwise still be set when the modules
    // and the preview are tried.
    customHook = nullptr;
    // An empty body is enough: the refusal depends on a handler being there, not on what it does.
    if (c.customHook) customHook = [](Bgr24Image&, int, int64_t, bool&, bool&) {};
    const fs::path output = folder / "copied.mkv";
    // Opening succeeds in every row; the refusal comes from Run(), once the options, the handler
    // and the flags are all known.
    ASSERT_EQ(Open(fixtures::kVideoOnly, "", output, std::string("vcodec=copy\n") + c.options), "");
    engine.SetEngineFlags(c.engineFlags);
    EXPECT_EQ(Run(), c.message);
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST(HookModuleList, ReturnCodesOfModulesThatCannotBeAdded) {
  // This test has no fixture to bind the libraries, so it does that itself.
  testing::BindSystemLibraries();
  const struct {
    std::vector<std::string> argv;
    int code;
  } cases[] = {
      {{}, -2},
      {{"/nonexistent/hook.so"}, -1},
      {{kModuleDir + "/test_hook_without_process.so"}, -2},
      {{kModuleDir + "/test_hook_module.so", "fail"}, -22},
      {{kPaintBox, "1", "2", "3", "4"}, 0},
  };
  // One list serves all rows, so the last row also shows that earlier failures do not keep a good
  // module from being added with code 0.
  HookModuleList modules;
  for (const auto& c : cases) {
    // The first row has no arguments, and front() on an empty vector is undefined, hence the
    // check.
    EXPECT_EQ(modules.Add(c.argv), c.code) << (c.argv.empty() ? "" : c.argv.front());
  }
}

// A module stays loaded after the task that loaded it, for later tasks.
TEST_F(FrameHooksTest, ModulesStayLoadedForLaterTasks) {
  ASSERT_EQ(Parse(BoxModule(folder / "first.txt")), "");
  engine.ReleaseAll();
  // RTLD_NOLOAD loads nothing and gives a handle only if the module is already in the process, so
  // a non-null result means it outlived ReleaseAll().
  EXPECT_NE(dlopen(kPaintBox.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  engine.Prepare();
  ASSERT_EQ(ConvertWithBox(folder / "again.mp4", folder / "second.txt"), "");
  // The second task names another times file, so a full list there shows that the module ran again
  // with its new arguments.
  EXPECT_EQ(ReadTimes(folder / "second.txt").size(), static_cast<size_t>(fixtures::kFrameCount));
}

}  // namespace
}  // namespace ombrel
