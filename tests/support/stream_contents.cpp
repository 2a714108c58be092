/*
 * Reads a file's streams and chapters into plain records that remain usable after the file is
 * closed. ReadStreamContents first makes one record per stream, then passes once over the packets,
 * without decoding them, and adds each to the record at its stream index.
 */
#include "support/stream_contents.h"

#include "binding/library_objects.h"
#include "support/media_input.h"

namespace ombrel::testing {
namespace {

// The standard starting value and multiplier of the 64-bit FNV hash.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

std::string Tag(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* entry = lav::av_dict_get(metadata, key, nullptr, 0);
  return entry != nullptr ? entry->value : "";
}

StreamContents Describe(const AVStream& stream) {
  const AVCodecParameters& parameters = *stream.codecpar;
  StreamContents contents;
  contents.type = parameters.codec_type;
  contents.codecName = lav::avcodec_get_name(parameters.codec_id);
  contents.language = Tag(stream.metadata, "language");
  contents.isDefault = (stream.disposition & AV_DISPOSITION_DEFAULT) != 0;
  contents.isForced = (stream.disposition & AV_DISPOSITION_FORCED) != 0;
  contents.isCover = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
  // A stream without packets keeps this starting value as its checksum.
  contents.packetChecksum = kFnvOffset;
  // An attachment's bytes lie in the codec parameters' extradata, not in packets, so they are
  // copied here.
  if (parameters.codec_type == AVMEDIA_TYPE_ATTACHMENT) {
    contents.fileName = Tag(stream.metadata, "filename");
    if (parameters.extradata != nullptr) {
      contents.attachedBytes.assign(reinterpret_cast<const char*>(parameters.extradata),
                                    static_cast<size_t>(parameters.extradata_size));
    }
  }
  return contents;
}

// Each byte is XORed in before the multiplication (FNV-1a), which wraps modulo 2^64, so byte order
// matters. Packet boundaries leave no trace in the checksum: the same bytes split into two packets
// instead of one differ only in packetCount.
void Count(StreamContents& contents, const AVPacket& packet) {
  ++contents.packetCount;
  contents.packetBytes += packet.size;
  for (int index = 0; index < packet.size; ++index) {
    contents.packetChecksum = (contents.packetChecksum ^ packet.data[index]) * kFnvPrime;
  }
}

}  // namespace

std::vector<StreamContents> ReadStreamContents(const std::filesystem::path& file) {
  const InputContextPtr input = OpenMedia(file);
  std::vector<StreamContents> streams;
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    streams.push_back(Describe(*input->streams[index]));
  }
  PacketPtr packet(lav::av_packet_alloc());
  while (lav::av_read_frame(input.get(), packet.get()) >= 0) {
    // Some demuxers add streams while packets are being read; those have no record here, so their
    // packets are passed over.
    if (packet->stream_index < static_cast<int>(streams.size())) {
      Count(streams[packet->stream_index], *packet);
    }
    lav::av_packet_unref(packet.get());
  }
  return streams;
}

std::vector<ChapterFacts> ReadChapters(const std::filesystem::path& file) {
  const InputContextPtr input = OpenMedia(file);
  std::vector<ChapterFacts> chapters;
  for (unsigned index = 0; index < input->nb_chapters; ++index) {
    const AVChapter& chapter = *input->chapters[index];
    // Each chapter has its own time base: a start of 1500 in 1/1000 is 1.5 seconds.
    chapters.push_back({SecondsOf(chapter.start, chapter.time_base),
                        SecondsOf(chapter.end, chapter.time_base), Tag(chapter.metadata, "title")});
  }
  return chapters;
}

}  // namespace ombrel::testing
