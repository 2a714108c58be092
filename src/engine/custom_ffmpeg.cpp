/*
 * Forwards calls on an engine to the option, opening and transcode functions, which work on the
 * one EngineState the engine owns. Most setters turn their value into text and hand it to an
 * option row by name, while a few write a number straight into the options. A run goes through
 * Prepare, options, inputs, outputs and Transcode, after which the result getters are read;
 * options set before Prepare are lost, because it resets them. Failed opens come back as false
 * with a message in lastError, other failures leave as exceptions. Stops and pauses go through a
 * control object that FollowRunOf lets two engines share.
 */
#include "engine/custom_ffmpeg.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "binding/library_binding.h"
#include "binding/text_helpers.h"
#include "engine/engine_state.h"
#include "engine/opening/input_opening.h"
#include "engine/opening/output_opening.h"
#include "engine/options/codec_options.h"
#include "engine/options/format_options.h"
#include "engine/options/generic_options.h"
#include "engine/options/option_reach.h"
#include "engine/options/option_table.h"
#include "engine/options/option_text.h"
#include "engine/options/picture_options.h"
#include "engine/options/run_options.h"
#include "engine/options/targets.h"
#include "engine/options/time_options.h"
#include "engine/support/open_failure.h"
#include "engine/transcode/transcode.h"
#include "media/local_files.h"

