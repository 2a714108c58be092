// The timestamps of a copied stream of pictures or sound, made valid for
// the muxer. Some containers store only a decoding time for most pictures
// (MPEG program streams give one to a picture whose packet starts a PES
// packet, AVI to none), while muxers such as Matroska's refuse a packet
// without a presentation time and MP4's takes the decoding time instead,
// which shows reordered pictures in the wrong order. Every copied packet
// gets one, worked out as demuxers do when asked to generate them: in a
// stream whose pictures are reordered, a picture that is no B-picture is
// shown when the next picture that is no B-picture is decoded, a B-picture
// when it is decoded itself, and the last reference one after the last
// picture; without reordering every packet is shown when it is decoded.
// A decoding time that does not pass the one before by a little (a
// demuxer's guess that repeats it) is moved just past it, as the muxer
// requires: the packet is kept, a tick out of place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "binding/library_objects.h"

namespace ombrel {

class CopyTimestamps {
 public:
  // stream: the parameters of the stream as written (after its bitstream
  // filters); strictOrder: the muxer takes no two packets with the same
  // decoding time. Raises FFMpegException when memory runs out.
  CopyTimestamps(const AVCodecParameters& stream, bool strictOrder);
  CopyTimestamps(const CopyTimestamps&) = delete;
  CopyTimestamps& operator=(const CopyTimestamps&) = delete;
  ~CopyTimestamps();

  // Takes the packet's payload (the packet is left empty); its timestamps
  // are in the output stream's time base. A reference picture without a
  // presentation time is held until the next one comes, and the pictures
  // decoded after it with it, so that they leave in decoding order.
  void Push(AVPacket& packet);
  // The next packet whose times are known, in decoding order; none when
  // every packet held still waits. The packet is the stage's own: it must
  // be written (or emptied) before the next call.
  AVPacket* Pop();
  // The stream ended: the packets held get their times.
  void Finish();

 private:
  bool Waiting() const { return ready_ < held_; }
  AVPacket& Held(size_t position) const;
  bool IsReference(const AVPacket& packet);
  void Release(int64_t presentation);
  void NoteDecodingTime(const AVPacket& packet);
  void Hold(AVPacket& packet);
  void Grow();
  void KeepDecodingOrder(AVPacket& packet);

  bool reorders_;
  bool strictOrder_;
  // Tells the picture type of packets that do not show it by their times.
  ParserPtr parser_;
  CodecContextPtr parsing_;
  // A ring of the packets held, from first_ on; the first ready_ of them
  // have their times, the one after them waits for its presentation time.
  std::vector<PacketPtr> ring_;
  size_t first_ = 0;
  size_t held_ = 0;
  size_t ready_ = 0;
  PacketPtr out_;
  int64_t lastDecoding_ = AV_NOPTS_VALUE;
  int64_t lastDuration_ = 0;
  // The latest decoding time let out, and the length of the last packet.
  int64_t lastWritten_ = AV_NOPTS_VALUE;
  int64_t lastWrittenLength_ = 0;
};

}  // namespace ombrel
