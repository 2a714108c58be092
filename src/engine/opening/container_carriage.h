// What each family of containers carries in a form players read: the
// codecs of pictures and sound, and the stream side data (a display matrix,
// HDR metadata) it stores; and what a copied stream of a codec it does not
// carry is converted to there. The one table a copy of every stream (option
// "map_all") goes by.
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace ombrel {

// Whether a stream of that codec, copied as it is into the muxer's
// container, is read by players. For the families the table knows (the MP4
// family, QuickTime, 3GPP, Matroska, WebM) it lists the codecs, and the
// muxer must hold them too; other containers go by their muxer's own codec
// tag tables.
bool CarriesPlayably(const AVOutputFormat& muxer, AVCodecID codec);

// Whether the muxer can hold a stream of that codec at all: its own answer,
// else its codec tag tables. A muxer that cannot tell is trusted with it.
bool MuxerHolds(const AVOutputFormat& muxer, AVCodecID codec);

// How a stream of pictures or sound that the container does not carry as it
// is gets converted there.
struct FallbackEncoding {
  AVCodecID codec;
  const char* encoderName;  // "libx264", "aac"
  // Pictures: the encoder's rate factor ("crf"), without a bit rate; and
  // the pixel format players decode.
  int constantQuality = -1;
  AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
  // Sound: bits per second for each channel.
  int64_t bitRatePerChannel = 0;
};

// The conversion for a stream of that type (video or audio) in the muxer's
// container; none when the container holds no codec a conversion could
// make.
const FallbackEncoding* FallbackEncodingFor(const AVOutputFormat& muxer, AVMediaType type);

// For a kind of stream side data that changes how a stream is shown (its
// display matrix, stereo layout, spherical mapping, HDR metadata): what it
// is called, when the muxer's container cannot store it. None when the
// container stores it or it is of another kind (the others say nothing a
// viewer sees, or the stream's packets and tags carry it again).
const char* SideDataLostIn(const AVOutputFormat& muxer, AVPacketSideDataType type);

}  // namespace ombrel
