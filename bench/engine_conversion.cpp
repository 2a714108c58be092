/*
 * The settings are turned into lines of name=value text, and the engine is then taken through
 * input, options, output and transcoding in that order. Failures it reports by return value or by
 * an unfinished run become exceptions, and the engine is released once transcoding has ended
 * either way.
 */
#include "engine_conversion.h"

#include <stdexcept>
#include <string>

#include "engine/custom_ffmpeg.h"

namespace ombrel::bench {
namespace {

// A driver that takes progress reports, as the conversion component does,
// and keeps no log.
class SilentDriver : public EngineEvents {
 public:
  void OnLog(int, const std::string&) override {}
  bool ReceivesProgress() const override { return true; }
  void OnProgress(const ProgressReport&) override {}
};

// Constant quality as the presets ask for it: bit rate 0 and the rate
// factor, 8-bit 4:2:0 pictures.
std::string RateControlText(const ConversionSettings& settings) {
  if (!settings.HasConstantQuality()) return "b=" + std::to_string(settings.videoBitRate) + "\n";
  return "b=0\ncrf=" + std::to_string(settings.constantQuality) + "\npix_fmt=yuv420p\n";
}

// With the default settings the text starts vcodec=mpeg4, s=640x360, b=1000000, one per line. An
// empty videoTag adds no line.
std::string OutputOptionText(const ConversionSettings& settings) {
  std::string text = "vcodec=" + settings.videoEncoder + "\n";
  text += "s=" + std::to_string(settings.width) + "x" + std::to_string(settings.height) + "\n";
  text += RateControlText(settings);
  if (!settings.videoTag.empty()) text += "vtag=" + settings.videoTag + "\n";
  for (const auto& [name, value] : settings.encoderOptions) text += name + "=" + value + "\n";
  text += "acodec=" + settings.audioEncoder + "\n";
  text += "ab=" + std::to_string(settings.audioBitRate) + "\n";
  text += "ar=" + std::to_string(settings.sampleRate) + "\n";
  text += "ac=" + std::to_string(settings.channels) + "\n";
  return text;
}

// The engine comes by reference, so LastError is read after the call whose result is being
// checked, and just when that call failed.
void Require(bool succeeded, const TCustomFFmpeg& engine) {
  if (!succeeded) throw std::runtime_error(engine.LastError());
}

}  // namespace

void ConvertWithEngine(const ConversionSettings& settings) {
  // Declared before the engine, so it is destroyed after it and the pointer given to SetEvents
  // stays valid for the engine's whole life.
  SilentDriver driver;
  TCustomFFmpeg engine;
  engine.SetEvents(&driver);
  engine.Prepare();
  engine.SetThreadCount(settings.threads);
  Require(engine.OpenInputFile(settings.input.string()), engine);
  engine.ParseOptionText(OutputOptionText(settings));
  Require(engine.OpenOutputFile(settings.output.string()), engine);
  try {
    engine.Transcode();
  } catch (...) {
    // Releases the engine before the exception travels on to the caller.
    engine.ReleaseAll();
    throw;
  }
  // Read before ReleaseAll, so the answer describes the run and not the released engine. A
  // Transcode that returns without throwing may still have stopped early.
  const bool finished = engine.Finished();
  engine.ReleaseAll();
  if (!finished) throw std::runtime_error("the engine stopped before the end");
}

}  // namespace ombrel::bench
