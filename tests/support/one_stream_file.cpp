/*
 * Muxes encoded packets into a container file with a single stream. The constructor writes the
 * header, Encode adds packets and Finish writes the trailer, and the calls must come in that
 * order. One packet object carries the output of whichever encoder is passed in.
 */
#include "support/one_stream_file.h"

#include <string>

#include "support/media_input.h"

namespace ombrel::testing {
namespace {

void Check(int result, const std::string& step) {
  if (result < 0) throw MediaError(step + " failed (" + std::to_string(result) + ")");
}

FormatContextPtr CreateOutput(const std::filesystem::path& file) {
  AVFormatContext* allocated = nullptr;
  Check(lav::avformat_alloc_output_context2(&allocated, nullptr, nullptr, file.c_str()),
        "creating " + file.string());
  return FormatContextPtr(allocated);
}

}  // namespace

OneStreamFile::OneStreamFile(const std::filesystem::path& file, const AVCodecContext& encoder)
    : context_(CreateOutput(file)), packet_(lav::av_packet_alloc()) {
  if (!packet_) throw MediaError("cannot allocate a packet");
  stream_ = lav::avformat_new_stream(context_.get(), nullptr);
  if (stream_ == nullptr) throw MediaError("cannot add a stream to " + file.string());
  Check(lav::avcodec_parameters_from_context(stream_->codecpar, &encoder),
        "describing the stream of " + file.string());
  // This is only a proposal: writing the header may replace it with a time base the container
  // supports. Write therefore reads the stream's value afresh for each packet.
  stream_->time_base = encoder.time_base;
  Check(lav::avio_open(&context_->pb, file.c_str(), AVIO_FLAG_WRITE), "opening " + file.string());
  Check(lav::avformat_write_header(context_.get(), nullptr),
        "writing the header of " + file.string());
}

// Writes no trailer; that is left to Finish.
OneStreamFile::~OneStreamFile() {
  if (context_ && context_->pb != nullptr) lav::avio_closep(&context_->pb);
}

void OneStreamFile::Encode(AVCodecContext& encoder, const AVFrame* frame) {
  Check(lav::avcodec_send_frame(&encoder, frame), "encoding");
  for (;;) {
    const int result = lav::avcodec_receive_packet(&encoder, packet_.get());
    // EAGAIN means the encoder needs another frame; end of file follows once a null frame has
    // drained it.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    Check(result, "encoding");
    Write(*packet_, encoder.time_base);
  }
}

void OneStreamFile::Write(AVPacket& packet, AVRational encoderBase) {
  // For example, time 3 in an encoder base of 1/25 becomes 1536 in a stream base of 1/12800.
  lav::av_packet_rescale_ts(&packet, encoderBase, stream_->time_base);
  packet.stream_index = stream_->index;
  // Takes the packet's data, leaving it blank.
  Check(lav::av_interleaved_write_frame(context_.get(), &packet), "writing a packet");
}

void OneStreamFile::Finish() {
  Check(lav::av_write_trailer(context_.get()), "writing the trailer");
}

}  // namespace ombrel::testing
