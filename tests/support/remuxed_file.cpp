/*
 * Copies packets from one container to another without decoding them. ReadPackets loads them into
 * memory, leaving out or spoiling some on the way; WriteRemuxed may then move the sound to the
 * front, and writes them to an output whose streams CreateOutput made in the input's order. A
 * packet's stream index therefore fits both files.
 */
#include "support/remuxed_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "binding/library_objects.h"
#include "support/media_input.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// What a spoilt packet is filled with: no length an H.264 packet could
// hold, and no sync word of ADTS (0xFFF), which muxers refuse in AAC.
constexpr int kSpoiltByte = 0xAA;

// Check(-2, "opening a.avi") throws "opening a.avi failed (-2)"; zero and positive results pass.
void Check(int result, const std::string& step) {
  if (result < 0) throw MediaError(step + " failed (" + std::to_string(result) + ")");
}

FormatContextPtr CreateOutput(const fs::path& file, const AVFormatContext& input) {
  AVFormatContext* allocated = nullptr;
  Check(lav::avformat_alloc_output_context2(&allocated, nullptr, nullptr, file.c_str()),
        "creating " + file.string());
  FormatContextPtr output(allocated);
  for (unsigned index = 0; index < input.nb_streams; ++index) {
    const AVStream& from = *input.streams[index];
    AVStream* to = lav::avformat_new_stream(output.get(), nullptr);
    if (to == nullptr) throw MediaError("cannot add a stream to " + file.string());
    Check(lav::avcodec_parameters_copy(to->codecpar, from.codecpar), "copying a stream");
    // The tag belongs to the source's container; 0 lets the new muxer pick its own.
    to->codecpar->codec_tag = 0;
    // Only a request: the muxer may settle on another time base when the header is written.
    to->time_base = from.time_base;
    to->avg_frame_rate = from.avg_frame_rate;
    to->sample_aspect_ratio = from.sample_aspect_ratio;
  }
  return output;
}

AVMediaType TypeOf(const AVFormatContext& file, const AVPacket& packet) {
  return file.streams[packet.stream_index]->codecpar->codec_type;
}

// A pts of 180000 in a 1/90000 time base is 2.0 s. A packet with neither time counts as being at
// 0.
double SecondsOf(const AVFormatContext& file, const AVPacket& packet) {
  const int64_t time = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  return time == AV_NOPTS_VALUE
             ? 0.0
             : static_cast<double>(time) * av_q2d(file.streams[packet.stream_index]->time_base);
}

void Spoil(AVPacket& packet) {
  // The data may be shared with other references; this copies it if so, and only this packet
  // changes.
  Check(lav::av_packet_make_writable(&packet), "changing a packet");
  std::memset(packet.data, kSpoiltByte, static_cast<size_t>(packet.size));
}

bool SpoiledKind(const RemuxChanges& changes, AVMediaType type) {
  using Spoiled = RemuxChanges::Spoiled;
  return (changes.spoiled == Spoiled::kPictures && type == AVMEDIA_TYPE_VIDEO) ||
         (changes.spoiled == Spoiled::kSound && type == AVMEDIA_TYPE_AUDIO);
}

// Every packet of the input, changed as asked, in the order read.
std::vector<PacketPtr> ReadPackets(AVFormatContext& input, const RemuxChanges& changes) {
  std::vector<PacketPtr> packets;
  for (;;) {
    PacketPtr packet(lav::av_packet_alloc());
    if (!packet) throw MediaError("cannot allocate a packet");
    if (lav::av_read_frame(&input, packet.get()) < 0) return packets;
    const AVMediaType type = TypeOf(input, *packet);
    const double seconds = SecondsOf(input, *packet);
    // A packet exactly at the limit is left out. Reading goes on after it, because other streams,
    // or pictures stored out of display order, may still bring earlier times.
    if (seconds >= (type == AVMEDIA_TYPE_AUDIO   ? changes.soundUntilSeconds
                    : type == AVMEDIA_TYPE_VIDEO ? changes.picturesUntilSeconds
                                                 : 1e9)) {
      continue;
    }
    // The window includes its start but not its end: from 1 to 2, a packet at 1.0 is spoilt and
    // one at 2.0 is not.
    if (SpoiledKind(changes, type) && seconds >= changes.spoilFromSeconds &&
        seconds < changes.spoilUntilSeconds) {
      Spoil(*packet);
    }
    packets.push_back(std::move(packet));
  }
}

// Closes the output's file however the writing ends.
class FileCloser {
 public:
  explicit FileCloser(AVFormatContext& context) : context_(context) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() {
    if (context_.pb != nullptr) lav::avio_closep(&context_.pb);
  }

 private:
  AVFormatContext& context_;
};

}  // namespace

void WriteRemuxed(const fs::path& source, const fs::path& target, const RemuxChanges& changes) {
  InputContextPtr input = OpenMedia(source);
  std::vector<PacketPtr> packets = ReadPackets(*input, changes);
  // Stable, so that each stream's packets keep their order: V0 A0 V1 A1 becomes A0 A1 V0 V1. The
  // loop below then avoids the interleaving call, which would sort by time and undo this.
  if (changes.soundFirst) {
    std::stable_partition(packets.begin(), packets.end(), [&input](const PacketPtr& packet) {
      return TypeOf(*input, *packet) == AVMEDIA_TYPE_AUDIO;
    });
  }
  FormatContextPtr output = CreateOutput(target, *input);
  for (const auto& [key, value] : changes.tags) {
    lav::av_dict_set(&output->metadata, key.c_str(), value.c_str(), 0);
  }
  Check(lav::avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE), "opening " + target.string());
  // Declared after output, so it is destroyed first and closes the file while the context still
  // exists.
  const FileCloser closer(*output);
  Check(lav::avformat_write_header(output.get(), nullptr),
        "writing the header of " + target.string());
  for (PacketPtr& packet : packets) {
    const int index = packet->stream_index;
    // Must follow the header, which fixes the output's time bases: pts 1 in 1/25 becomes 40 in
    // 1/1000.
    lav::av_packet_rescale_ts(packet.get(), input->streams[index]->time_base,
                              output->streams[index]->time_base);
    // The byte position was the source file's; -1 means unknown.
    packet->pos = -1;
    // In the order given, or as the muxer interleaves them.
    Check(changes.soundFirst ? lav::av_write_frame(output.get(), packet.get())
                             : lav::av_interleaved_write_frame(output.get(), packet.get()),
          "writing a packet of " + target.string());
  }
  // Also flushes the packets the muxer still holds back for interleaving.
  Check(lav::av_write_trailer(output.get()), "writing the trailer of " + target.string());
}

}  // namespace ombrel::testing
