#include "engine/transcode/two_pass.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/coarsest_bits.h"
#include "media/local_files.h"

namespace ombrel {
namespace {

constexpr size_t kLongestName = 1023;

// Without "passlogfile", each output has statistics of its own beside it, so
// that tasks running at once never share a file.
std::string DefaultPrefix(const OutputFile& output) {
  const auto path = LocalFilePath(output.fileName);
  // A local output /tmp/a.mp4 gives /tmp/a.mp4.ffmpeg2pass, and stream 0 then uses
  // /tmp/a.mp4.ffmpeg2pass-0.log; without a local path the bare name is relative to the working
  // directory.
  return path ? path->string() + ".ffmpeg2pass" : std::string("ffmpeg2pass");
}

void ReadStatistics(OutputStreamState& output, const std::string& name) {
  FilePtr file(std::fopen(name.c_str(), "r"));
  if (!file) throw FFMpegException("creat open fail: " + name);
  std::fseek(file.get(), 0, SEEK_END);
  const long size = std::ftell(file.get());
  std::fseek(file.get(), 0, SEEK_SET);
  // ftell reports failure as -1, which must be caught before the cast to an unsigned size.
  if (size < 0) throw FFMpegException("creat open fail: " + name);
  LibraryTextPtr text(static_cast<char*>(lav::av_malloc(static_cast<size_t>(size) + 1)));
  if (!text) throw FFMpegException("Could not allocate log buffer");
  const size_t read = std::fread(text.get(), 1, static_cast<size_t>(size), file.get());
  // Terminates at the count really read, which may be below the measured size; the extra byte
  // allocated leaves room when they are equal.
  text.get()[read] = '\0';
  output.passStatistics = std::move(text);
  // Only borrowed by the encoder: passStatistics keeps ownership, and CloseCodecs clears this
  // pointer.
  output.encoder->stats_in = output.passStatistics.get();
}

// The libraries' own rate control: its encoders have a rate equation. (An
// encoder's own options come with the encoder, which names it.)
bool HasLibraryRateControl(const AVCodecContext& encoder) {
  return encoder.codec != nullptr && encoder.priv_data != nullptr &&
         lav::av_opt_find(encoder.priv_data, "rc_eq", nullptr, 0, 0) != nullptr;
}

// Its second pass cannot be opened at a rate its pictures cannot get down
// to, and the library then frees its rate equation twice: such a rate is
// refused with what the pictures take.
void RefuseUnreachableRate(const OutputStreamState& output) {
  const AVCodecContext& encoder = *output.encoder;
  if (encoder.bit_rate <= 0 || !HasLibraryRateControl(encoder)) return;
  CoarsestQuantisers quantisers;
  quantisers.other = encoder.qmax;
  quantisers.intra = encoder.qmax * std::fabs(encoder.i_quant_factor) + encoder.i_quant_offset;
  const std::optional<CoarsestPictures> coarsest =
      CoarsestBits(output.passStatistics.get(), quantisers);
  // Statistics it cannot read are the library's to refuse.
  if (!coarsest) return;
  const double seconds = static_cast<double>(coarsest->pictures) * av_q2d(encoder.time_base);
  if (seconds <= 0) return;
  const double coarsestBitrate = coarsest->bits / seconds;
  const auto bitrate = static_cast<double>(encoder.bit_rate);
  if (SecondPassReaches(coarsestBitrate, bitrate)) return;
  throw FFMpegException(
      Format("Video #%d.%d: the %s encoder cannot make these pictures at %.0f kbit/s in its "
             "second pass: at its coarsest they take %.0f kbit/s",
             output.fileIndex, output.streamIndex, encoder.codec->name, bitrate / 1000,
             coarsestBitrate / 1000));
}

}  // namespace

std::string PassLogFileName(const TranscodeRun& run, const OutputStreamState& output, int n) {
  const std::string& chosen = run.options.passLogFileName;
  const std::string prefix = chosen.empty() ? DefaultPrefix(run.outputs[output.fileIndex]) : chosen;
  std::string name = prefix + "-" + std::to_string(n) + ".log";
  if (name.size() > kLongestName) name.resize(kLongestName);
  return name;
}

void OpenPassStatistics(TranscodeRun& run, OutputStreamState& output, int n) {
  const int flags = output.encoder->flags;
  if (!(flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return;
  const std::string name = PassLogFileName(run, output, n);
  if (flags & AV_CODEC_FLAG_PASS1) {
    output.passLogFile.reset(std::fopen(name.c_str(), "w"));
    if (!output.passLogFile) throw FFMpegException("creat file fail: " + name);
  } else {
    ReadStatistics(output, name);
    RefuseUnreachableRate(output);
  }
}

}  // namespace ombrel
