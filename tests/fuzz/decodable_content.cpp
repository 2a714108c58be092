/*
 * Measures how much picture and sound a media file yields when it is really decoded.
 * ReadDecodableContent opens the file, gives each stream that can be decoded a StreamTally, hands
 * every packet to the tally of its stream and finally drains the decoders into the result. The
 * tallies refer to streams owned by the opened input, so the input has to outlive them. One
 * deadline is shared by the reading loop and the library's interrupt callback, which also covers
 * opening and analysing.
 */
#include "decodable_content.h"

#include <algorithm>
#include <array>
#include <map>

#include "binding/library_objects.h"

namespace ombrel::fuzz {
namespace {

using Clock = std::chrono::steady_clock;

// A picture whose packet gives no duration, in a stream whose rate cannot
// be guessed either.
constexpr double kUnknownFrameSeconds = 1.0 / 25;

std::string ErrorText(int error) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  lav::av_strerror(error, text.data(), text.size());
  return text.data();
}

// The conversion to double comes first, so a huge duration from a damaged file cannot overflow an
// integer product. For example, 512 in a time base of 1/12800 is 0.04 s.
double SecondsOf(int64_t duration, AVRational timeBase) {
  return static_cast<double>(duration) * timeBase.num / timeBase.den;
}

// The library polls this during blocking work and gives up when it returns non-zero.
int PastDeadline(void* deadline) {
  return Clock::now() >= *static_cast<const Clock::time_point*>(deadline) ? 1 : 0;
}

// Subtitle and data streams give false too, so they never get a tally.
bool IsDecoded(const AVStream& stream) {
  const AVMediaType type = stream.codecpar->codec_type;
  if (type == AVMEDIA_TYPE_AUDIO) return true;
  return type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// nullptr when the stream has no decoder or it cannot be opened: such a
// stream shows nothing to anyone.
CodecContextPtr OpenedDecoder(const AVStream& stream) {
  const AVCodec* codec = lav::avcodec_find_decoder(stream.codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  CodecContextPtr decoder(lav::avcodec_alloc_context3(codec));
  if (!decoder || lav::avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) {
    return nullptr;
  }
  // Tells the decoder the unit in which the packets' times are given.
  decoder->pkt_timebase = stream.time_base;
  decoder->thread_count = 1;
  if (lav::avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
  return decoder;
}

// One stream being decoded, and what its frames have given so far.
class StreamTally {
 public:
  StreamTally(AVFormatContext& input, const AVStream& stream, CodecContextPtr decoder)
      : stream_(stream), decoder_(std::move(decoder)), frame_(lav::av_frame_alloc()) {
    // The cast is needed because the library function takes a non-const stream. The duration is
    // the rate turned over: 30000/1001 pictures a second give 1001/30000, about 0.0334 s.
    const AVRational rate =
        lav::av_guess_frame_rate(&input, const_cast<AVStream*>(&stream), nullptr);
    guessedFrameSeconds_ = rate.num > 0 && rate.den > 0 ? static_cast<double>(rate.den) / rate.num
                                                        : kUnknownFrameSeconds;
  }

  // packet nullptr: the end of the stream.
  void Decode(const AVPacket* packet) {
    if (!frame_) return;
    // A packet the decoder refuses is not reported; it just adds no frames of its own. Taking out
    // every ready frame after each packet leaves the decoder room for the next one.
    lav::avcodec_send_packet(decoder_.get(), packet);
    while (lav::avcodec_receive_frame(decoder_.get(), frame_.get()) >= 0) {
      Take(*frame_);
      lav::av_frame_unref(frame_.get());
    }
  }

  DecodableStream Found() const {
    DecodableStream found;
    found.kind = stream_.codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? ContentKind::kSound
                                                                    : ContentKind::kPictures;
    found.index = stream_.index;
    found.codecName = lav::avcodec_get_name(stream_.codecpar->codec_id);
    found.frames = frames_;
    found.contentSeconds =
        found.kind == ContentKind::kSound ? soundSeconds_ : frames_ * TypicalFrameSeconds();
    return found;
  }

 private:
  void Take(const AVFrame& frame) {
    ++frames_;
    if (stream_.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      // A frame of 1024 samples at 48000 Hz adds about 0.0213 s. One without a rate is counted but
      // adds no time, which also avoids dividing by zero.
      if (frame.sample_rate > 0)
        soundSeconds_ += static_cast<double>(frame.nb_samples) / frame.sample_rate;
      return;
    }
    pictureSeconds_.push_back(frame.pkt_duration > 0
                                  ? SecondsOf(frame.pkt_duration, stream_.time_base)
                                  : guessedFrameSeconds_);
  }

  double TypicalFrameSeconds() const {
    // Without this, middle would be the end of an empty vector and could not be read.
    if (pictureSeconds_.empty()) return 0.0;
    std::vector<double> sorted = pictureSeconds_;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    // Puts only the middle element in its place, which is cheaper than a full sort, and works on a
    // copy because the method is const. With an even count the upper middle is taken: 0.02, 0.04,
    // 0.05 and 9 give 0.05.
    std::nth_element(sorted.begin(), middle, sorted.end());
    return *middle;
  }

  const AVStream& stream_;
  CodecContextPtr decoder_;
  FramePtr frame_;
  double guessedFrameSeconds_ = kUnknownFrameSeconds;
  int frames_ = 0;
  double soundSeconds_ = 0.0;
  std::vector<double> pictureSeconds_;
};

// The opened file; nullptr with error set when it cannot be opened.
InputContextPtr OpenWithDeadline(const std::filesystem::path& file, Clock::time_point& deadline,
                                 std::string& error) {
  // Allocated here rather than by the open call, so that the callback is in place before the file
  // is first touched. It keeps the address of deadline, so the caller's variable must live as long
  // as the input.
  AVFormatContext* context = lav::avformat_alloc_context();
  if (context == nullptr) {
    error = "cannot allocate a format context";
    return nullptr;
  }
  context->interrupt_callback = {&PastDeadline, &deadline};
  const int opened = lav::avformat_open_input(&context, file.c_str(), nullptr, nullptr);
  if (opened < 0) {  // the library has freed the context
    error = "opening: " + ErrorText(opened);
    return nullptr;
  }
  // From here the smart pointer owns the context and frees it on the failure path below as well.
  InputContextPtr input(context);
  const int analysed = lav::avformat_find_stream_info(input.get(), nullptr);
  if (analysed < 0) {
    error = "reading the streams: " + ErrorText(analysed);
    return nullptr;
  }
  return input;
}

}  // namespace

const DecodableStream* DecodableContent::Richest(ContentKind kind) const {
  const DecodableStream* richest = nullptr;
  for (const DecodableStream& stream : streams) {
    if (stream.kind != kind || stream.frames == 0) continue;
    // On a tie the earlier stream stays. The result points into streams and is valid only while
    // that vector is unchanged.
    if (richest == nullptr || stream.contentSeconds > richest->contentSeconds) richest = &stream;
  }
  return richest;
}

const DecodableStream* DecodableContent::Poorest(ContentKind kind) const {
  const DecodableStream* poorest = nullptr;
  for (const DecodableStream& stream : streams) {
    // Streams without frames must be skipped: their 0 seconds would otherwise always make them the
    // poorest.
    if (stream.kind != kind || stream.frames == 0) continue;
    if (poorest == nullptr || stream.contentSeconds < poorest->contentSeconds) poorest = &stream;
  }
  return poorest;
}

DecodableContent ReadDecodableContent(const std::filesystem::path& file,
                                      Clock::time_point deadline) {
  DecodableContent content;
  const InputContextPtr input = OpenWithDeadline(file, deadline, content.error);
  if (!input) return content;
  content.opened = true;
  std::map<int, StreamTally> tallies;
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    const AVStream& stream = *input->streams[index];
    if (!IsDecoded(stream)) continue;
    if (CodecContextPtr decoder = OpenedDecoder(stream)) {
      // Built in place under the stream's index, the same number the packets carry.
      tallies.try_emplace(stream.index, *input, stream, std::move(decoder));
    }
  }
  const PacketPtr packet(lav::av_packet_alloc());
  while (packet && Clock::now() < deadline) {
    if (lav::av_read_frame(input.get(), packet.get()) < 0) break;
    // Packets of streams without a tally are read and dropped.
    const auto tally = tallies.find(packet->stream_index);
    if (tally != tallies.end()) tally->second.Decode(packet.get());
    // Releases the packet's data before the packet is used for the next read.
    lav::av_packet_unref(packet.get());
  }
  // Judged by the clock and not by the read result, because a read cut short by the callback fails
  // just like one at the end of the file.
  content.finished = Clock::now() < deadline;
  for (auto& [index, tally] : tallies) {
    // Decoders may hold frames back, for example to reorder pictures, and the null packet makes
    // them give those out before the totals are taken. The map is sorted, so streams are listed by
    // rising index.
    tally.Decode(nullptr);
    content.streams.push_back(tally.Found());
  }
  return content;
}

}  // namespace ombrel::fuzz
