// Creating an output container with its streams and opening its file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "binding/open_errors.h"
#include "binding/text_format.h"
#include "engine/custom_ffmpeg.h"
#include "engine/open_failure.h"
#include "engine/utf8_text.h"

namespace ombrel {
namespace {

constexpr size_t kMetadataTextLength = 511;
constexpr size_t kGenreLength = 31;

std::string Lowered(std::string text) {
  // tolower is undefined for negative values, so bytes above 127 must arrive as unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether a filter description holds a filter that changes the frame size.
bool ResizesFrames(const std::string& filters) {
  // The commas at both ends make the search match whole names: "scale" is found as ",scale,", but
  // "autoscale" is not.
  static const std::string kResizing = ",crop,rotate,scale,transpose,";
  std::string rest = Lowered(filters);
  size_t start = 0;
  while (start <= rest.size()) {
    // After the last comma find returns npos, which is clamped to the text's end; start then moves
    // past the size and the loop stops. "hflip,scale=640:360" gives the items "hflip" and
    // "scale=640:360", and the second is cut at '=' to "scale".
    const size_t end = std::min(rest.find(',', start), rest.size());
    const std::string item = rest.substr(start, end - start);
    const std::string name = item.substr(0, item.find('='));
    if (kResizing.find("," + name + ",") != std::string::npos) return true;
    start = end + 1;
  }
  return false;
}

std::string IsoTimestamp(int64_t secondsSince1970) {
  const std::time_t time = static_cast<std::time_t>(secondsSince1970);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32] = {};
  // Only whole seconds come in, so the fraction is fixed text: 0 gives
  // "1970-01-01T00:00:00.000000Z", whose 27 characters fit the buffer.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return text;
}

bool CanWriteWithoutTruncating(const std::string& fileName) {
  // Without O_CREAT and O_TRUNC the call neither creates a missing file nor empties an existing
  // one; it only shows whether writing is possible.
  const int descriptor = open(fileName.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  close(descriptor);
  return true;
}

void SetMetadata(AVFormatContext* context, const char* key, const std::string& value) {
  lav::av_dict_set(&context->metadata, key, value.c_str(), 0);
}

}  // namespace

void TCustomFFmpeg::CheckOutputIsNoInput(const std::string& fileName) const {
  std::error_code error;
  // A file that does not exist yet cannot be one of the inputs.
  if (!std::filesystem::exists(fileName, error)) return;
  for (const InputFile& input : inputFiles_) {
    // This compares the files themselves and not their names, so a link or a relative path to an
    // input is caught as well. With the error code passed in, an input that is no file on disk
    // counts as different and does not throw.
    if (std::filesystem::equivalent(fileName, input.fileName, error)) {
      throw OpenFailure(
          Format("Output file '%s' is the input file '%s': choose another name or folder",
                 fileName.c_str(), input.fileName.c_str()));
    }
  }
}

// Any crop excludes filters altogether, while padding is refused only beside a filter that changes
// the frame size: a pad with "hflip" passes, a pad with "scale=640:360" does not.
void TCustomFFmpeg::CheckFilterOptions() const {
  if (options_.videoFilters.empty()) return;
  const OptionState& o = options_;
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

void TCustomFFmpeg::AddStreamsToOutput(OutputFile& output) {
  const AVOutputFormat* muxer = output.context->oformat;
  // A media type is wanted when it is to be copied, when the muxer has a default codec for it, or
  // when a codec was named. With inputs open, the wish then holds only for types that they
  // contain.
  bool useVideo = options_.videoStreamCopy || muxer->video_codec != AV_CODEC_ID_NONE ||
                  !options_.videoCodecName.empty();
  bool useAudio = options_.audioStreamCopy || muxer->audio_codec != AV_CODEC_ID_NONE ||
                  !options_.audioCodecName.empty();
  bool useSubtitle = options_.subtitleStreamCopy || muxer->subtitle_codec != AV_CODEC_ID_NONE ||
                     !options_.subtitleCodecName.empty();
  if (InputFileCount() > 0) {
    try {
      const InputMediaTypes inputs = check_audio_video_sub_inputs();
      useVideo = useVideo && inputs.hasVideo;
      useAudio = useAudio && inputs.hasAudio;
      useSubtitle = useSubtitle && inputs.hasSubtitle;
    } catch (const std::exception& error) {
      // OpenOutputFile catches only OpenFailure, so other exceptions are converted here and in
      // create below; otherwise they would skip its clean-up of the format choice.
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
  // The order of these calls fixes the stream indexes: video, audio, subtitle. When there is no
  // video, audio takes index 0.
  create(useVideo, options_.videoDisable, "new_video_stream", [&] { new_video_stream(output); });
  create(useAudio, options_.audioDisable, "new_audio_stream", [&] { new_audio_stream(output); });
  create(useSubtitle, options_.subtitleDisable, "new_subtitle_stream",
         [&] { new_subtitle_stream(output); });
}

void TCustomFFmpeg::SetOutputMetadata(OutputFile& output) const {
  AVFormatContext* context = output.context.get();
  // Zero means that no timestamp was given, so the tag is left out.
  if (options_.recordTimestamp != 0) {
    SetMetadata(context, "creation_time", IsoTimestamp(options_.recordTimestamp));
  }
  const std::pair<const char*, const std::string*> texts[] = {
      {"title", &options_.metaTitle},
      {"artist", &options_.metaAuthor},
      {"copyright", &options_.metaCopyright},
      {"comment", &options_.metaComment},
      {"album", &options_.metaAlbum}};
  for (const auto& [key, text] : texts) {
    if (!text->empty()) SetMetadata(context, key, CutUtf8(*text, kMetadataTextLength));
  }
  if (!options_.metaGenre.empty()) {
    SetMetadata(context, "genre", CutUtf8(options_.metaGenre, kGenreLength));
  }
  if (options_.metaYear > 0) SetMetadata(context, "date", std::to_string(options_.metaYear));
  if (options_.metaTrack > 0) SetMetadata(context, "track", std::to_string(options_.metaTrack));
}

void TCustomFFmpeg::OpenOutputForWriting(OutputFile& output) {
  AVFormatContext* context = output.context.get();
  const std::string& fileName = output.fileName;
  // Such muxers write numbered files, so the name must hold a pattern such as "img%03d.png".
  if ((context->oformat->flags & AVFMT_NEEDNUMBER) &&
      !lav::av_filename_number_test(fileName.c_str())) {
    throw OpenFailure(OpenErrorText(kOpenImageNumberPattern, fileName));
  }
  if (output.WritesFile()) {
    std::error_code error;
    // When the check itself fails, exists is false and the file is treated as new, so OpenFile
    // decides the outcome.
    const bool exists = std::filesystem::exists(fileName, error);
    // A new file is created now; an existing one is only checked, and
    // truncated when the header is written.
    if (exists ? !CanWriteWithoutTruncating(fileName) : !output.OpenFile()) {
      throw OpenFailure(Format("Could not open '%s'", fileName.c_str()));
    }
  }
  // Seconds become the microseconds the container expects: 0.5 gives 500000.
  context->max_delay = static_cast<int>(double{options_.muxMaxDelay} * 1000000.0);
  // Preload and looping are options of the muxers that have them.
  output.muxerOptions.emplace_back(
      "preload", std::to_string(static_cast<int>(double{options_.muxPreload} * 1000000.0)));
  output.muxerOptions.emplace_back("loop", std::to_string(options_.loopOutput));
  // It is not known here whether the muxer or an encoder owns a private option, so both are
  // offered it.
  for (const auto& option : options_.privateOptions) {
    output.muxerOptions.push_back(option);
    output.encoderOptions.push_back(option);
  }
  ApplyRecordedOptions(context, holders_.format.get(), kEncodingOptions);
}

// An OpenFailure from any step ends as text in lastError_ and a false result. The output is a
// local object until the end, so its destructor closes and frees whatever was set up before the
// failure.
bool TCustomFFmpeg::OpenOutputFile(const std::string& fileName) {
  try {
    CheckOutputIsNoInput(fileName);
    CheckFilterOptions();
    filterChainInUse_ = !options_.videoFilters.empty();
    OutputFile output;
    output.fileName = fileName;
    output.context.reset(lav::avformat_alloc_context());
    if (!output.context) throw OpenFailure(OpenErrorText(kOpenOutOfMemory, fileName));
    // A format set beforehand wins; otherwise it is guessed from the file name.
    if (options_.outputFormat == nullptr) {
      options_.outputFormat = lav::av_guess_format(nullptr, fileName.c_str(), nullptr);
      if (options_.outputFormat == nullptr) {
        throw OpenFailure(
            Format("Unable to find a suitable output format for '%s'", fileName.c_str()));
      }
    }
    output.context->oformat = options_.outputFormat;
    // The container frees its url itself, so it needs a copy from the library's own allocator.
    output.context->url = lav::av_strdup(fileName.c_str());
    AddStreamsToOutput(output);
    SetOutputMetadata(output);
    // This step may create the file, so it comes last: a failure in the streams then leaves no new
    // file behind.
    OpenOutputForWriting(output);
    outputFiles_.push_back(std::move(output));
  } catch (const OpenFailure& failure) {
    lastError_ = failure.what();
    // The format choices hold for one output only and are cleared on success too, so that the next
    // one starts fresh.
    options_.outputFormat = nullptr;
    options_.forcedInputFormat = nullptr;
    return false;
  }
  options_.outputFormat = nullptr;
  options_.forcedInputFormat = nullptr;
  return true;
}

}  // namespace ombrel
