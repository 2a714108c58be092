// The transcoding engine: one object per conversion task. This is all its
// users (the conversion component, the front ends) see of it; the media
// libraries' headers stay inside the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_events.h"
#include "engine/hooks/hook_time_ranges.h"
#include "engine/opening/input_media_types.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel {

struct EngineState;
struct InputFile;
struct OptionContext;
struct OptionHolders;
struct OptionState;
struct OutputFile;

// Every operation that sets an option or opens a file raises FFMpegException
// while the media libraries are not bound.
class TCustomFFmpeg {
 public:
  TCustomFFmpeg();
  TCustomFFmpeg(const TCustomFFmpeg&) = delete;
  TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;
  virtual ~TCustomFFmpeg();

  // Where the engine's messages go; not owned. None: nothing is logged.
  void SetEvents(EngineEvents* events);

  // --- Preparation and release ---
  // Releases any earlier use, resets the options and creates the option
  // holders. Does nothing while the media libraries are not bound.
  void Prepare();
  // Closes every file (an output not finished leaves nothing behind), frees
  // the holders and hook modules and puts the options to their reset values.
  void ReleaseAll();
  void ResetOptions();

  // --- Inputs and outputs ---
  // Opens an input as the options say and copies its picture and sound
  // parameters into the options; false with LastError on failure.
  bool OpenInputFile(const std::string& fileName);
  InputMediaTypes check_audio_video_sub_inputs() const;
  // Creates the output container with its streams and its file; false with
  // LastError on failure.
  bool OpenOutputFile(const std::string& fileName);

  // --- Converting ---
  // Converts the opened inputs into the opened outputs until they end, a
  // limit is reached or a stop is requested; the outputs get their trailers
  // either way. Raises FFMpegException with the message of a failure.
  // Runs on the task's worker thread.
  void Transcode();
  // Whether the last conversion ran to its end (not stopped, not failed,
  // its input whole).
  bool Finished() const;
  // Why the last conversion's input ended before its time, read error or
  // data that ended well before the time the file says it lasts ("input
  // ended early at 0:06.6 of 0:08.3"); the output holds what came before
  // and is finished. Empty when the conversion did not end so.
  const std::string& IncompleteReason() const;
  // The names the last conversion's outputs were put in place under, one
  // per output file in order: the name it was opened with, or the next free
  // "_(new_N)" name when another run took that one meanwhile or the
  // output may not replace the file there; empty for an output that was not
  // kept.
  const std::vector<std::string>& WrittenOutputNames() const;
  // What the last conversion did not keep as the source or the options had
  // it, one line each ("Stream #0.2 (subtitle, ...) is left out of ...",
  // "Video #0.0 came out at ..."): a stream left out or converted instead of
  // copied, pictures or packets lost. Each was logged too, at level 0, when
  // it happened; a conversion with warnings still ran to its end.
  const std::vector<std::string>& Warnings() const;
  // Asked from any thread; the conversion sees them at its next check.
  void RequestStop();  // also ends a pause
  void SetPauseRequested(bool paused);
  bool StopRequested() const;
  bool PauseRequested() const;
  // Runs as leader does: its stops and pauses (asked of either engine, both
  // see them), its verbosity, codec threads and progress interval. After
  // Prepare and before any file is opened (an opened input keeps the
  // control it was opened with).
  void FollowRunOf(const TCustomFFmpeg& leader);
  // Codec threads for the decoders and encoders the next conversion opens
  // (1 unless set; option "threads" wins, and pictures get no more than one
  // per four rows of macroblocks).
  void SetThreadCount(int threads);  // zero or less: nothing
  // Microseconds between progress reports (500000 unless set).
  void SetProgressInterval(int64_t microseconds);
  int64_t ProgressInterval() const;
  // Bit 0: the preview shows the pictures being encoded.
  void SetEngineFlags(uint32_t flags);
  uint32_t EngineFlags() const;
  // Where the frame-hook modules run when no handler decides; kept ordered
  // by end.
  void SetHookTimeRanges(std::vector<HookTimeRange> ranges);
  // An output that comes out larger than bytes (a size target) fails the
  // conversion and is not put in place. Zero or less: nothing.
  void SetSizeTarget(int64_t bytes);

