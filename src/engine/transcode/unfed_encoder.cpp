/*
 * Sends an encoder one zero-filled picture and then the end of input, and discards the packets; a
 * failure at any step just returns, and TranscodeRun::CloseCodecs goes on to close the codec.
 */
#include "engine/transcode/unfed_encoder.h"

#include <cstring>

#include "binding/library_objects.h"

namespace ombrel {
namespace {

// A picture of the encoder's format and size, every byte 0.
FramePtr BlankPicture(const AVCodecContext& encoder) {
  FramePtr picture(lav::av_frame_alloc());
  if (!picture) return picture;
  picture->format = encoder.pix_fmt;
  picture->width = encoder.width;
  picture->height = encoder.height;
  picture->pts = 0;
  // Sizes the planes from the format, width and height, so those come first; the new memory is not
  // cleared.
  if (lav::av_frame_get_buffer(picture.get(), 0) < 0) return nullptr;
  for (AVBufferRef* buffer : picture->buf) {
    if (buffer != nullptr) std::memset(buffer->data, 0, buffer->size);
  }
  return picture;
}

}  // namespace

void EndUnfedEncoder(AVCodecContext& encoder) noexcept {
  if (encoder.codec_type != AVMEDIA_TYPE_VIDEO) return;
  const FramePtr picture = BlankPicture(encoder);
  PacketPtr packet(lav::av_packet_alloc());
  if (!picture || !packet) return;
  if (lav::avcodec_send_frame(&encoder, picture.get()) < 0) return;
  // The null frame marks the end of input; without it the loop below could stop at EAGAIN with the
  // picture still inside.
  if (lav::avcodec_send_frame(&encoder, nullptr) < 0) return;
  while (lav::avcodec_receive_packet(&encoder, packet.get()) >= 0) {
    lav::av_packet_unref(packet.get());
  }
}

}  // namespace ombrel
