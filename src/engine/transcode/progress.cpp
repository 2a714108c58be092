#include "engine/transcode/progress.h"

#include <algorithm>
#include <cmath>

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/input_end.h"

namespace ombrel {
namespace {

// Encoder quality is held in lambda units; dividing by this gives the quantiser, so with
// FF_QP2LAMBDA at 118 a quality of 2360 is shown as 20.
constexpr double kLambdaPerQuantiser = FF_QP2LAMBDA;
constexpr double kNoStreamTime = 1e10;  // seconds, before any stream has a time
constexpr size_t kLongestReport = 1024;
// An encoder's video this far above the bit rate asked for, over at least
// this many seconds, could not reach it: rate control keeps within a tenth
// or so where it can (a short clip's a little more).
constexpr double kRateOvershoot = 1.5;
constexpr double kShortestRateCheck = 1.0;

// Takes the squared error as a share of the largest possible one: 0.001 gives 30 dB. No error at
// all gives infinity, since the logarithm of zero is minus infinity.
double Psnr(double error) { return -10.0 * std::log10(error); }

// Bytes written to output file 0 so far.
int64_t OutputSize(const TranscodeRun& run) {
  if (run.outputs.empty()) return 0;
  AVIOContext* io = run.outputs.front().context->pb;
  if (io == nullptr) return 0;
  // An output that cannot tell its size, such as a pipe, answers with a negative number; the write
  // position then stands in for it.
  const int64_t size = lav::avio_size(io);
  return size >= 0 ? size : lav::avio_tell(io);
}

// Copied streams have no quantiser and show -1, which CountQuantizer then leaves out of the
// histogram.
double Quantizer(const OutputStreamState& output) {
  return output.needsEncoding ? output.lastQuality / kLambdaPerQuantiser : -1.0;
}

// "PSNR=Y:.. U:.. V:.. *:.. " of the last picture, or of all on the last
// report; sums in floating point, so that long runs cannot overflow them.
std::string PsnrText(const OutputStreamState& output, int frameNumber, bool isLast) {
  const AVCodecContext& encoder = *output.encoder;
  std::string text = "PSNR=";
  double errorSum = 0;
  double scaleSum = 0;
  // The scale is the error of a plane that is wrong by 255 in every sample. On the last report the
  // encoder's error sums cover all pictures, so the scale grows by the picture count. Each chroma
  // plane has a quarter of the luma samples, as in 4:2:0. The closing figure comes from the summed
  // errors and scales, not from averaging the three decibel values.
  for (int plane = 0; plane < 3; ++plane) {
    const double error = isLast ? static_cast<double>(encoder.error[plane])
                                : static_cast<double>(output.lastErrors[plane]);
    double scale = static_cast<double>(encoder.width) * encoder.height * 255.0 * 255.0;
    if (isLast) scale *= frameNumber;
    if (plane > 0) scale /= 4;
    errorSum += error;
    scaleSum += scale;
    text += Format("%c:%2.2f ", "YUV"[plane], Psnr(error / scale));
  }
  return text + Format("*:%2.2f ", Psnr(errorSum / scaleSum));
}

// Counts the picture's quantiser in the histogram of option "qphist".
void CountQuantizer(TranscodeRun& run, double quality) {
  const int qp = static_cast<int>(std::nearbyint(quality));
  if (qp >= 0 && qp < static_cast<int>(run.qpHistogram.size())) ++run.qpHistogram[qp];
}

// Writes one hexadecimal digit for each of 32 quantisers, on a logarithmic scale so that large
// counts stay short: a count of 0 gives 0, 7 gives 3 and 100 gives 7. The added 1 keeps the
// logarithm defined for an empty bucket.
std::string QuantizerHistogramText(const TranscodeRun& run) {
  std::string text;
  for (int bucket = 0; bucket < 32; ++bucket) {
    text += Format("%X", static_cast<int>(std::nearbyint(std::log2(run.qpHistogram[bucket] + 1))));
  }
  return text;
}

// Whether the report goes into the log as a text line: only then is the
// text made (a driver that takes the reports gets their values).
bool LogsText(const TranscodeRun& run, bool isLast) {
  // Verbosity above 0 logs each report, 0 just the last one, and a negative value none.
  const int verbosity = run.options.verbosity;
  return run.log.Attached() && !run.log.ReceivesProgress() &&
         (verbosity > 0 || (isLast && verbosity >= 0));
}

// Seconds of pictures an encoder has taken.
double EncodedSeconds(const OutputStreamState& output) {
  return static_cast<double>(output.syncTicks) * av_q2d(output.encoder->time_base);
}

// Where the outputs are, seconds: the stream furthest behind that has begun.
// An encoder in its first pass may write nothing until it ends (libvpx):
// there the pictures it has taken tell.
double OutputSeconds(const TranscodeRun& run) {
  double seconds = kNoStreamTime;
  for (const OutputStreamState& output : run.outputStreams) {
    double time = 0;
    if (output.nextPts != kNoTime) {
      time = static_cast<double>(output.nextPts) * av_q2d(output.stream->time_base);
    } else if (output.passLogFile) {
      time = EncodedSeconds(output);
    }
    if (time > 0 && time < seconds) seconds = time;
  }
  return seconds;
}

// The bit rate an encoder made its video at, bits/s; 0 for one too short
// to tell.
double MadeBitrate(const OutputStreamState& output) {
  const double seconds = EncodedSeconds(output);
  return seconds > 0 ? static_cast<double>(output.bytesWritten) * 8 / seconds : 0;
}

}  // namespace

// Adding 0.5 before the cast rounds to the nearest whole number: 299 pictures in 10 seconds are
// 29.9, reported as 30.
int FramesPerSecond(int frames, double elapsedSeconds) {
  return elapsedSeconds > 1 ? static_cast<int>(frames / elapsedSeconds + 0.5) : 0;
}

// A kilobit is 1000 bits here, while sizes are shown in units of 1024 bytes: 1250000 bytes over 10
// seconds are 1000 kbit/s. The caller must keep seconds above zero.
double BitrateKbps(int64_t size, double seconds) {
  return static_cast<double>(size) * 8 / seconds / 1000;
}

std::string SizeTimeBitrateText(int64_t size, double seconds, double bitrateKbps) {
  return Format("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", static_cast<double>(size) / 1024,
                seconds, bitrateKbps);
}

std::string FinalStatisticsText(int64_t videoSize, int64_t audioSize, int64_t extradataSize,
                                int64_t totalSize) {
  const int64_t payload = videoSize + audioSize + extradataSize;
  // Overhead is measured against the payload, not the whole file: 1050 bytes holding 1000 of
  // payload are 5%.
  const double overhead =
      payload > 0 ? 100.0 * static_cast<double>(totalSize - payload) / static_cast<double>(payload)
                  : 0.0;
  return Format("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                static_cast<double>(videoSize) / 1024, static_cast<double>(audioSize) / 1024,
                static_cast<double>(extradataSize) / 1024, overhead);
}

void ReportProgress(TranscodeRun& run, bool isLast) {
  ProgressReport report;
  const int64_t totalSize = OutputSize(run);
  const bool logsText = LogsText(run, isLast);
  std::string text;
  bool seenVideo = false;
  for (const OutputStreamState& output : run.outputStreams) {
    if (output.type != AVMEDIA_TYPE_VIDEO) continue;
    const double quality = Quantizer(output);
    // The first video stream fills the report's picture fields; later ones add just their
    // quantiser to the text.
    if (seenVideo) {
      if (logsText) text += Format("q=%2.1f ", quality);
      continue;
    }
    const double elapsed = static_cast<double>(lav::av_gettime() - run.transcodeStart) / 1e6;
    report.frameNumber = output.frameCount;
    if (report.frameNumber < 1) return;  // nothing to say before the first picture
    report.framesPerSecond = FramesPerSecond(report.frameNumber, elapsed);
    report.quantizer = static_cast<float>(quality);
    // The histogram grows by one for each report, not for each encoded picture.
    if (run.options.qpHistogramEnabled) CountQuantizer(run, quality);
    if (logsText) {
      text +=
          Format("frame=%5d fps=%3d q=%3.1f ", report.frameNumber, report.framesPerSecond, quality);
      if (isLast) text += "L";
      if (run.options.qpHistogramEnabled) text += QuantizerHistogramText(run);
      if (output.needsEncoding && (output.encoder->flags & AV_CODEC_FLAG_PSNR)) {
        text += PsnrText(output, report.frameNumber, isLast);
      }
    }
    seenVideo = true;
  }
  const double measured = OutputSeconds(run);
  // Before any stream has a time the duration is 0, not the start value.
  report.currentDurationMs = measured < kNoStreamTime ? static_cast<int64_t>(measured * 1000) : 0;
  report.totalDurationMs =
      ProgressTotalMs(run, static_cast<double>(report.currentDurationMs) / 1000);
  // The floor of 0.01 seconds keeps the bit rate from dividing by zero before any stream has a
  // time.
  const double seconds = std::max(measured < kNoStreamTime ? measured : 0.0, 0.01);
  report.bitrateKbps = static_cast<float>(BitrateKbps(totalSize, seconds));
  report.currentSize = totalSize;
  if (run.log.ReceivesProgress()) run.log.Progress(report);
  if (logsText) {
    text += SizeTimeBitrateText(totalSize, seconds, report.bitrateKbps);
    if (run.options.verbosity > 1) {
      text += Format(" dup=%d drop=%d", run.framesDuplicated, run.framesDropped);
    }
    if (text.size() > kLongestReport - 1) text.resize(kLongestReport - 1);
    run.log.Info(text);
  }
  if (isLast && run.options.verbosity >= 0) {
    run.log.Info(FinalStatisticsText(run.videoSize, run.audioSize, run.extradataTotal, totalSize));
  }
}

void LogUnreachedBitRates(TranscodeRun& run) {
  for (const OutputStreamState& output : run.outputStreams) {
    if (!output.needsEncoding || output.type != AVMEDIA_TYPE_VIDEO) continue;
    const AVCodecContext& encoder = *output.encoder;
    if (encoder.bit_rate <= 0 || (encoder.flags & AV_CODEC_FLAG_QSCALE) ||
        EncodedSeconds(output) < kShortestRateCheck) {
      continue;
    }
    const double made = MadeBitrate(output);
    if (made <= kRateOvershoot * static_cast<double>(encoder.bit_rate)) continue;
    run.Warn(
        Format("Video #%d.%d came out at %.0f kbit/s, above the %.0f kbit/s asked: "
               "%s cannot reach it at %dx%d",
               output.fileIndex, output.streamIndex, made / 1000,
               static_cast<double>(encoder.bit_rate) / 1000, encoder.codec->name, encoder.width,
               encoder.height));
  }
}

int64_t EncodedVideoBitrate(const TranscodeRun& run) {
  for (const OutputStreamState& output : run.outputStreams) {
    if (output.needsEncoding && output.type == AVMEDIA_TYPE_VIDEO) {
      return static_cast<int64_t>(MadeBitrate(output));
    }
  }
  return 0;
}

void WriteVideoStats(TranscodeRun& run, const OutputStreamState& output, int64_t frameSize) {
  const std::string& name = run.options.vstatsFileName;
  // The first call creates the file, emptying an existing one, even when the stream is not video;
  // later calls append through the same handle.
  if (!run.videoStatsFile) {
    run.videoStatsFile.reset(std::fopen(name.c_str(), "w"));
    if (!run.videoStatsFile) throw FFMpegException("fopen fail: " + name);
  }
  if (output.type != AVMEDIA_TYPE_VIDEO) return;
  const AVCodecContext& encoder = *output.encoder;
  std::string line =
      Format("frame= %5d q= %2.1f ", output.frameCount, output.lastQuality / kLambdaPerQuantiser);
  if (encoder.flags & AV_CODEC_FLAG_PSNR) {
    const double scale = static_cast<double>(encoder.width) * encoder.height * 255.0 * 255.0;
    line += Format("PSNR= %6.2f ", Psnr(static_cast<double>(output.lastErrors[0]) / scale));
  }
  line += Format("f_size= %6d ", static_cast<int>(frameSize));
  const double timeBase = av_q2d(encoder.time_base);
  const double time = std::max(static_cast<double>(output.syncTicks) * timeBase, 0.01);
  // Treats the picture as lasting one tick of the time base: 5000 bytes at 1/25 are 1000 kbit/s.
  // The average beside it uses the run's total of video bytes instead.
  const double frameBitrate = static_cast<double>(frameSize) * 8 / timeBase / 1000;
  const double averageBitrate = static_cast<double>(run.videoSize) * 8 / time / 1000;
  line += Format("s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 static_cast<double>(run.videoSize) / 1024, time, frameBitrate, averageBitrate);
  line += Format("type= %c\n",
                 lav::av_get_picture_type_char(static_cast<AVPictureType>(output.lastPictureType)));
  std::fputs(line.c_str(), run.videoStatsFile.get());
}

}  // namespace ombrel
