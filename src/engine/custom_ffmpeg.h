// The transcoding engine: one object per conversion task.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ffmpeg_exception.h"
#include "engine/frame_hook_modules.h"
#include "engine/input_file.h"
#include "engine/option_holders.h"
#include "engine/option_state.h"
#include "engine/output_file.h"

namespace ombrel {

// Receives engine messages: level 0 error, 1 information, -1 exception text.
using EngineLogCallback = std::function<void(int level, const std::string& text)>;

// Which media types the opened inputs hold.
struct InputMediaTypes {
  bool hasVideo = false;
  bool hasAudio = false;
  bool hasSubtitle = false;
};

// The television norms of the disc and tape targets.
enum class TvNorm { Pal, Ntsc, Film };

// Option flag masks for ApplyRecordedOptions.
inline constexpr int kEncodingOptions = AV_OPT_FLAG_ENCODING_PARAM;
inline constexpr int kDecodingOptions = AV_OPT_FLAG_DECODING_PARAM;

class TCustomFFmpeg {
 public:
  TCustomFFmpeg();
  TCustomFFmpeg(const TCustomFFmpeg&) = delete;
  TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;
  virtual ~TCustomFFmpeg();

  // --- Preparation and release ---
  // Releases any earlier use, resets the options and creates the option
  // holders. Does nothing while the media libraries are not bound.
  void Prepare();
  void ReleaseAll();
  void ResetOptions();

  // --- Inputs and outputs ---
  // Opens an input as the options say and copies its picture and sound
  // parameters into the options; false with LastError on failure.
  bool OpenInputFile(const std::string& fileName);
  InputMediaTypes check_audio_video_sub_inputs() const;
  // Creates the output container with its streams and opens its file for
  // writing; false with LastError on failure.
  bool OpenOutputFile(const std::string& fileName);
  // Append one stream of that kind to an output, configured from the options.
  void new_video_stream(OutputFile& output);
  void new_audio_stream(OutputFile& output);
  void new_subtitle_stream(OutputFile& output);
  // Whether the last opened output runs its video through a filter graph.
  bool FilterChainInUse() const { return filterChainInUse_; }

  // --- Options ---
  // Lines of name=value, applied in order; the first failure stops the parse.
  void ParseOptionText(const std::string& text);
  void SetOption(const std::string& name, const std::string& value);
  bool SetGenericOption(const std::string& name, const std::string& value);
  bool SetGenericIntOption(const std::string& name, int64_t value);
  // Copies the recorded library options whose flags hold every bit of
  // flagMask from optionContext into target (both library objects).
  void ApplyRecordedOptions(void* target, void* optionContext, int flagMask) const;
  // Resolves a codec name; on failure leaves the reason in LastError.
  bool FindCodecId(const std::string& name, AVMediaType type, bool encoder, AVCodecID& id);

  // --- Typed setters (the option of the same meaning) ---
  void SetInputFormat(const std::string& name);
  void SetOutputFormat(const std::string& name);
  void SetFormat(const std::string& name);
  void SetFrameRate(const std::string& rate);
  void SetFrameSize(const std::string& size);
  void SetAspect(const std::string& aspect);
  void SetCropTop(int size);
  void SetCropBottom(int size);
  void SetCropLeft(int size);
  void SetCropRight(int size);
  void SetPadTop(int size);
  void SetPadBottom(int size);
  void SetPadLeft(int size);
  void SetPadRight(int size);
  void SetPadColor(int rgb);
  void SetPixelFormat(const std::string& name);
  void SetSampleFormat(const std::string& name);
  void SetBitrateOption(const std::string& name, const std::string& value);
  void SetQScale(float scale);
  void SetVideoCodec(const std::string& name);
  void SetAudioCodec(const std::string& name);
  void SetSubtitleCodec(const std::string& name);
  void SetVideoTag(const std::string& tag);
  void SetAudioTag(const std::string& tag);
  void SetVideoFilters(const std::string& filters);
  void SetAudioSampleRate(int rate);
  void SetAudioChannels(int channels);
  void SetAudioVolume(int volume);
  void SetAudioSyncMethod(int method);
  void SetVideoSyncMethod(int method);
  void SetMuxMaxDelay(float seconds);
  void SetMuxPreload(float seconds);
  void SetRecordingTimeMs(int64_t milliseconds);
  void SetStartTimeUs(int64_t microseconds);
  void SetProgramId(int id);
  void SetVideoChannel(int channel);
  void SetVideoStandard(const std::string& standard);
  void SetTopFieldFirst(int value);
  void SetMeThreshold(int threshold);
  void SetRcOverride(const std::string& overrides);
  void SetVerbosity(int level);
  void SetPassNumber(int pass);
  void SetIntraMatrix(const std::string& matrix);
  void SetInterMatrix(const std::string& matrix);
  void SetVstatsFile(const std::string& fileName);
  void EnableVstats(bool enable);
  void AddBitstreamFilter(const std::string& optionName, const std::string& value);
  void AddVideoHook(const std::string& command);
  void AddStreamMap(const std::string& map);
  void AddMetaDataMap(const std::string& map);
  void SetInputTimeScale(const std::string& scale);
  void SetRecordingTime(const std::string& duration);
  void SetStartTime(const std::string& duration);
  void SetRecordTimestamp(const std::string& date);
  void SetInputTsOffset(const std::string& duration);
  void SetTitle(const std::string& text);
  void SetAuthor(const std::string& text);
  void SetCopyright(const std::string& text);
  void SetComment(const std::string& text);
  void SetGenre(const std::string& text);
  void SetAlbum(const std::string& text);
  void SetYear(int year);
  void SetTrack(int track);

