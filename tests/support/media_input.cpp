/*
 * Opens a media file with libavformat, settles on one stream and turns its packets into frames
 * with libavcodec. Constructing a StreamDecoder opens the file, picks the stream and opens its
 * decoder; a failure at one of these steps becomes a MediaError. ForEachFrame is built on
 * ForEachPacket and empties the decoder after each packet it accepts. Both read the same input
 * forward and nothing here seeks back, so one object serves one pass over the file.
 */
#include "support/media_input.h"

#include <array>

namespace ombrel::testing {
namespace {

std::string ErrorText(int error) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  lav::av_strerror(error, text.data(), text.size());
  return text.data();
}

void Check(int result, const std::string& step) {
  if (result < 0) throw MediaError(step + ": " + ErrorText(result));
}

// A negative index leaves the choice to libavformat, whose negative result for "no such stream"
// becomes a MediaError through Check.
int ChooseStream(AVFormatContext& input, AVMediaType type, int streamIndex,
                 const std::string& fileName) {
  const char* typeName = lav::av_get_media_type_string(type);
  if (streamIndex < 0) {
    const int best = lav::av_find_best_stream(&input, type, -1, -1, nullptr, 0);
    Check(best, std::string("finding a ") + typeName + " stream in " + fileName);
    return best;
  }
  // The range test must come first: in a file with 3 streams, index 3 is refused before streams[3]
  // is read.
  if (streamIndex >= static_cast<int>(input.nb_streams) ||
      input.streams[streamIndex]->codecpar->codec_type != type) {
    throw MediaError(fileName + " has no " + typeName + " stream " + std::to_string(streamIndex));
  }
  return streamIndex;
}

template <typename Pointer>
Pointer Allocated(Pointer pointer, const char* what) {
  if (!pointer) throw MediaError(std::string("cannot allocate ") + what);
  return pointer;
}

}  // namespace

CodecContextPtr OpenDecoder(const AVStream& stream, const std::string& fileName) {
  const AVCodec* codec = lav::avcodec_find_decoder(stream.codecpar->codec_id);
  const std::string what = "stream " + std::to_string(stream.index) + " of " + fileName;
  if (codec == nullptr) throw MediaError("no decoder for " + what);
  CodecContextPtr decoder(lav::avcodec_alloc_context3(codec));
  if (!decoder) throw MediaError("cannot allocate a decoder for " + what);
  Check(lav::avcodec_parameters_to_context(decoder.get(), stream.codecpar),
        "setting up the decoder of " + what);
  // The copied parameters hold no time base, so the decoder learns the unit of its packets'
  // timestamps here, before it is opened.
  decoder->pkt_timebase = stream.time_base;
  Check(lav::avcodec_open2(decoder.get(), codec, nullptr), "opening the decoder of " + what);
  return decoder;
}

InputContextPtr OpenMedia(const std::filesystem::path& file) {
  AVFormatContext* context = nullptr;
  Check(lav::avformat_open_input(&context, file.c_str(), nullptr, nullptr),
        "opening " + file.string());
  // avformat_open_input frees the context itself when it fails, so ownership is taken only after
  // success; from here on a throw releases the input.
  InputContextPtr input(context);
  Check(lav::avformat_find_stream_info(input.get(), nullptr),
        "reading the streams of " + file.string());
  return input;
}

// The members are initialised in the order the class declares them, and each step leans on the
// earlier ones: ChooseStream needs input_ and fileName_, and Stream() needs streamIndex_.
// Reordering the declarations would break this.
StreamDecoder::StreamDecoder(const std::filesystem::path& file, AVMediaType type, int streamIndex)
    : fileName_(file.filename().string()),
      input_(OpenMedia(file)),
      streamIndex_(ChooseStream(*input_, type, streamIndex, fileName_)),
      decoder_(OpenDecoder(Stream(), fileName_)),
      frame_(Allocated(FramePtr(lav::av_frame_alloc()), "a frame")) {}

void StreamDecoder::ForEachPacket(const std::function<void(AVPacket&)>& onPacket) {
  PacketPtr packet = Allocated(PacketPtr(lav::av_packet_alloc()), "a packet");
  for (;;) {
    const int result = lav::av_read_frame(input_.get(), packet.get());
    if (result == AVERROR_EOF) return;
    Check(result, "reading " + fileName_);
    // The one packet is reused for the whole file and blanked after each turn, so onPacket must
    // take its own reference to keep the data.
    if (packet->stream_index == streamIndex_) onPacket(*packet);
    lav::av_packet_unref(packet.get());
  }
}

void StreamDecoder::ForEachFrame(const std::function<void(const AVFrame&)>& onFrame) {
  ForEachPacket([&](AVPacket& packet) {
    // A damaged packet is skipped, as a player would.
    if (lav::avcodec_send_packet(decoder_.get(), &packet) >= 0) ReceiveFrames(onFrame);
  });
  // A null packet starts draining, which releases frames the decoder still holds back, for example
  // for reordering. Afterwards it takes no more packets, and a second flush is an error.
  Check(lav::avcodec_send_packet(decoder_.get(), nullptr), "flushing the decoder");
  ReceiveFrames(onFrame);
}

// EAGAIN means the decoder wants another packet, and end of file that draining is complete; both
// are normal ends of the loop. Other errors throw, unlike a packet refused on sending. The frame
// is shared and blanked after each callback, so onFrame must not keep a pointer to it.
void StreamDecoder::ReceiveFrames(const std::function<void(const AVFrame&)>& onFrame) {
  for (;;) {
    const int result = lav::avcodec_receive_frame(decoder_.get(), frame_.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    Check(result, "decoding " + fileName_);
    onFrame(*frame_);
    lav::av_frame_unref(frame_.get());
  }
}

// For example, 180000 in a time base of 1/90000 is 2.0 seconds.
double SecondsOf(int64_t timestamp, AVRational timeBase) {
  return static_cast<double>(timestamp) * timeBase.num / timeBase.den;
}

// The lowest byte comes first: 0x58564944 yields 0x44, 0x49, 0x56, 0x58, which reads "DIVX".
std::string FourCcText(uint32_t tag) {
  std::string text;
  for (int shift = 0; shift < 32; shift += 8) text += static_cast<char>((tag >> shift) & 0xFF);
  return text;
}

}  // namespace ombrel::testing
