#include "engine/transcode/copy_timestamps.h"

#include <algorithm>
#include <utility>

#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace {

// Room for a reference picture and the B-pictures decoded after it; the
// ring grows only for longer runs of B-pictures.
constexpr size_t kFirstRingSize = 4;
// A reference picture waits no longer than this many packets: a stream
// whose B-pictures cannot be told from its others would hold it for ever.
constexpr size_t kMostHeld = 64;

PacketPtr AllocatePacket() {
  PacketPtr packet(lav::av_packet_alloc());
  if (!packet) throw FFMpegException("av_malloc fail");
  return packet;
}

}  // namespace

CopyTimestamps::CopyTimestamps(const AVCodecParameters& stream, bool strictOrder)
    : reorders_(stream.codec_type == AVMEDIA_TYPE_VIDEO && stream.video_delay > 0),
      strictOrder_(strictOrder),
      out_(AllocatePacket()) {
  ring_.resize(reorders_ ? kFirstRingSize : 1);
  for (PacketPtr& slot : ring_) slot = AllocatePacket();
  if (!reorders_) return;
  parser_.reset(lav::av_parser_init(stream.codec_id));
  if (!parser_) return;
  // Each packet holds whole pictures: the parser only reads their headers.
  parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  parsing_.reset(lav::avcodec_alloc_context3(nullptr));
  if (!parsing_ || lav::avcodec_parameters_to_context(parsing_.get(), &stream) < 0) {
    throw FFMpegException("av_malloc fail");
  }
}

CopyTimestamps::~CopyTimestamps() = default;

AVPacket& CopyTimestamps::Held(size_t position) const {
  return *ring_[(first_ + position) % ring_.size()];
}

// Whether the picture is one that others are predicted from (no
// B-picture): its picture header says, else its times do (the demuxers
// give a B-picture a presentation time equal to its decoding time).
bool CopyTimestamps::IsReference(const AVPacket& packet) {
  if (parser_ && packet.size > 0) {
    parser_->pict_type = AV_PICTURE_TYPE_NONE;
    uint8_t* parsed = nullptr;
    int parsedSize = 0;
    lav::av_parser_parse2(parser_.get(), parsing_.get(), &parsed, &parsedSize, packet.data,
                          packet.size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (parser_->pict_type != AV_PICTURE_TYPE_NONE) {
      return parser_->pict_type != AV_PICTURE_TYPE_B;
    }
  }
  return packet.pts == AV_NOPTS_VALUE || packet.pts != packet.dts;
}

// The waiting picture is shown at presentation (never before it is
// decoded); every packet held after it is ready too.
void CopyTimestamps::Release(int64_t presentation) {
  AVPacket& waiting = Held(ready_);
  waiting.pts = std::max(presentation, waiting.dts);
  ready_ = held_;
}

void CopyTimestamps::Grow() {
  std::vector<PacketPtr> larger;
  larger.reserve(ring_.size() * 2);
  for (size_t position = 0; position < ring_.size(); ++position) {
    larger.push_back(std::move(ring_[(first_ + position) % ring_.size()]));
  }
  while (larger.size() < ring_.size() * 2) larger.push_back(AllocatePacket());
  ring_ = std::move(larger);
  first_ = 0;
}

void CopyTimestamps::Hold(AVPacket& packet) {
  if (held_ == ring_.size()) Grow();
  lav::av_packet_move_ref(&Held(held_), &packet);
  ++held_;
}

// Where the stream stands, for the last picture's presentation time: the
// last decoding time and how long a packet lasts (its own duration, else
// the step between the last two).
void CopyTimestamps::NoteDecodingTime(const AVPacket& packet) {
  if (packet.duration > 0) {
    lastDuration_ = packet.duration;
  } else if (lastDecoding_ != AV_NOPTS_VALUE && packet.dts > lastDecoding_) {
    lastDuration_ = packet.dts - lastDecoding_;
  }
  lastDecoding_ = packet.dts;
}

void CopyTimestamps::Push(AVPacket& packet) {
  const bool timed = packet.dts != AV_NOPTS_VALUE;
  const bool reference =
      reorders_ && timed && (packet.pts == AV_NOPTS_VALUE || Waiting()) && IsReference(packet);
  if (reference && Waiting()) Release(packet.dts);
  const bool waits = reference && packet.pts == AV_NOPTS_VALUE;
  if (timed && packet.pts == AV_NOPTS_VALUE && !waits) packet.pts = packet.dts;
  const bool behind = Waiting();
  if (timed) NoteDecodingTime(packet);
  Hold(packet);
  if (!behind && !waits) ++ready_;
  if (held_ > kMostHeld && Waiting()) Finish();
}

AVPacket* CopyTimestamps::Pop() {
  if (ready_ == 0) return nullptr;
  lav::av_packet_move_ref(out_.get(), &Held(0));
  first_ = (first_ + 1) % ring_.size();
  --held_;
  --ready_;
  KeepDecodingOrder(*out_);
  return out_.get();
}

// A decoding time up to a packet's length short of the least the muxer
// takes (a demuxer's guess that repeats the one before) moves up to it; a
// stream that steps further back (times kept as they are, "copyts", in a
// file joined end to end) is left to the muxer, which refuses it.
void CopyTimestamps::KeepDecodingOrder(AVPacket& packet) {
  if (packet.dts == AV_NOPTS_VALUE) return;
  if (lastWritten_ != AV_NOPTS_VALUE) {
    const int64_t least = strictOrder_ ? lastWritten_ + 1 : lastWritten_;
    if (packet.dts < least && least - packet.dts <= std::max<int64_t>(lastWrittenLength_, 1)) {
      packet.dts = least;
      if (packet.pts != AV_NOPTS_VALUE) packet.pts = std::max(packet.pts, least);
    }
  }
  lastWritten_ = std::max(lastWritten_, packet.dts);
  lastWrittenLength_ = packet.duration;
}

void CopyTimestamps::Finish() {
  if (Waiting()) Release(lastDecoding_ + std::max<int64_t>(lastDuration_, 1));
}

}  // namespace ombrel
