#include "engine/opening/container_carriage.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "binding/media_libraries.h"

namespace ombrel {
namespace {

enum class Family { kMp4, kQuickTime, kDeviceMp4, kMatroska, kWebm, kOther };

struct MuxerFamily {
  std::string_view muxer;
  Family family;
};

// The MP4 forms of phones and portable players (3GPP, iPod, PSP) take fewer
// codecs and store less beside them than MP4 itself.
constexpr MuxerFamily kFamilies[] = {
    {"mp4", Family::kMp4},           {"mov", Family::kQuickTime},  {"3gp", Family::kDeviceMp4},
    {"3g2", Family::kDeviceMp4},     {"ipod", Family::kDeviceMp4}, {"psp", Family::kDeviceMp4},
    {"matroska", Family::kMatroska}, {"webm", Family::kWebm},
};

Family FamilyOf(const AVOutputFormat& muxer) {
  const auto row = std::ranges::find(kFamilies, std::string_view(muxer.name), &MuxerFamily::muxer);
  return row != std::end(kFamilies) ? row->family : Family::kOther;
}

struct CarriedCodec {
  Family family;
  AVCodecID codec;
};

// The codecs of pictures and sound players read in each family. Left out
// on purpose: in MP4, Vorbis, PCM and the old codecs (Sorenson, Real,
// Cinepak, Windows Media), which its muxer holds under tags few players
// know or not at all, and FLAC and TrueHD, which it writes only as an
// experiment; in Matroska the codecs without a Matroska codec id of their
// own (kept under Windows or QuickTime codec tags, if at all), but for
// Windows Media and DivX 3, which players read so (VC-1 is how Blu-ray
// films in Matroska hold theirs), and RealMedia's, which its muxer cannot
// write.
constexpr CarriedCodec kCarriedCodecs[] = {
    {Family::kMp4, AV_CODEC_ID_H264},
    {Family::kMp4, AV_CODEC_ID_HEVC},
    {Family::kMp4, AV_CODEC_ID_MPEG4},
    {Family::kMp4, AV_CODEC_ID_AV1},
    {Family::kMp4, AV_CODEC_ID_VP9},
    {Family::kMp4, AV_CODEC_ID_MPEG1VIDEO},
    {Family::kMp4, AV_CODEC_ID_MPEG2VIDEO},
    {Family::kMp4, AV_CODEC_ID_MJPEG},
    {Family::kMp4, AV_CODEC_ID_AAC},
    {Family::kMp4, AV_CODEC_ID_MP3},
    {Family::kMp4, AV_CODEC_ID_MP2},
    {Family::kMp4, AV_CODEC_ID_AC3},
    {Family::kMp4, AV_CODEC_ID_EAC3},
    {Family::kMp4, AV_CODEC_ID_DTS},
    {Family::kMp4, AV_CODEC_ID_ALAC},
    {Family::kMp4, AV_CODEC_ID_OPUS},

    {Family::kQuickTime, AV_CODEC_ID_H264},
    {Family::kQuickTime, AV_CODEC_ID_HEVC},
    {Family::kQuickTime, AV_CODEC_ID_MPEG4},
    {Family::kQuickTime, AV_CODEC_ID_PRORES},
    {Family::kQuickTime, AV_CODEC_ID_MJPEG},
    {Family::kQuickTime, AV_CODEC_ID_DVVIDEO},
    {Family::kQuickTime, AV_CODEC_ID_MPEG1VIDEO},
    {Family::kQuickTime, AV_CODEC_ID_MPEG2VIDEO},
    {Family::kQuickTime, AV_CODEC_ID_H263},
    {Family::kQuickTime, AV_CODEC_ID_AAC},
    {Family::kQuickTime, AV_CODEC_ID_MP3},
    {Family::kQuickTime, AV_CODEC_ID_AC3},
    {Family::kQuickTime, AV_CODEC_ID_EAC3},
    {Family::kQuickTime, AV_CODEC_ID_ALAC},
    {Family::kQuickTime, AV_CODEC_ID_PCM_S16LE},
    {Family::kQuickTime, AV_CODEC_ID_PCM_S16BE},
    {Family::kQuickTime, AV_CODEC_ID_PCM_S24LE},
    {Family::kQuickTime, AV_CODEC_ID_PCM_S24BE},
    {Family::kQuickTime, AV_CODEC_ID_PCM_S32LE},
    {Family::kQuickTime, AV_CODEC_ID_PCM_S32BE},
    {Family::kQuickTime, AV_CODEC_ID_PCM_F32LE},
    {Family::kQuickTime, AV_CODEC_ID_PCM_F32BE},
    {Family::kQuickTime, AV_CODEC_ID_PCM_U8},

    {Family::kDeviceMp4, AV_CODEC_ID_H264},
    {Family::kDeviceMp4, AV_CODEC_ID_MPEG4},
    {Family::kDeviceMp4, AV_CODEC_ID_H263},
    {Family::kDeviceMp4, AV_CODEC_ID_AAC},
    {Family::kDeviceMp4, AV_CODEC_ID_AMR_NB},
    {Family::kDeviceMp4, AV_CODEC_ID_AMR_WB},
    {Family::kDeviceMp4, AV_CODEC_ID_ALAC},
    {Family::kDeviceMp4, AV_CODEC_ID_AC3},

    {Family::kMatroska, AV_CODEC_ID_H264},
    {Family::kMatroska, AV_CODEC_ID_HEVC},
    {Family::kMatroska, AV_CODEC_ID_MPEG4},
    {Family::kMatroska, AV_CODEC_ID_MSMPEG4V3},
    {Family::kMatroska, AV_CODEC_ID_WMV1},
    {Family::kMatroska, AV_CODEC_ID_WMV2},
    {Family::kMatroska, AV_CODEC_ID_WMV3},
    {Family::kMatroska, AV_CODEC_ID_VC1},
    {Family::kMatroska, AV_CODEC_ID_MPEG1VIDEO},
    {Family::kMatroska, AV_CODEC_ID_MPEG2VIDEO},
    {Family::kMatroska, AV_CODEC_ID_VP8},
    {Family::kMatroska, AV_CODEC_ID_VP9},
    {Family::kMatroska, AV_CODEC_ID_AV1},
    {Family::kMatroska, AV_CODEC_ID_THEORA},
    {Family::kMatroska, AV_CODEC_ID_MJPEG},
    {Family::kMatroska, AV_CODEC_ID_FFV1},
    {Family::kMatroska, AV_CODEC_ID_PRORES},
    {Family::kMatroska, AV_CODEC_ID_AAC},
    {Family::kMatroska, AV_CODEC_ID_MP3},
    {Family::kMatroska, AV_CODEC_ID_MP2},
    {Family::kMatroska, AV_CODEC_ID_MP1},
    {Family::kMatroska, AV_CODEC_ID_AC3},
    {Family::kMatroska, AV_CODEC_ID_EAC3},
    {Family::kMatroska, AV_CODEC_ID_DTS},
    {Family::kMatroska, AV_CODEC_ID_TRUEHD},
    {Family::kMatroska, AV_CODEC_ID_FLAC},
    {Family::kMatroska, AV_CODEC_ID_OPUS},
    {Family::kMatroska, AV_CODEC_ID_VORBIS},
    {Family::kMatroska, AV_CODEC_ID_ALAC},
    {Family::kMatroska, AV_CODEC_ID_WAVPACK},
    {Family::kMatroska, AV_CODEC_ID_WMAV1},
    {Family::kMatroska, AV_CODEC_ID_WMAV2},
    {Family::kMatroska, AV_CODEC_ID_WMAPRO},
    {Family::kMatroska, AV_CODEC_ID_PCM_S16LE},
    {Family::kMatroska, AV_CODEC_ID_PCM_S16BE},
    {Family::kMatroska, AV_CODEC_ID_PCM_S24LE},
    {Family::kMatroska, AV_CODEC_ID_PCM_S24BE},
    {Family::kMatroska, AV_CODEC_ID_PCM_S32LE},
    {Family::kMatroska, AV_CODEC_ID_PCM_S32BE},
    {Family::kMatroska, AV_CODEC_ID_PCM_F32LE},
    {Family::kMatroska, AV_CODEC_ID_PCM_F64LE},
    {Family::kMatroska, AV_CODEC_ID_PCM_U8},

    {Family::kWebm, AV_CODEC_ID_VP8},
    {Family::kWebm, AV_CODEC_ID_VP9},
    {Family::kWebm, AV_CODEC_ID_AV1},
    {Family::kWebm, AV_CODEC_ID_VORBIS},
    {Family::kWebm, AV_CODEC_ID_OPUS},
};

bool Listed(Family family, AVCodecID codec) {
  return std::ranges::any_of(kCarriedCodecs, [&](const CarriedCodec& row) {
    return row.family == family && row.codec == codec;
  });
}

// H.264 at about the quality of the H.264 presets' constant quality, and
// AAC at 160 kbit/s for stereo; WebM takes VP9 and Opus at the WebM
// preset's.
constexpr FallbackEncoding kH264{.codec = AV_CODEC_ID_H264,
                                 .encoderName = "libx264",
                                 .constantQuality = 20,
                                 .pixelFormat = AV_PIX_FMT_YUV420P};
constexpr FallbackEncoding kAac{
    .codec = AV_CODEC_ID_AAC, .encoderName = "aac", .bitRatePerChannel = 80'000};
constexpr FallbackEncoding kVp9{.codec = AV_CODEC_ID_VP9,
                                .encoderName = "libvpx-vp9",
                                .constantQuality = 32,
                                .pixelFormat = AV_PIX_FMT_YUV420P};
constexpr FallbackEncoding kOpus{
    .codec = AV_CODEC_ID_OPUS, .encoderName = "libopus", .bitRatePerChannel = 64'000};

struct StoredSideData {
  Family family;
  AVPacketSideDataType type;
};

// What each family stores beside a stream, as its muxer writes it at normal
// compliance (MP4 keeps a stereo layout and a spherical mapping only as an
// experiment; Matroska has no place for a display matrix).
constexpr StoredSideData kStoredSideData[] = {
    {Family::kMp4, AV_PKT_DATA_DISPLAYMATRIX},
    {Family::kMp4, AV_PKT_DATA_MASTERING_DISPLAY_METADATA},
    {Family::kMp4, AV_PKT_DATA_CONTENT_LIGHT_LEVEL},
    {Family::kQuickTime, AV_PKT_DATA_DISPLAYMATRIX},
    {Family::kQuickTime, AV_PKT_DATA_MASTERING_DISPLAY_METADATA},
    {Family::kQuickTime, AV_PKT_DATA_CONTENT_LIGHT_LEVEL},
    {Family::kDeviceMp4, AV_PKT_DATA_DISPLAYMATRIX},
    {Family::kMatroska, AV_PKT_DATA_STEREO3D},
    {Family::kMatroska, AV_PKT_DATA_SPHERICAL},
    {Family::kMatroska, AV_PKT_DATA_MASTERING_DISPLAY_METADATA},
    {Family::kMatroska, AV_PKT_DATA_CONTENT_LIGHT_LEVEL},
    {Family::kMatroska, AV_PKT_DATA_DOVI_CONF},
    {Family::kWebm, AV_PKT_DATA_STEREO3D},
    {Family::kWebm, AV_PKT_DATA_SPHERICAL},
    {Family::kWebm, AV_PKT_DATA_MASTERING_DISPLAY_METADATA},
    {Family::kWebm, AV_PKT_DATA_CONTENT_LIGHT_LEVEL},
};

struct ShownSideData {
  AVPacketSideDataType type;
  const char* name;
};

// The stream side data that changes how a stream is shown.
constexpr ShownSideData kShownSideData[] = {
    {AV_PKT_DATA_DISPLAYMATRIX, "display matrix"},
    {AV_PKT_DATA_STEREO3D, "stereo 3D layout"},
    {AV_PKT_DATA_SPHERICAL, "spherical video mapping"},
    {AV_PKT_DATA_MASTERING_DISPLAY_METADATA, "HDR mastering display metadata"},
    {AV_PKT_DATA_CONTENT_LIGHT_LEVEL, "HDR content light level"},
    {AV_PKT_DATA_DOVI_CONF, "Dolby Vision configuration"},
};

}  // namespace

bool MuxerHolds(const AVOutputFormat& muxer, AVCodecID codec) {
  return lav::avformat_query_codec(&muxer, codec, FF_COMPLIANCE_NORMAL) != 0;
}

bool CarriesPlayably(const AVOutputFormat& muxer, AVCodecID codec) {
  const Family family = FamilyOf(muxer);
  if (family != Family::kOther && !Listed(family, codec)) return false;
  // The Matroska muxer answers only for the codecs with Matroska codec ids
  // of their own; it writes the listed others (Windows Media) under their
  // Windows codec tags all the same.
  if (family == Family::kMatroska) {
    return lav::avformat_query_codec(&muxer, codec, FF_COMPLIANCE_UNOFFICIAL) != 0;
  }
  return MuxerHolds(muxer, codec);
}

const FallbackEncoding* FallbackEncodingFor(const AVOutputFormat& muxer, AVMediaType type) {
  const bool video = type == AVMEDIA_TYPE_VIDEO;
  if (!video && type != AVMEDIA_TYPE_AUDIO) return nullptr;
  const bool webm = FamilyOf(muxer) == Family::kWebm;
  const FallbackEncoding& fallback = video ? (webm ? kVp9 : kH264) : (webm ? kOpus : kAac);
  return CarriesPlayably(muxer, fallback.codec) ? &fallback : nullptr;
}

const char* SideDataLostIn(const AVOutputFormat& muxer, AVPacketSideDataType type) {
  const auto shown = std::ranges::find(kShownSideData, type, &ShownSideData::type);
  if (shown == std::end(kShownSideData)) return nullptr;
  const Family family = FamilyOf(muxer);
  const bool stored = std::ranges::any_of(kStoredSideData, [&](const StoredSideData& row) {
    return row.family == family && row.type == type;
  });
  return stored ? nullptr : shown->name;
}

}  // namespace ombrel
