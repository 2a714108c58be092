/*
 * Writes the packets of opened encoders into a container file through libavformat. A MediaWriter
 * picks the container from the file's name on construction, takes one stream per AddStream call,
 * and then expects Begin, the writes and Finish in that order. EncodeAndWrite drives an encoder:
 * it sends one frame, drains the packets that are ready and passes them to Write, which moves
 * their timestamps into the stream's time base.
 */
#include "media_writer.h"

#include "bench_errors.h"

namespace ombrel::bench {
namespace {

FormatContextPtr AllocateOutput(const std::filesystem::path& file, bool bitExact) {
  AVFormatContext* context = nullptr;
  // On failure the library leaves context null, so throwing before the owning pointer takes over
  // leaks nothing.
  CheckCall(lav::avformat_alloc_output_context2(&context, nullptr, nullptr, file.c_str()),
            "choosing a container for " + file.string());
  FormatContextPtr output(context);
  if (bitExact) output->flags |= AVFMT_FLAG_BITEXACT;
  return output;
}

}  // namespace

MediaWriter::MediaWriter(const std::filesystem::path& file, bool bitExact)
    : file_(file), context_(AllocateOutput(file, bitExact)) {}

MediaWriter::~MediaWriter() {
  // pb is still open here when Finish was not reached, for example after an exception. avio_closep
  // sets it to null, so a finished file is not closed twice.
  if (context_->pb != nullptr) lav::avio_closep(&context_->pb);
}

bool MediaWriter::NeedsGlobalHeader() const {
  return (context_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

AVStream& MediaWriter::AddStream(const AVCodecContext& encoder) {
  AVStream* stream = CheckMade(lav::avformat_new_stream(context_.get(), nullptr),
                               "adding a stream to " + file_.string());
  CheckCall(lav::avcodec_parameters_from_context(stream->codecpar, &encoder),
            "copying encoder parameters");
  // Only a hint to the muxer: avformat_write_header may replace it, which is why Write rescales to
  // the stream's own time base.
  stream->time_base = encoder.time_base;
  stream->sample_aspect_ratio = encoder.sample_aspect_ratio;
  return *stream;
}

void MediaWriter::Begin() {
  // Formats with AVFMT_NOFILE do their own input and output, so pb must stay unset for them.
  if ((context_->oformat->flags & AVFMT_NOFILE) == 0) {
    CheckCall(lav::avio_open(&context_->pb, file_.c_str(), AVIO_FLAG_WRITE),
              "creating " + file_.string());
  }
  CheckCall(lav::avformat_write_header(context_.get(), nullptr),
            "writing the header of " + file_.string());
}

void MediaWriter::Write(AVPacket& packet, const AVStream& stream, AVRational timeBase) {
  lav::av_packet_rescale_ts(&packet, timeBase, stream.time_base);
  packet.stream_index = stream.index;
  const int written = lav::av_interleaved_write_frame(context_.get(), &packet);
  // The message string is built only on failure, so a successful write does not allocate for it.
  if (written < 0) CheckCall(written, "writing a packet to " + file_.string());
}

void MediaWriter::Finish() {
  // The trailer must come first, because it flushes the packets still queued for interleaving and
  // needs the open file.
  CheckCall(lav::av_write_trailer(context_.get()), "finishing " + file_.string());
  CheckCall(lav::avio_closep(&context_->pb), "closing " + file_.string());
}

void EncodeAndWrite(AVCodecContext& encoder, const AVFrame* frame, AVPacket& packet,
                    MediaWriter& writer, const AVStream& stream) {
  const int sent = lav::avcodec_send_frame(&encoder, frame);
  // A second flush makes the encoder answer AVERROR_EOF; that is accepted, so ending a stream
  // twice is harmless.
  if (!(frame == nullptr && sent == AVERROR_EOF)) CheckCall(sent, "encoding a frame");
  for (;;) {
    const int received = lav::avcodec_receive_packet(&encoder, &packet);
    // EAGAIN means the encoder wants another frame, AVERROR_EOF that it is fully drained; neither
    // is an error.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    CheckCall(received, "receiving an encoded packet");
    // Must be set before Write rescales it: one tick of 1/25 becomes 512 in a stream time base of
    // 1/12800.
    if (encoder.codec_type == AVMEDIA_TYPE_VIDEO && packet.duration <= 0) packet.duration = 1;
    writer.Write(packet, stream, encoder.time_base);
  }
}

}  // namespace ombrel::bench
