/*
 * Builds one output and appends it to the context's outputs. Cheap checks of the name and filters
 * come first, then the muxer is chosen, the streams are added, the tags are set, and the file name
 * and options are checked against the result. That order matters: whether silence is needed and
 * which streams are made depend on the muxer, and the check for unused options looks at the
 * encoders of the streams. OptionState is shared by these steps, and several of its fields are
 * used up on the way. The output joins the list only when every step has succeeded.
 */
#include "engine/opening/output_opening.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "binding/saturating_int.h"
#include "binding/text_format.h"
#include "binding/text_helpers.h"
#include "engine/opening/device_only_encoders.h"
#include "engine/opening/every_stream.h"
#include "engine/opening/input_opening.h"
#include "engine/opening/output_option_use.h"
#include "engine/opening/output_streams.h"
#include "engine/opening/silent_sound.h"
#include "engine/options/generic_options.h"
#include "engine/support/open_failure.h"
#include "media/local_files.h"
#include "media/open_errors.h"

namespace ombrel {
namespace {

// Both limits count bytes, not characters, so accented or Asian text reaches them after fewer
// letters.
constexpr size_t kMetadataTextLength = 511;
constexpr size_t kGenreLength = 31;
constexpr double kMicrosecondsPerSecond = 1000000.0;

// Whether a filter description holds a filter that changes the frame size.
bool ResizesFrames(const std::string& filters) {
  // The commas at both ends make the search match whole names only: ",crop," is found, while
  // ",cropdetect," is not.
  static const std::string kResizing = ",crop,rotate,scale,transpose,";
  std::string rest = AsciiLowerCase(filters);
  size_t start = 0;
  while (start <= rest.size()) {
    // Without another comma find gives npos, and min turns that into the end of the text. For
    // "hflip,scale=640:360" the first item is "hflip" (start 0, end 5), the second starts at 6 and
    // its name, cut at '=', is "scale", which matches. After a last item start is size + 1, which
    // ends the loop.
    const size_t end = std::min(rest.find(',', start), rest.size());
    const std::string item = rest.substr(start, end - start);
    const std::string name = item.substr(0, item.find('='));
    if (kResizing.find("," + name + ",") != std::string::npos) return true;
    start = end + 1;
  }
  return false;
}

// The input has whole seconds, so the fraction is fixed text: 86400 gives
// "1970-01-02T00:00:00.000000Z", 27 characters that fit the buffer with their terminator.
std::string IsoTimestamp(int64_t secondsSince1970) {
  const std::time_t time = static_cast<std::time_t>(secondsSince1970);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return text;
}

// Whether an existing file can be written, found without truncating it and
// without waiting: a pipe that nobody reads yet counts as writable.
bool CanWriteWithoutTruncating(const std::filesystem::path& path) {
  // O_NONBLOCK makes opening a pipe without a reader fail at once with ENXIO instead of blocking,
  // which is why that one error counts as success. There is no O_CREAT, so a missing file is not
  // made by the check.
  const int descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return errno == ENXIO;
  close(descriptor);
  return true;
}

// Whether a file of that name can be made in its folder.
bool CanCreateIn(const std::filesystem::path& path) {
  // A bare name such as "out.mp4" has an empty parent path; the current folder is asked then.
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

// Whether the name's last part fits the folder's file system.
bool NameFits(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  // pathconf gives -1 when there is no limit or it can't be found out, and the name passes then.
  // The limit counts bytes: with 255, a name of 100 three-byte characters (300 bytes) is too long.
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest <= 0 || static_cast<long>(path.filename().string().size()) <= longest;
}

// Nothing is made when an output is opened (its file is made when the
// conversion starts, under a partial name): only checked. A regular file
// there is replaced when the output is complete, unless neverReplace; a pipe
// or a device is written as it is.
void CheckWritable(OutputFile& output, bool neverReplace) {
  const std::string& fileName = output.fileName;
  const auto path = LocalFilePath(fileName);
  if (!path) return;
  if (!NameFits(*path)) {
    throw OpenFailure(
        Format("The output name is too long for the file system: shorten the "
               "source name or choose another folder ('%s')",
               fileName.c_str()));
  }
  std::error_code error;
  // The overload with an error code doesn't throw. A status that can't be read comes back as
  // neither not_found nor regular, so it lands in the default case, where the trial open decides.
  // Links are followed, so a link to a regular file counts as one.
  const std::filesystem::file_status status = std::filesystem::status(*path, error);
  bool writable = false;
  switch (status.type()) {
    case std::filesystem::file_type::not_found: writable = CanCreateIn(*path); break;
    case std::filesystem::file_type::regular:
      output.replacesFile = !neverReplace;
      // The folder must be writable too, because the new file is made beside the old one before it
      // takes its place.
      writable = CanWriteWithoutTruncating(*path) && CanCreateIn(*path);
      break;
    default: writable = CanWriteWithoutTruncating(*path); break;
  }
  if (!writable) throw OpenFailure(Format("Could not open '%s'", fileName.c_str()));
}

// With flags 0 the dictionary copies key and value and replaces an entry of the same key, so
// callers may pass temporary strings.
void SetMetadata(AVFormatContext* context, const char* key, const std::string& value) {
  lav::av_dict_set(&context->metadata, key, value.c_str(), 0);
}

std::string CutText(const std::string& text, size_t maxBytes) {
  return text.substr(0, Utf8CutLength(text, maxBytes));
}

void CheckOutputIsNoInput(const OptionContext& context, const std::string& fileName) {
  for (const InputFile& input : context.inputs) {
    if (OpenTheSameFile(fileName, input.fileName)) {
      throw OpenFailure(
          Format("Output file '%s' is the input file '%s': choose another name or folder",
                 fileName.c_str(), input.fileName.c_str()));
    }
  }
}

// Crop bands exclude any filter, pad bands only those that resize: a top pad of 8 passes with
// "hflip" but is refused with "scale=640:360".
void CheckFilterOptions(const OptionState& o) {
  if (o.videoFilters.empty()) return;
  if (o.frameCropTop || o.frameCropBottom || o.frameCropLeft || o.frameCropRight) {
    throw OpenFailure("Cannot enable crop options and filters at the same time.");
  }
  if ((o.framePadTop || o.framePadBottom || o.framePadLeft || o.framePadRight) &&
      ResizesFrames(o.videoFilters)) {
    throw OpenFailure(
        "Cannot enable pad options and the filters which resize frame at the same time. (crop, "
        "rotate, scale, transpose, etc.)");
  }
}

// Whether the output gets subtitles: with no codec named, only when its
// muxer's subtitle encoder can make them from the input's.
bool SubtitlesCanBeMade(OptionContext& context, const OutputFile& output) {
  const OptionState& options = context.options;
  // A copy needs no encoder, and a named one is looked up when the stream is made, where a wrong
  // name raises an error. Only the muxer's default can lead to subtitles being left out with a
  // mere log message.
  if (options.subtitleStreamCopy || !options.subtitleCodecName.empty()) return true;
  if (DefaultSubtitleEncoder(context, output) != nullptr) return true;
  context.log.Info(NoSubtitleEncoderText(output));
  return false;
}

void AddStreamsToOutput(OptionContext& context, OutputFile& output) {
  const OptionState& options = context.options;
  const AVOutputFormat* muxer = output.context->oformat;
  // A kind of stream is wanted when it is copied, when the muxer has a default codec for it or
  // when a codec is named. WAV has no default picture codec, so it gets a video stream only
  // through one of the other two.
  bool useVideo = options.videoStreamCopy || muxer->video_codec != AV_CODEC_ID_NONE ||
                  !options.videoCodecName.empty();
  bool useAudio = options.audioStreamCopy || muxer->audio_codec != AV_CODEC_ID_NONE ||
                  !options.audioCodecName.empty();
  bool useSubtitle = options.subtitleStreamCopy || muxer->subtitle_codec != AV_CODEC_ID_NONE ||
                     !options.subtitleCodecName.empty();
  // Inputs can only take kinds away, never add them. Without inputs the wishes of the options and
  // the muxer stand as they are.
  if (!context.inputs.empty()) {
    try {
      const InputMediaTypes inputs = check_audio_video_sub_inputs(context.inputs);
      useVideo = useVideo && inputs.hasVideo;
      useAudio = useAudio && inputs.hasAudio;
      useSubtitle = useSubtitle && inputs.hasSubtitle;
    } catch (const std::exception& error) {
      throw OpenFailure(Format("check_audio_video_sub_inputs fail: %s", error.what()));
    }
  }
  const auto create = [&](bool use, bool disabled, const char* what, auto&& creator) {
    if (!use || disabled) return;
    try {
      creator();
    } catch (const std::exception& error) {
      throw OpenFailure(Format("%s fail: %s", what, error.what()));
    }
  };
  // The order of these calls fixes the stream order: video, then audio, then subtitles. Each call
  // clears its kind's codec name and copy flag once the stream is made; a skipped kind keeps them,
  // and RefuseUnusedOptions still reads the names.
  create(useVideo, options.videoDisable, "new_video_stream",
         [&] { new_video_stream(context, output); });
  create(useAudio, options.audioDisable, "new_audio_stream",
         [&] { new_audio_stream(context, output); });
  create(useSubtitle && SubtitlesCanBeMade(context, output), options.subtitleDisable,
         "new_subtitle_stream", [&] { new_subtitle_stream(context, output); });
}

// Option "map_all": every stream of one input, for this output only.
void AddEveryStream(OptionContext& context, OutputFile& output) {
  // Reset before the work starts, so that the next output doesn't inherit the choice even when
  // this one fails.
  const int input = std::exchange(context.options.everyStreamOfInput, -1);
  try {
    AddEveryStreamOfInput(context, output, input);
  } catch (const std::exception& error) {
    throw OpenFailure(Format("map_all fail: %s", error.what()));
  }
}

void SetOutputMetadata(const OptionState& options, OutputFile& output) {
  AVFormatContext* context = output.context.get();
  // Unset values leave their tag out: a timestamp of 0, an empty text, a year or track of 0 or
  // less.
  if (options.recordTimestamp != 0) {
    SetMetadata(context, "creation_time", IsoTimestamp(options.recordTimestamp));
  }
  const std::pair<const char*, const std::string*> texts[] = {{"title", &options.metaTitle},
                                                              {"artist", &options.metaAuthor},
                                                              {"copyright", &options.metaCopyright},
                                                              {"comment", &options.metaComment},
                                                              {"album", &options.metaAlbum}};
  for (const auto& [key, text] : texts) {
    if (!text->empty()) SetMetadata(context, key, CutText(*text, kMetadataTextLength));
  }
  if (!options.metaGenre.empty()) {
    SetMetadata(context, "genre", CutText(options.metaGenre, kGenreLength));
  }
  if (options.metaYear > 0) SetMetadata(context, "date", std::to_string(options.metaYear));
  if (options.metaTrack > 0) SetMetadata(context, "track", std::to_string(options.metaTrack));
}

// Seconds as whole microseconds, truncated, within the int range.
int Microseconds(float seconds) { return SaturatingInt(double{seconds} * kMicrosecondsPerSecond); }

void OpenOutputForWriting(const OptionContext& context, OutputFile& output) {
  const OptionState& options = context.options;
  AVFormatContext* formatContext = output.context.get();
  const std::string& fileName = output.fileName;
  // Such muxers write numbered files and need a pattern in the name, as in "img%03d.png".
  if ((formatContext->oformat->flags & AVFMT_NEEDNUMBER) &&
      !lav::av_filename_number_test(fileName.c_str())) {
    throw OpenFailure(OpenErrorText(kOpenImageNumberPattern, fileName));
  }
  if (output.WritesFile()) CheckWritable(output, options.neverReplace);
  // In microseconds: 0.5 becomes 500000, 0.7 becomes 699999 because the nearest float lies just
  // below it, and 3000 seconds would exceed int and stay at 2147483647.
  formatContext->max_delay = Microseconds(options.muxMaxDelay);
  // Preload and looping are options of the muxers that have them.
  output.muxerOptions.emplace_back("preload", std::to_string(Microseconds(options.muxPreload)));
  // These two go straight to the muxer's options and not through privateOptions, so
  // RefuseUnusedOptions doesn't object when a muxer lacks them.
  output.muxerOptions.emplace_back("loop", std::to_string(options.loopOutput));
  RefuseDeviceOnlyEncoders(output);
  RefuseUnusedOptions(context, output);
  // The name alone doesn't tell whose option it is, so the encoders and the muxer are both offered
  // each one.
  for (const auto& option : options.privateOptions) {
    output.muxerOptions.push_back(option);
    output.encoderOptions.push_back(option);
  }
  options::ApplyRecordedOptions(options, formatContext, context.holders.format.get(),
                                options::kEncodingOptions);
}

// The PSP's own MP4 holds one picture stream and its sound; sound alone goes
// into a plain MP4, which the PSP plays as music.
const AVOutputFormat* MuxerForTheInputs(const OptionContext& context, const AVOutputFormat* muxer) {
  // Without inputs nothing is known about pictures, so the PSP muxer stays.
  if (std::string_view(muxer->name) != "psp" || context.inputs.empty()) return muxer;
  if (check_audio_video_sub_inputs(context.inputs).hasVideo) return muxer;
  const AVOutputFormat* plain = lav::av_guess_format("mp4", nullptr, nullptr);
  return plain != nullptr ? plain : muxer;
}

OutputFile CreateOutput(OptionContext& context, std::vector<InputFile>& inputs,
                        const std::string& fileName) {
  OptionState& options = context.options;
  OutputFile output;
  output.fileName = fileName;
  output.context.reset(lav::avformat_alloc_context());
  if (!output.context) throw OpenFailure(OpenErrorText(kOpenOutOfMemory, fileName));
  // The guess is stored in the options for the steps below; OpenOutputFile clears it afterwards.
  if (options.outputFormat == nullptr) {
    options.outputFormat = lav::av_guess_format(nullptr, fileName.c_str(), nullptr);
    if (options.outputFormat == nullptr) {
      throw OpenFailure(
          Format("Unable to find a suitable output format for '%s'", fileName.c_str()));
    }
  }
  output.context->oformat = MuxerForTheInputs(context, options.outputFormat);
  // Must come before the streams are added: they are chosen by what the inputs hold, and the
  // silence has to count as sound there.
  if (NeedsSilence(context, *output.context->oformat)) AddSilentSoundInput(context, inputs);
  // Allocated with av_strdup because the format context frees its url with the library's own
  // allocator.
  output.context->url = lav::av_strdup(fileName.c_str());
  // 0 is a valid input index; -1 stands for no such request.
  if (options.everyStreamOfInput >= 0) {
    AddEveryStream(context, output);
  } else {
    AddStreamsToOutput(context, output);
  }
  SetOutputMetadata(options, output);
  OpenOutputForWriting(context, output);
  return output;
}

}  // namespace

void OpenOutputFile(OptionContext& context, std::vector<InputFile>& inputs,
                    const std::string& fileName, bool& filterChainInUse) {
  OptionState& options = context.options;
  try {
    CheckOutputIsNoInput(context, fileName);
    CheckFilterOptions(options);
    filterChainInUse = !options.videoFilters.empty();
    // CreateOutput returns a finished output or throws, so a failure leaves no half-made entry in
    // the list.
    context.outputs.push_back(CreateOutput(context, inputs, fileName));
  } catch (...) {
    // Both format choices hold for one file only. They are cleared on failure as well, or the next
    // file would be opened with this one's format instead of a guess from its own name.
    options.outputFormat = nullptr;
    options.forcedInputFormat = nullptr;
    throw;
  }
  options.outputFormat = nullptr;
  options.forcedInputFormat = nullptr;
}

}  // namespace ombrel
