// One conversion run: the stream tables, the opened codecs and the work
// buffers, owned together and released together when the run ends, however
// it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/hooks/frame_hooks.h"
#include "engine/preview/preview.h"
#include "engine/support/file_ptr.h"
#include "engine/transcode/stream_states.h"

namespace ombrel {

class TranscodeRun {
 public:
  explicit TranscodeRun(EngineState& engine);
  TranscodeRun(const TranscodeRun&) = delete;
  TranscodeRun& operator=(const TranscodeRun&) = delete;
  // Closes every codec the run opened, under the codec lock.
  ~TranscodeRun();

  // Opens a codec under the codec lock and remembers it for closing; the
  // library's result.
  int OpenCodec(AVCodecContext* context, const AVCodec* codec, AVDictionary** options);
  // Closes every codec the run opened, under the codec lock; an encoder
  // never given a picture is first drained of a blank one (EndUnfedEncoder).
  void CloseCodecs();
  // Something of the source or the options that the output does not keep
  // (a stream left out or converted instead of copied, pictures lost): logged
  // at level 0 and kept for the run's result (TCustomFFmpeg::Warnings).
  void Warn(const std::string& text);

  InputStreamState& SourceOf(const OutputStreamState& output) {
    return inputStreams[output.sourceIndex];
  }
  OutputFile& FileOf(const OutputStreamState& output) { return outputs[output.fileIndex]; }

  // The engine the run belongs to: its events, hook modules and settings.
  EngineState& engine;
  const OptionState& options;
  OptionHolders& holders;
  std::vector<InputFile>& inputs;
  std::vector<OutputFile>& outputs;
  EngineLog log;
  RunControl& control;
  std::string& lastError;  // the engine's, for a reason a set-up step failed
  // The engine's list of where the outputs were put in place.
  std::vector<std::string>& writtenOutputNames;
  bool filterChainInUse;

  std::vector<InputFileState> inputFiles;
  std::vector<InputStreamState> inputStreams;
  std::vector<OutputStreamState> outputStreams;

  int64_t progressInterval;          // µs between progress reports
  std::array<int, 52>& qpHistogram;  // the engine's, kept across runs
  // The video statistics file (options "vstats", "vstats_file"), opened on
  // the first encoded picture.
  FilePtr videoStatsFile;
  FrameHookState hooks;
  PreviewState preview;  // its window is closed on the run's thread

  int64_t videoSize = 0;       // bytes of video written
  int64_t audioSize = 0;       // bytes of sound written
  int64_t extradataTotal = 0;  // bytes of codec headers
  int64_t transcodeStart = 0;  // clock (µs) when the main loop began
  int framesDuplicated = 0;    // added to keep the frame rate
  int framesDropped = 0;       // left out to keep the frame rate

  // Work objects reused for every packet.
  PacketPtr packet;
  PacketPtr outputPacket;
  FramePtr decodedFrame;
  FramePtr chainPicture;  // what a video filter chain lets out
  std::vector<uint8_t> subtitleBuffer;

 private:
  std::vector<AVCodecContext*> openCodecs_;
};

}  // namespace ombrel
