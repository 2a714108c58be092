// An engine whose media libraries were never bound (each test runs in a
// process of its own, so nothing is bound here).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "binding/library_binding.h"
#include "engine/custom_ffmpeg.h"

// The engine's face keeps the media libraries' headers to itself.
#if defined(AVUTIL_AVUTIL_H) || defined(AVCODEC_AVCODEC_H) || defined(AVFORMAT_AVFORMAT_H)
#error "custom_ffmpeg.h shows the media libraries' headers"
#endif

namespace ombrel {
namespace {

TEST(UnboundEngine, OptionsAndOpeningRaiseInsteadOfCrashing) {
  ASSERT_FALSE(MediaLibrariesBound());
  TCustomFFmpeg engine;
  engine.Prepare();  // does nothing without the libraries
  const std::pair<const char*, std::function<void()>> uses[] = {
      {"r=25", [&] { engine.SetOption("r", "25"); }},
      {"s=vga", [&] { engine.ParseOptionText("s=vga"); }},
      {"f=mp4", [&] { engine.ParseOptionText("title=x\nf=mp4"); }},
      {"g=12", [&] { engine.SetGenericOption("g", "12"); }},
      {"SetFrameRate", [&] { engine.SetFrameRate("25"); }},
      {"SetFormat", [&] { engine.SetFormat("mp4"); }},
      {"SetTitle", [&] { engine.SetTitle("x"); }},
      {"ParseTarget", [&] { engine.ParseTarget("pal-vcd"); }},
      {"OpenInputFile", [&] { engine.OpenInputFile("clip.mp4"); }},
      {"OpenOutputFile", [&] { engine.OpenOutputFile("clip.avi"); }},
  };
  for (const auto& [what, use] : uses) {
    SCOPED_TRACE(what);
    try {
      use();
      ADD_FAILURE() << "nothing raised";
    } catch (const FFMpegException& error) {
      EXPECT_STREQ(error.what(),
                   "The media libraries are not loaded: load them before using an engine.");
    }
  }
  EXPECT_EQ(engine.InputFileCount(), 0);
  EXPECT_EQ(engine.OutputFileCount(), 0);
}

}  // namespace
}  // namespace ombrel
