#include "probe/track_reading.h"

#include <array>
#include <charconv>
#include <string_view>

#include "binding/media_libraries.h"
#include "media/stream_kinds.h"
#include "probe/metadata_values.h"

namespace ombrel {
namespace {

// Long enough for every layout the libraries name ("7.1(wide-side)") and
// for a custom one of a few channels; a longer description is cut.
constexpr std::size_t kLayoutTextSize = 128;

ProbeTrackKind KindOf(const AVStream& stream) {
  switch (ConvertedMediaType(stream)) {
    case AVMEDIA_TYPE_VIDEO: return ProbeTrackKind::kVideo;
    case AVMEDIA_TYPE_AUDIO: return ProbeTrackKind::kAudio;
    case AVMEDIA_TYPE_SUBTITLE: return ProbeTrackKind::kSubtitle;
    case AVMEDIA_TYPE_ATTACHMENT:
      return IsAttachedPicture(stream) ? ProbeTrackKind::kCoverPicture
                                       : ProbeTrackKind::kAttachment;
    default: return ProbeTrackKind::kData;
  }
}

// A count in a tag's text: digits alone; -1 for anything else.
int64_t CountOf(std::string_view text) {
  int64_t count = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || count < 0) {
    return -1;
  }
  return count;
}

void ReadPictureFields(const AVStream& stream, ProbeTrack& track) {
  track.width = stream.codecpar->width;
  track.height = stream.codecpar->height;
  // The average rate is what a player shows; a stream that does not know
  // it (a Matroska track without a default duration) has its base rate.
  const AVRational rate = stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0
                              ? stream.avg_frame_rate
                              : stream.r_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    track.frameRateNum = rate.num;
    track.frameRateDen = rate.den;
  }
}

void ReadSoundFields(const AVStream& stream, ProbeTrack& track) {
  const AVChannelLayout& layout = stream.codecpar->ch_layout;
  track.channels = layout.nb_channels;
  track.sampleRate = stream.codecpar->sample_rate;
  // A layout of unspecified order only counts channels: its description
  // ("6 channels") says nothing the count does not.
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0) return;
  std::array<char, kLayoutTextSize> text{};
  if (lav::av_channel_layout_describe(&layout, text.data(), text.size()) > 0) {
    track.channelLayout = text.data();
  }
}

void ReadSubtitleFields(const AVStream& stream, ProbeTrack& track) {
  const AVCodecDescriptor* descriptor = lav::avcodec_descriptor_get(stream.codecpar->codec_id);
  if (descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) != 0) {
    track.subtitleForm = ProbeSubtitleForm::kText;
  } else if (descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB) != 0) {
    track.subtitleForm = ProbeSubtitleForm::kPicture;
  }
  track.cueCount = StatedCueCount(stream);
}

ProbeTrack ReadTrack(const AVStream& stream) {
  ProbeTrack track;
  track.index = stream.index;
  track.kind = KindOf(stream);
  track.codec = lav::avcodec_get_name(stream.codecpar->codec_id);
  track.language = MetadataText(stream.metadata, "language");
  track.title = MetadataText(stream.metadata, "title");
  track.isDefault = (stream.disposition & AV_DISPOSITION_DEFAULT) != 0;
  track.forced = (stream.disposition & AV_DISPOSITION_FORCED) != 0;
  switch (track.kind) {
    case ProbeTrackKind::kVideo:
    case ProbeTrackKind::kCoverPicture: ReadPictureFields(stream, track); break;
    case ProbeTrackKind::kAudio: ReadSoundFields(stream, track); break;
    case ProbeTrackKind::kSubtitle: ReadSubtitleFields(stream, track); break;
    default: break;
  }
  return track;
}

}  // namespace

int64_t StatedCueCount(const AVStream& stream) {
  if (stream.nb_frames > 0) return stream.nb_frames;
  // The tag's name may carry the tag's language after a dash.
  const AVDictionaryEntry* statistic =
      lav::av_dict_get(stream.metadata, "NUMBER_OF_FRAMES", nullptr, AV_DICT_IGNORE_SUFFIX);
  return statistic != nullptr && statistic->value != nullptr ? CountOf(statistic->value) : -1;
}

std::vector<ProbeTrack> ReadTracks(const AVFormatContext& context) {
  std::vector<ProbeTrack> tracks;
  tracks.reserve(context.nb_streams);
  for (unsigned position = 0; position < context.nb_streams; ++position) {
    tracks.push_back(ReadTrack(*context.streams[position]));
  }
  return tracks;
}

}  // namespace ombrel