  // --- Targets ---
  void ParseTarget(const std::string& value);
  void ApplyTarget(const std::string& target, const std::string& norm,
                   const std::string& fallbackNorm);

  // --- Streams added to the last opened output ---
  void AddVideoStreamToLastOutput();
  void AddAudioStreamToLastOutput();
  void AddSubtitleStreamToLastOutput();

  // --- State ---
  const OptionState& Options() const { return options_; }
  const OptionHolders& Holders() const { return holders_; }
  const std::string& LastError() const { return lastError_; }
  int InputFileCount() const { return static_cast<int>(inputFiles_.size()); }
  int OutputFileCount() const { return static_cast<int>(outputFiles_.size()); }
  const InputFile& Input(int index) const { return inputFiles_.at(index); }
  const OutputFile& Output(int index) const { return outputFiles_.at(index); }
  // Appends an opened input to the input table.
  void AdoptInputFile(InputFile file);

  // Engine messages go here; none attached: nothing is logged.
  EngineLogCallback OnLog;

 protected:
  void Log(int level, const std::string& text) const;
  bool HasLogCallback() const { return static_cast<bool>(OnLog); }

  OptionState options_;
  OptionHolders holders_;
  HookModuleList hookModules_;
  std::vector<InputFile> inputFiles_;
  std::vector<OutputFile> outputFiles_;
  std::string lastError_;
  bool filterChainInUse_ = false;

 private:
  friend struct OptionTableAccess;

  std::string ResolveFormatName(const std::string& name);
  void ApplyFormat(const std::string& name);
  void ApplyFrameRate(const std::string& rate);
  void ApplyFrameSize(const std::string& size);
  void ApplyAspect(const std::string& aspect);
  void ApplyTag(CodecTag& field, const std::string& tag, const char* lengthMessage);
  void SetCrop(int& field, int size, int& frameSide, const char* oddMessage,
               const char* rangeMessage);
  void SetPad(int& field, int size, const char* oddMessage);
  void SetCodecName(std::string& field, bool& streamCopy, const std::string& name);
  void SetMatrix(std::optional<QuantMatrix>& matrix, const std::string& text);
  void LogFormatList(bool pixelFormats);
  bool WriteGenericOption(const std::string& name, const std::string& value,
                          std::string& writtenName);
  bool IsKnownToHolders(const std::string& name) const;
  InputFile OpenInputContext(const std::string& fileName, int64_t& startTimestamp);
  void ReadInputStreams(InputFile& input);
  void ReadVideoParameters(InputFile& input, int streamIndex);
  void ClearPerInputOptions();
  void CheckOutputIsNoInput(const std::string& fileName) const;
  void CheckFilterOptions() const;
  void AddStreamsToOutput(OutputFile& output);
  void SetOutputMetadata(OutputFile& output) const;
  void OpenOutputForWriting(OutputFile& output);
  void ConfigureVideoEncoder(OutputFile& output, OutputStreamSettings& stream, AVStream* avStream);
  void ConfigureAudioEncoder(OutputFile& output, OutputStreamSettings& stream);
  TvNorm DecideNorm(const std::string& fallbackNorm) const;
  void ApplyTargetSettings(const std::string& target, TvNorm norm);
  void ApplyDiscAspect(const char* aspect);
};

}  // namespace ombrel