namespace ombrel {
namespace {

using options::Side;
using options::StreamKind;

// A setter's value as its option row reads it, exactly.
std::string ValueText(int value) { return std::to_string(value); }
// std::to_chars without a precision writes the shortest text that reads back as the same float,
// and ignores the locale: 0.7f becomes "0.7", where std::to_string would give "0.700000" and, in
// some locales, a comma.
std::string ValueText(float value) {
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  // The text is not null-terminated, so its end comes from to_chars. On an error both pointers are
  // the start, which gives an empty string; the shortest form of a float, such as "-1.1754944e-38"
  // with 14 characters, fits the 32.
  return std::string(text.data(), error == std::errc() ? end : text.data());
}

}  // namespace

// Needs no media libraries, so an engine can be made before they are bound. The option holders
// come later, from Prepare.
TCustomFFmpeg::TCustomFFmpeg() : state_(std::make_unique<EngineState>()) {}

// ReleaseAll returns at once while the libraries are not bound; what the state still holds is then
// left to its own destructors.
TCustomFFmpeg::~TCustomFFmpeg() { ReleaseAll(); }

void TCustomFFmpeg::SetEvents(EngineEvents* events) { state_->events = events; }

// The gate for work that needs the libraries. Callers that keep the result in a local do so before
// their own try block or first change, so an unbound library raises with the state untouched.
OptionContext TCustomFFmpeg::Context() {
  if (!MediaLibrariesBound()) {
    throw FFMpegException("The media libraries are not loaded: load them before using an engine.");
  }
  return state_->Context();
}

// The context is a temporary, but its options member is a reference, so what is returned outlives
// it and writes through it last.
OptionState& TCustomFFmpeg::MutableOptions() { return Context().options; }

// A typed setter and an option given as text meet at the same rows: SetCropTop(16) arrives here as
// "croptop" and "16", and the row's rule judges the value.
void TCustomFFmpeg::ApplyRow(const std::string& name, const std::string& value) {
  OptionContext context = Context();
  options::ApplySetterValue(context, name, value);
}

// Replaces the option values alone. The holders, codec threads, progress interval and hook ranges
// live beside them in the state and stay as they are.
void TCustomFFmpeg::ResetOptions() { state_->options = OptionState{}; }

// ReleaseAll comes first because it resets the options; a totalDurationMs set before it would be
// lost, and the holders are created from the scaler flags it leaves. The control is reset too,
// which after FollowRunOf would be the leader's as well, hence following after preparing. Codec
// threads, progress interval, events and lastError are kept.
void TCustomFFmpeg::Prepare() {
  if (!MediaLibrariesBound()) return;
  ReleaseAll();
  state_->options.totalDurationMs = -1;
  state_->holders.Create(state_->options.scalerFlags);
  state_->control->Reset();
  state_->finished = false;
  state_->incompleteReason.clear();
  SetEngineFlags(0);
  state_->hookRanges.clear();
}

// Can be called repeatedly: Prepare and the destructor both do. Outputs are closed before their
// list is cleared. Finished, the warnings, the incomplete reason and the written names are not
// touched, so a run's results can still be read after its files are released.
void TCustomFFmpeg::ReleaseAll() {
  if (!MediaLibrariesBound()) return;
  EngineState& state = *state_;
  state.holders.Free();
  // An output's partial file goes with it; nothing under its name is made
  // until the conversion finishes.
  for (OutputFile& output : state.outputs) output.Close();
  state.outputs.clear();
  state.inputs.clear();
  ResetOptions();
  state.hookModules.Release();
}

// The ombrel:: in the call is needed: the member of the same name hides the free function. Only an
// OpenFailure turns into false; other exceptions pass through to the caller.
bool TCustomFFmpeg::OpenInputFile(const std::string& fileName) {
  OptionContext context = Context();
  try {
    ombrel::OpenInputFile(context, state_->inputs, fileName, *state_->control);
  } catch (const OpenFailure& failure) {
    state_->lastError = failure.what();
    // Returning here skips the clearing below, so reading options that were waiting are not marked
    // as read by a failed open.
    return false;
  }
  // The input read the options for reading given before it.
  context.options.inputOptionsWaiting.clear();
  return true;
}

InputMediaTypes TCustomFFmpeg::check_audio_video_sub_inputs() const {
  return ombrel::check_audio_video_sub_inputs(state_->inputs);
}

// Takes the inputs opened so far, so they have to be open before the output. As with inputs, an
// OpenFailure becomes false and lastError, and anything else passes through.
bool TCustomFFmpeg::OpenOutputFile(const std::string& fileName) {
  OptionContext context = Context();
  try {
    ombrel::OpenOutputFile(context, state_->inputs, fileName, state_->filterChainInUse);
  } catch (const OpenFailure& failure) {
    state_->lastError = failure.what();
    return false;
  }
  return true;
}

// Results of an earlier run are cleared before the new one starts. If RunTranscode throws, the two
// assignments after it are skipped, so finished stays false and the reason empty.
void TCustomFFmpeg::Transcode() {
  Context();  // the libraries must be bound
  state_->finished = false;
  state_->incompleteReason.clear();
  state_->writtenOutputNames.clear();
  state_->warnings.clear();
  // The outcome carries just the finished mark and the reason; warnings and written names are kept
  // in the state that is passed in.
  const RunOutcome outcome = RunTranscode(*state_);
  state_->finished = outcome.finished;
  state_->incompleteReason = outcome.incompleteReason;
}

bool TCustomFFmpeg::Finished() const { return state_->finished; }
// This getter and the two below return references into the state, whose contents the next
// Transcode clears; copy them to keep them longer.
const std::vector<std::string>& TCustomFFmpeg::Warnings() const { return state_->warnings; }
const std::string& TCustomFFmpeg::IncompleteReason() const { return state_->incompleteReason; }
const std::vector<std::string>& TCustomFFmpeg::WrittenOutputNames() const {
  return state_->writtenOutputNames;
}
void TCustomFFmpeg::RequestStop() { state_->control->RequestStop(); }
void TCustomFFmpeg::SetPauseRequested(bool paused) { state_->control->SetPauseRequested(paused); }
bool TCustomFFmpeg::StopRequested() const { return state_->control->StopRequested(); }
bool TCustomFFmpeg::PauseRequested() const { return state_->control->PauseRequested(); }
// The control is shared, so later stops and pauses reach both engines. Verbosity, codec threads
// and progress interval are copied once, and a later change to the leader's does not follow.
// Prepare afterwards would reset the copied verbosity.
void TCustomFFmpeg::FollowRunOf(const TCustomFFmpeg& leader) {
  const EngineState& led = *leader.state_;
  state_->control = led.control;
  state_->options.verbosity = led.options.verbosity;
  state_->codecThreads = led.codecThreads;
  state_->progressInterval = led.progressInterval;
}
// Zero or less keeps the count set before; it does not go back to the default.
void TCustomFFmpeg::SetThreadCount(int threads) {
  if (threads > 0) state_->codecThreads = threads;
}

void TCustomFFmpeg::SetProgressInterval(int64_t microseconds) {
  state_->progressInterval = microseconds;
}
int64_t TCustomFFmpeg::ProgressInterval() const { return state_->progressInterval; }

// Written and read under the preview lock, so a thread asking for the flags while another sets
// them gets the old or the new value whole.
void TCustomFFmpeg::SetEngineFlags(uint32_t flags) {
  std::lock_guard lock(PreviewLock());
  state_->engineFlags = flags;
}
uint32_t TCustomFFmpeg::EngineFlags() const {
  std::lock_guard lock(PreviewLock());
  return state_->engineFlags;
}

// Replaces the earlier ranges instead of adding to them. Prepare empties the list, so ranges are
// given after it.
void TCustomFFmpeg::SetHookTimeRanges(std::vector<HookTimeRange> ranges) {
  state_->hookRanges = SortedByEnd(std::move(ranges));
}

void TCustomFFmpeg::ParseOptionText(const std::string& text) {
  OptionContext context = Context();
  options::ParseOptionText(context, text);
}

void TCustomFFmpeg::CheckOptionText(const std::string& text) {
  OptionContext context = Context();
  options::CheckOptionText(context, text);
}

void TCustomFFmpeg::TryOptionText(const std::string& text) {
  OptionContext context = Context();
  options::TryOptionText(context, text);
}

// Although it only answers a question, it looks at the option holders and so raises while the
// libraries are not bound.
std::string TCustomFFmpeg::ReachBeyondConversion(const std::string& name) {
  return options::ReachBeyondConversion(Context().holders, name);
}

void TCustomFFmpeg::SetOption(const std::string& name, const std::string& value) {
  OptionContext context = Context();
  options::SetOption(context, name, value);
}

// Goes to the libraries' option tables directly, without passing through ApplyRow.
bool TCustomFFmpeg::SetGenericOption(const std::string& name, const std::string& value) {
  OptionContext context = Context();
  return options::SetGenericOption(context.options, context.holders, name, value);
}

bool TCustomFFmpeg::SetGenericIntOption(const std::string& name, int64_t value) {
  return SetGenericOption(name, std::to_string(value));
}

// An empty name returns before MutableOptions is reached, so it raises nothing even while the
// libraries are not bound. The same holds for the output format below.
void TCustomFFmpeg::SetInputFormat(const std::string& name) {
  if (!name.empty()) options::SetInputFormat(MutableOptions(), EngineLog(state_->events), name);
}

void TCustomFFmpeg::SetOutputFormat(const std::string& name) {
  if (!name.empty()) options::SetOutputFormat(MutableOptions(), EngineLog(state_->events), name);
}

// From here on the setters that use ApplyRow check nothing themselves: SetCropTop(-4) still passes
// "-4" on, and the row drops it.
void TCustomFFmpeg::SetFormat(const std::string& name) { ApplyRow("f", name); }
void TCustomFFmpeg::SetFrameRate(const std::string& rate) { ApplyRow("r", rate); }
void TCustomFFmpeg::SetFrameSize(const std::string& size) { ApplyRow("s", size); }
void TCustomFFmpeg::SetAspect(const std::string& aspect) { ApplyRow("aspect", aspect); }
void TCustomFFmpeg::SetCropTop(int size) { ApplyRow("croptop", ValueText(size)); }
void TCustomFFmpeg::SetCropBottom(int size) { ApplyRow("cropbottom", ValueText(size)); }
void TCustomFFmpeg::SetCropLeft(int size) { ApplyRow("cropleft", ValueText(size)); }
void TCustomFFmpeg::SetCropRight(int size) { ApplyRow("cropright", ValueText(size)); }
void TCustomFFmpeg::SetPadTop(int size) { ApplyRow("padtop", ValueText(size)); }
void TCustomFFmpeg::SetPadBottom(int size) { ApplyRow("padbottom", ValueText(size)); }
void TCustomFFmpeg::SetPadLeft(int size) { ApplyRow("padleft", ValueText(size)); }
void TCustomFFmpeg::SetPadRight(int size) { ApplyRow("padright", ValueText(size)); }
// The packed colour travels as a decimal number, so 0x0000FF is passed as "255", not as hex
// digits.
void TCustomFFmpeg::SetPadColor(int rgb) { ApplyRow("padcolor", ValueText(rgb)); }
void TCustomFFmpeg::SetPixelFormat(const std::string& name) { ApplyRow("pix_fmt", name); }
void TCustomFFmpeg::SetSampleFormat(const std::string& name) { ApplyRow("sample_fmt", name); }

void TCustomFFmpeg::SetBitrateOption(const std::string& name, const std::string& value) {
  OptionContext context = Context();
  options::SetBitrateOption(context.options, context.holders, context.log, name, value);
}

void TCustomFFmpeg::SetQScale(float scale) { ApplyRow("qscale", ValueText(scale)); }
void TCustomFFmpeg::SetVideoCodec(const std::string& name) { ApplyRow("vcodec", name); }
void TCustomFFmpeg::SetAudioCodec(const std::string& name) { ApplyRow("acodec", name); }
void TCustomFFmpeg::SetSubtitleCodec(const std::string& name) { ApplyRow("scodec", name); }
void TCustomFFmpeg::SetVideoTag(const std::string& tag) { ApplyRow("vtag", tag); }
void TCustomFFmpeg::SetAudioTag(const std::string& tag) { ApplyRow("atag", tag); }
void TCustomFFmpeg::SetVideoFilters(const std::string& filters) { ApplyRow("vfilters", filters); }
void TCustomFFmpeg::SetAudioSampleRate(int rate) { ApplyRow("ar", ValueText(rate)); }
void TCustomFFmpeg::SetAudioChannels(int channels) { ApplyRow("ac", ValueText(channels)); }
void TCustomFFmpeg::SetAudioVolume(int volume) { ApplyRow("vol", ValueText(volume)); }
void TCustomFFmpeg::SetAudioSyncMethod(int method) { ApplyRow("async", ValueText(method)); }
void TCustomFFmpeg::SetVideoSyncMethod(int method) { ApplyRow("vsync", ValueText(method)); }
void TCustomFFmpeg::SetMuxMaxDelay(float seconds) { ApplyRow("muxdelay", ValueText(seconds)); }
void TCustomFFmpeg::SetMuxPreload(float seconds) { ApplyRow("muxpreload", ValueText(seconds)); }

// Takes a number of milliseconds, where SetRecordingTime passes a duration text to row "t".
void TCustomFFmpeg::SetRecordingTimeMs(int64_t milliseconds) {
  options::SetRecordingTimeMs(MutableOptions(), milliseconds);
}

// Zero or less leaves an earlier target in force; resetting the options is what removes it. The
// test comes first, so such a call does not raise either.
void TCustomFFmpeg::SetSizeTarget(int64_t bytes) {
  if (bytes > 0) MutableOptions().sizeTarget = bytes;
}

// Stored in microseconds without going through row "ss": a start at 90 seconds is 90000000.
void TCustomFFmpeg::SetStartTimeUs(int64_t microseconds) {
  if (microseconds > 0) MutableOptions().startTime = microseconds;
}

void TCustomFFmpeg::SetProgramId(int id) { ApplyRow("programid", ValueText(id)); }
void TCustomFFmpeg::SetVideoChannel(int channel) { ApplyRow("vc", ValueText(channel)); }
void TCustomFFmpeg::SetVideoStandard(const std::string& standard) { ApplyRow("tvstd", standard); }
void TCustomFFmpeg::SetTopFieldFirst(int value) { ApplyRow("top", ValueText(value)); }
void TCustomFFmpeg::SetMeThreshold(int threshold) {
  ApplyRow("me_threshold", ValueText(threshold));
}
void TCustomFFmpeg::SetRcOverride(const std::string& overrides) {
  ApplyRow("rc_override", overrides);
}
void TCustomFFmpeg::SetVerbosity(int level) { ApplyRow("v", ValueText(level)); }
void TCustomFFmpeg::SetPassNumber(int pass) { ApplyRow("pass", ValueText(pass)); }
void TCustomFFmpeg::SetIntraMatrix(const std::string& matrix) { ApplyRow("intra_matrix", matrix); }
void TCustomFFmpeg::SetInterMatrix(const std::string& matrix) { ApplyRow("inter_matrix", matrix); }
void TCustomFFmpeg::SetVstatsFile(const std::string& fileName) {
  ApplyRow("vstats_file", fileName);
}

void TCustomFFmpeg::EnableVstats(bool enable) { options::EnableVstats(MutableOptions(), enable); }

void TCustomFFmpeg::AddBitstreamFilter(const std::string& optionName, const std::string& value) {
  options::AddBitstreamFilter(MutableOptions(), optionName, value);
}

void TCustomFFmpeg::AddVideoHook(const std::string& command) { ApplyRow("vhook", command); }
void TCustomFFmpeg::AddStreamMap(const std::string& map) { ApplyRow("map", map); }
void TCustomFFmpeg::AddMetaDataMap(const std::string& map) { ApplyRow("map_meta_data", map); }
void TCustomFFmpeg::SetInputTimeScale(const std::string& scale) { ApplyRow("itsscale", scale); }
void TCustomFFmpeg::SetRecordingTime(const std::string& duration) { ApplyRow("t", duration); }
void TCustomFFmpeg::SetStartTime(const std::string& duration) { ApplyRow("ss", duration); }
void TCustomFFmpeg::SetRecordTimestamp(const std::string& date) { ApplyRow("timestamp", date); }
// Stored without a range check, unlike the year and track: 0 means 1 January 1970 itself, and
// negative values are dates before it.
void TCustomFFmpeg::SetRecordTimestampSeconds(int64_t secondsSince1970) {
  MutableOptions().recordTimestamp = secondsSince1970;
}
void TCustomFFmpeg::SetCopyTimestamps(bool copy) { MutableOptions().copyTimestamps = copy; }
void TCustomFFmpeg::SetInputTsOffset(const std::string& duration) {
  ApplyRow("itsoffset", duration);
}
void TCustomFFmpeg::SetTitle(const std::string& text) { ApplyRow("title", text); }
void TCustomFFmpeg::SetAuthor(const std::string& text) { ApplyRow("author", text); }
void TCustomFFmpeg::SetCopyright(const std::string& text) { ApplyRow("copyright", text); }
void TCustomFFmpeg::SetComment(const std::string& text) { ApplyRow("comment", text); }
void TCustomFFmpeg::SetGenre(const std::string& text) { ApplyRow("genre", text); }
void TCustomFFmpeg::SetAlbum(const std::string& text) { ApplyRow("album", text); }

// A year of zero or less keeps the one set before, so it cannot be used to clear the field;
// SetTrack works alike.
void TCustomFFmpeg::SetYear(int year) {
  if (year > 0) MutableOptions().metaYear = year;
}

void TCustomFFmpeg::SetTrack(int track) {
  if (track > 0) MutableOptions().metaTrack = track;
}

void TCustomFFmpeg::ParseTarget(const std::string& value) {
  OptionContext context = Context();
  options::ParseTarget(context, value);
}

void TCustomFFmpeg::ApplyTarget(const std::string& target, const std::string& norm,
                                const std::string& fallbackNorm) {
  OptionContext context = Context();
  options::ApplyTarget(context, target, norm, fallbackNorm);
}

// Holds the message of the last failed open. A later successful open, Prepare and ReleaseAll leave
// it in place, so it says something about a call only when that call returned false.
const std::string& TCustomFFmpeg::LastError() const { return state_->lastError; }
int TCustomFFmpeg::InputFileCount() const { return static_cast<int>(state_->inputs.size()); }
// at() checks the index and throws std::out_of_range; a negative one turns into a huge unsigned
// number and fails the same check. The reference ends when ReleaseAll clears the inputs.
const InputFile& TCustomFFmpeg::Input(int index) const { return state_->inputs.at(index); }
int TCustomFFmpeg::OutputFileCount() const { return static_cast<int>(state_->outputs.size()); }

}  // namespace ombrel