  // --- Options ---
  // Lines of name=value, applied in order; the first failure stops the parse.
  // What nothing would use raises FFMpegException naming the option: a name
  // neither the engine nor the libraries' option tables (general, or an
  // encoder's or muxer's own) know, a value of the wrong kind or out of its
  // range, an option that does nothing here. Opening an output refuses an
  // option for reading inputs that no input opened after it read, and an
  // encoder's or muxer's own option that none of its encoders and not its
  // muxer has.
  void ParseOptionText(const std::string& text);
  // Refuses what ParseOptionText would refuse for an option's name or value
  // alone, without applying the engine's own options (whose handlers may
  // need the files: a crop, a disc target).
  void CheckOptionText(const std::string& text);
  // Applies the lines as ParseOptionText does, but loads no code: vhook's
  // module is looked at, never loaded (a check before a run).
  void TryOptionText(const std::string& text);
  // Why the option reaches beyond the files of a conversion
  // (options/option_reach): it loads code (vhook), names a file
  // (vstats_file, passlogfile) or holds a text that may (a filter
  // description, x264-params, any other library option holding a text the
  // engine does not know as plain words); empty when it does neither. The
  // reason names the option.
  std::string ReachBeyondConversion(const std::string& name);
  void SetOption(const std::string& name, const std::string& value);
  // True when one of the libraries' general option tables took it; false
  // for an encoder's or muxer's own option, kept for the outputs (which
  // refuse one that none of their encoders and not their muxer has).
  bool SetGenericOption(const std::string& name, const std::string& value);
  bool SetGenericIntOption(const std::string& name, int64_t value);

  // --- Typed setters: each applies the option row of the same meaning
  // (engine/options/option_table), whose rule decides: an empty text or a
  // value out of range (as noted) changes nothing ---
  void SetInputFormat(const std::string& name);
  void SetOutputFormat(const std::string& name);
  void SetFormat(const std::string& name);
  void SetFrameRate(const std::string& rate);
  void SetFrameSize(const std::string& size);
  void SetAspect(const std::string& aspect);
  void SetCropTop(int size);  // crops and pads: negative sizes change nothing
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
  void SetAudioSampleRate(int rate);    // zero or less: nothing
  void SetAudioChannels(int channels);  // zero or less: nothing
  void SetAudioVolume(int volume);      // negative: nothing
  void SetAudioSyncMethod(int method);
  void SetVideoSyncMethod(int method);
  void SetMuxMaxDelay(float seconds);             // zero or less: nothing
  void SetMuxPreload(float seconds);              // zero or less: nothing
  void SetRecordingTimeMs(int64_t milliseconds);  // zero or less: nothing
  void SetStartTimeUs(int64_t microseconds);      // zero or less: nothing
  void SetProgramId(int id);                      // negative: nothing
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
  void SetRecordTimestampSeconds(int64_t secondsSince1970);
  void SetCopyTimestamps(bool copy);
  void SetInputTsOffset(const std::string& duration);
  void SetTitle(const std::string& text);
  void SetAuthor(const std::string& text);
  void SetCopyright(const std::string& text);
  void SetComment(const std::string& text);
  void SetGenre(const std::string& text);
  void SetAlbum(const std::string& text);
  void SetYear(int year);    // zero or less: nothing
  void SetTrack(int track);  // zero or less: nothing

  // --- Targets ---
  void ParseTarget(const std::string& value);
  void ApplyTarget(const std::string& target, const std::string& norm,
                   const std::string& fallbackNorm);

  // --- State (what the tests look at inside: EngineTesting) ---
  const std::string& LastError() const;
  int InputFileCount() const;
  int OutputFileCount() const;
  // The opened input (the component shows it to the task's probe).
  const InputFile& Input(int index) const;

 private:
  friend struct EngineTesting;

  // The parts an option works on; raises FFMpegException while the media
  // libraries are not bound.
  OptionContext Context();
  OptionState& MutableOptions();
  // Applies the engine option row of that name (the typed setters').
  void ApplyRow(const std::string& name, const std::string& value);

  std::unique_ptr<EngineState> state_;
};

}  // namespace ombrel
