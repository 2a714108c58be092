/*
 * Reads a file once and decodes its sound and picture streams side by side, gathering facts on
 * each. DecodeEveryStream makes one StreamTally per decodable stream and routes packets to it by
 * stream index. Each tally drains its decoder after every packet and folds the frames into its
 * facts. When the file ends, a null packet flushes each decoder, and only then are the facts
 * copied out. Decoding errors are counted, while a reading error ends the run with an exception.
 */
#include "support/decoded_streams.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>

#include "binding/library_objects.h"
#include "support/media_input.h"

namespace ombrel::testing {
namespace {

std::string ErrorText(int error) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  lav::av_strerror(error, text.data(), text.size());
  return text.data();
}

// The libraries write an unknown ratio as 0/1, which this rejects; it also keeps zero out of the
// divisions that follow.
bool IsPositive(AVRational value) { return value.num > 0 && value.den > 0; }

bool IsDecoded(const AVStream& stream) {
  const AVMediaType type = stream.codecpar->codec_type;
  if (type == AVMEDIA_TYPE_AUDIO) return true;
  return type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// EAGAIN asks for more input and AVERROR_EOF marks a drained decoder; both belong to normal
// decoding.
bool IsRealError(int result) {
  return result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF;
}

// One stream being decoded, and what it has given so far.
class StreamTally {
 public:
  StreamTally(AVFormatContext& input, const AVStream& stream, const std::string& fileName)
      : stream_(stream),
        decoder_(OpenDecoder(stream, fileName)),
        frame_(lav::av_frame_alloc()),
        fallbackFrameSeconds_(FallbackFrameSeconds(input, stream)) {
    if (!frame_) throw MediaError("cannot allocate a frame");
    facts_.index = stream.index;
    facts_.type = stream.codecpar->codec_type;
    facts_.codecName = lav::avcodec_get_name(stream.codecpar->codec_id);
  }

  // packet nullptr: the end of the stream.
  void Decode(const AVPacket* packet) {
    // A refused packet is counted, yet the loop below still runs and collects what the decoder has
    // ready. Draining it each time also makes room for the next packet.
    if (IsRealError(lav::avcodec_send_packet(decoder_.get(), packet))) ++facts_.decodingErrors;
    for (;;) {
      const int result = lav::avcodec_receive_frame(decoder_.get(), frame_.get());
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
      // Gives up on this packet after one error, so a decoder that keeps failing cannot hold the
      // loop; the next packet starts afresh.
      if (result < 0) {
        ++facts_.decodingErrors;
        return;
      }
      Take(*frame_);
      lav::av_frame_unref(frame_.get());
    }
  }

  const DecodedStreamFacts& Facts() const { return facts_; }

 private:
  // A picture whose packet had no duration lasts one frame at the rate the
  // stream seems to have.
  static double FallbackFrameSeconds(AVFormatContext& input, const AVStream& stream) {
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return 0.0;
    const AVRational rate =
        lav::av_guess_frame_rate(&input, const_cast<AVStream*>(&stream), nullptr);
    // The length of a frame is the inverse of the rate: 25/1 gives 0.04 s. An unknown rate gives
    // 0, so such frames add nothing to the decoded time.
    return IsPositive(rate) ? static_cast<double>(rate.den) / rate.num : 0.0;
  }

  double DurationOf(const AVFrame& frame) const {
    // Sound is timed by its samples, not by packet durations: 1024 samples at 48000 Hz last about
    // 0.0213 s.
    if (facts_.type == AVMEDIA_TYPE_AUDIO) {
      return frame.sample_rate > 0 ? static_cast<double>(frame.nb_samples) / frame.sample_rate
                                   : 0.0;
    }
    if (frame.pkt_duration > 0) return SecondsOf(frame.pkt_duration, stream_.time_base);
    return fallbackFrameSeconds_;
  }

  void TakeShape(const AVFrame& frame) {
    if (facts_.type == AVMEDIA_TYPE_AUDIO) {
      facts_.channels = frame.ch_layout.nb_channels;
      facts_.sampleRate = frame.sample_rate;
      return;
    }
    facts_.width = frame.width;
    facts_.height = frame.height;
    if (IsPositive(stream_.sample_aspect_ratio)) {
      facts_.sampleAspectRatio = stream_.sample_aspect_ratio;
    } else if (IsPositive(frame.sample_aspect_ratio)) {
      facts_.sampleAspectRatio = frame.sample_aspect_ratio;
    }
    if (frame.height > 0) {
      // 720x576 with 16:15 samples gives 720 * 16 / (576 * 15), or 4:3. With no ratio stated, the
      // initial 1:1 leaves plain width over height.
      facts_.displayAspectRatio =
          static_cast<double>(frame.width) * facts_.sampleAspectRatio.num /
          (static_cast<double>(frame.height) * facts_.sampleAspectRatio.den);
    }
  }

  void Take(const AVFrame& frame) {
    if (facts_.frameCount++ == 0) TakeShape(frame);
    const double duration = DurationOf(frame);
    // Added before the timestamp check, so a frame without a time counts as content although it
    // cannot move the span.
    facts_.decodedSeconds += duration;
    if (frame.best_effort_timestamp == AV_NOPTS_VALUE) return;
    const double seconds = SecondsOf(frame.best_effort_timestamp, stream_.time_base);
    if (!facts_.firstSeconds) facts_.firstSeconds = seconds;
    // Overwritten by each timed frame, so this is the end of the last one given out, not the
    // largest end seen.
    facts_.endSeconds = seconds + duration;
  }

  // Refers into the input context, which must outlive the tally; DecodeEveryStream declares the
  // input first, so it is destroyed last.
  const AVStream& stream_;
  CodecContextPtr decoder_;
  FramePtr frame_;
  double fallbackFrameSeconds_;
  DecodedStreamFacts facts_;
};

}  // namespace

double DecodedStreamFacts::SpanSeconds() const {
  // Both times are set by the same timed frames, so they are present or absent together.
  return firstSeconds && endSeconds ? *endSeconds - *firstSeconds : 0.0;
}

const DecodedStreamFacts* DecodedStreams::FirstOfType(AVMediaType type) const {
  const auto found =
      std::find_if(streams.begin(), streams.end(),
                   [type](const DecodedStreamFacts& facts) { return facts.type == type; });
  return found == streams.end() ? nullptr : &*found;
}

int DecodedStreams::TotalDecodingErrors() const {
  return std::accumulate(
      streams.begin(), streams.end(), 0,
      [](int sum, const DecodedStreamFacts& facts) { return sum + facts.decodingErrors; });
}

DecodedStreams DecodeEveryStream(const std::filesystem::path& file) {
  const std::string fileName = file.filename().string();
  const InputContextPtr input = OpenMedia(file);
  // Ordered by stream index, which puts the results in file order. try_emplace builds each tally
  // in place, so it is neither copied nor moved.
  std::map<int, StreamTally> tallies;
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    const AVStream& stream = *input->streams[index];
    if (IsDecoded(stream)) tallies.try_emplace(stream.index, *input, stream, fileName);
  }
  const PacketPtr packet(lav::av_packet_alloc());
  if (!packet) throw MediaError("cannot allocate a packet");
  for (;;) {
    const int result = lav::av_read_frame(input.get(), packet.get());
    if (result == AVERROR_EOF) break;
    if (result < 0) throw MediaError("reading " + fileName + ": " + ErrorText(result));
    // Packets of streams without a tally, such as subtitles and cover pictures, are read and
    // dropped.
    const auto tally = tallies.find(packet->stream_index);
    if (tally != tallies.end()) tally->second.Decode(packet.get());
    // The one packet is reused, so its data is released before the next read, whether or not it
    // was decoded.
    lav::av_packet_unref(packet.get());
  }
  DecodedStreams decoded;
  for (auto& [index, tally] : tallies) {
    // Decoders may hold back frames, for reordering for instance; without this flush the last ones
    // would be missing from the counts and the end time.
    tally.Decode(nullptr);
    decoded.streams.push_back(tally.Facts());
  }
  return decoded;
}

}  // namespace ombrel::testing
