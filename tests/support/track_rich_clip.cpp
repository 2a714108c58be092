/*
 * Writes a Matroska clip of about one second with one video track, three silent sound tracks and
 * two subtitle tracks, differing in language, title and disposition. The lists from Sounds and
 * Subtitles drive ClipWriter, which adds the streams, writes the header, then encodes or copies in
 * one track after another and ends with the trailer. Because whole tracks follow each other, it
 * relies on the muxer's interleaving to put the packets in order of time. The streams belong to
 * the one format context, which the other steps share.
 */
#include "support/track_rich_clip.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "binding/library_objects.h"
#include "binding/media_libraries.h"
#include "support/media_input.h"

namespace ombrel::testing {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrameRate = 25;
constexpr int kPictures = 25;  // 1 s
constexpr int kSampleRate = 48000;
constexpr double kSoundSeconds = 1.0;
constexpr AVRational kMilliseconds{1, 1000};

// Becomes the ASS stream's private data: styles but no events, as those travel in packets. The cue
// in Subtitles names the style Sign, so the two must agree. Colours are written &HAABBGGRR, which
// makes &H0000FFFF opaque yellow; alignment 8 is top centre.
constexpr char kAssHeader[] =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\nPlayResY: 288\r\n\r\n"
    "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Sign,DejaVu Sans,24,&H0000FFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,"
    "0,0,1,2,0,8,10,10,10,1\r\n\r\n"
    "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
    "Text\r\n";

void Check(int result, const std::string& step) {
  if (result < 0) throw MediaError(step + " failed (" + std::to_string(result) + ")");
}

// The encoder named here must accept planar float samples at 48 kHz, because AddSound sets that
// for every plan.
struct SoundPlan {
  const char* encoder;
  AVChannelLayout layout;
  const char* language;
  const char* title;
  int disposition;
};

// Times count from the start of the clip; the packet's duration is endMs - startMs, so the end
// must not come first.
struct CuePlan {
  int startMs;
  int endMs;
  std::string data;  // the packet: the text, or an ASS event without its times
};

// The pointers are borrowed from literals and constants that last as long as the program;
// AddSubtitles copies what they point to.
struct SubtitlePlan {
  AVCodecID codec;
  const char* header;  // the codec's private data; nullptr: none
  const char* language;
  const char* title;
  int disposition;
  const char* statedCueCount;  // Matroska's NUMBER_OF_FRAMES-eng; nullptr: none
  std::vector<CuePlan> cues;
};

std::vector<SoundPlan> Sounds() {
  // Two tracks share the language "eng", so language alone does not pick one out; title, layout
  // and disposition differ.
  return {{"ac3", AV_CHANNEL_LAYOUT_5POINT1, "eng", "English 5.1", AV_DISPOSITION_DEFAULT},
          {"aac", AV_CHANNEL_LAYOUT_STEREO, "fra", "Français", AV_DISPOSITION_FORCED},
          {"aac", AV_CHANNEL_LAYOUT_STEREO, "eng", "Commentary", 0}};
}

std::vector<SubtitlePlan> Subtitles() {
  // The stated count "2" matches the two cues below it and must be changed with them. The ASS
  // packet's fields are read order, layer, style, name, three margins, effect and text, so
  // "0,0,Sign,,0,0,0,," leaves name and effect empty.
  return {{AV_CODEC_ID_SUBRIP,
           nullptr,
           "eng",
           "English",
           AV_DISPOSITION_DEFAULT,
           "2",
           {{200, 400, "First"}, {500, 700, "Second"}}},
          {AV_CODEC_ID_ASS,
           kAssHeader,
           "fra",
           "Forcés",
           AV_DISPOSITION_FORCED,
           nullptr,
           {{300, 600, "0,0,Sign,,0,0,0,,{\\b1}Attention"}}}};
}

class ClipWriter {
 public:
  explicit ClipWriter(const std::filesystem::path& file) : file_(file) {
    AVFormatContext* allocated = nullptr;
    // The format is named outright, so the file's extension has no say in it.
    Check(lav::avformat_alloc_output_context2(&allocated, nullptr, "matroska", file.c_str()),
          "creating " + file.string());
    context_.reset(allocated);
    packet_.reset(lav::av_packet_alloc());
    if (!packet_) throw MediaError("cannot allocate a packet");
  }
  ClipWriter(const ClipWriter&) = delete;
  ClipWriter& operator=(const ClipWriter&) = delete;
  // Runs before the members are destroyed, so the context is still there. It also closes the file
  // when Write throws halfway.
  ~ClipWriter() {
    if (context_ && context_->pb != nullptr) lav::avio_closep(&context_->pb);
  }

  // The order matters: the header describes the streams, so each must be added, and its encoder
  // opened, before it is written; packets may only follow it. Subtitle plans and streams are
  // paired by index.
  void Write() {
    AddVideo();
    for (const SoundPlan& sound : Sounds()) AddSound(sound);
    const std::vector<SubtitlePlan> subtitles = Subtitles();
    std::vector<AVStream*> subtitleStreams;
    for (const SubtitlePlan& plan : subtitles) subtitleStreams.push_back(AddSubtitles(plan));
    Check(lav::avio_open(&context_->pb, file_.c_str(), AVIO_FLAG_WRITE),
          "opening " + file_.string());
    Check(lav::avformat_write_header(context_.get(), nullptr), "writing the header");
    EncodePictures();
    for (std::size_t i = 0; i < encoders_.size(); ++i) EncodeSound(i);
    for (std::size_t i = 0; i < subtitles.size(); ++i) WriteCues(subtitles[i], *subtitleStreams[i]);
    Check(lav::av_write_trailer(context_.get()), "writing the trailer");
  }

 private:
  // The encoder is owned here; the stream belongs to context_ and is only pointed to.
  struct Encoded {
    CodecContextPtr encoder;
    AVStream* stream;
  };

  AVStream* NewStream(const char* language, const char* title, int disposition) {
    AVStream* stream = lav::avformat_new_stream(context_.get(), nullptr);
    if (stream == nullptr) throw MediaError("cannot add a stream");
    lav::av_dict_set(&stream->metadata, "language", language, 0);
    lav::av_dict_set(&stream->metadata, "title", title, 0);
    stream->disposition = disposition;
    return stream;
  }

  // describe(encoder) sets what the encoder makes before it is opened.
  template <typename Describe>
  Encoded OpenEncoder(const char* name, AVStream* stream, const Describe& describe) {
    const AVCodec* codec = lav::avcodec_find_encoder_by_name(name);
    if (codec == nullptr) throw MediaError(std::string("no encoder ") + name);
    CodecContextPtr encoder(lav::avcodec_alloc_context3(codec));
    if (!encoder) throw MediaError("cannot allocate an encoder");
    describe(*encoder);
    // Such containers keep the codec's headers once, in the stream's private data. The flag has to
    // be set before avcodec_open2, which then fills extradata for the parameters copied below.
    if ((context_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
      encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    Check(lav::avcodec_open2(encoder.get(), codec, nullptr), std::string("opening ") + name);
    Check(lav::avcodec_parameters_from_context(stream->codecpar, encoder.get()),
          "describing a stream");
    // A suggestion the muxer may replace while writing the header, which is why Drain rescales
    // every packet.
    stream->time_base = encoder->time_base;
    return {std::move(encoder), stream};
  }

  void AddVideo() {
    AVStream* stream = NewStream("eng", "Feature", AV_DISPOSITION_DEFAULT);
    video_ = OpenEncoder("mpeg4", stream, [](AVCodecContext& encoder) {
      encoder.width = kWidth;
      encoder.height = kHeight;
      encoder.pix_fmt = AV_PIX_FMT_YUV420P;
      encoder.time_base = {1, kFrameRate};
      encoder.framerate = {kFrameRate, 1};
    });
    stream->avg_frame_rate = {kFrameRate, 1};
  }

  void AddSound(const SoundPlan& plan) {
    AVStream* stream = NewStream(plan.language, plan.title, plan.disposition);
    encoders_.push_back(OpenEncoder(plan.encoder, stream, [&plan](AVCodecContext& encoder) {
      encoder.sample_rate = kSampleRate;
      encoder.sample_fmt = AV_SAMPLE_FMT_FLTP;
      encoder.time_base = {1, kSampleRate};
      Check(lav::av_channel_layout_copy(&encoder.ch_layout, &plan.layout), "a layout");
    }));
  }

  // No encoder is involved: the stream is described by hand, and WriteCues supplies ready-made
  // packets.
  AVStream* AddSubtitles(const SubtitlePlan& plan) {
    AVStream* stream = NewStream(plan.language, plan.title, plan.disposition);
    stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    stream->codecpar->codec_id = plan.codec;
    stream->time_base = kMilliseconds;
    if (plan.header != nullptr) {
      const std::size_t size = std::strlen(plan.header);
      // The stream's parameters free extradata with the library's own deallocator, so it must come
      // from the library's allocator. The zeroed padding is for parsers that read past the end,
      // and is not counted in extradata_size.
      auto* data = static_cast<uint8_t*>(lav::av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
      if (data == nullptr) throw MediaError("cannot allocate a subtitle header");
      std::memcpy(data, plan.header, size);
      stream->codecpar->extradata = data;
      stream->codecpar->extradata_size = static_cast<int>(size);
    }
    if (plan.statedCueCount != nullptr) {
      lav::av_dict_set(&stream->metadata, "NUMBER_OF_FRAMES-eng", plan.statedCueCount, 0);
    }
    return stream;
  }

  // Takes what the encoder has ready. EAGAIN means it wants another frame, and EOF that a flush is
  // complete; both are normal ends. Calling this after each send makes room for the next frame.
  void Drain(Encoded& encoded) {
    for (;;) {
      const int result = lav::avcodec_receive_packet(encoded.encoder.get(), packet_.get());
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
      Check(result, "encoding");
      // Picture 3 in 1/25 becomes 120 if the stream counts milliseconds.
      lav::av_packet_rescale_ts(packet_.get(), encoded.encoder->time_base,
                                encoded.stream->time_base);
      packet_->stream_index = encoded.stream->index;
      // The call takes over the packet's data and leaves packet_ blank, ready for the next round.
      Check(lav::av_interleaved_write_frame(context_.get(), packet_.get()), "writing a packet");
    }
  }

  void EncodePictures() {
    AVCodecContext& encoder = *video_.encoder;
    FramePtr frame(lav::av_frame_alloc());
    if (!frame) throw MediaError("cannot allocate a frame");
    frame->format = encoder.pix_fmt;
    frame->width = encoder.width;
    frame->height = encoder.height;
    Check(lav::av_frame_get_buffer(frame.get(), 0), "allocating a picture");
    // Grey runs from 40 up to 40 + 24 * 4 = 136.
    for (int picture = 0; picture < kPictures; ++picture) {
      // The encoder may still hold the previous picture's buffer; in that case the frame gets a
      // new one instead of changing it underneath.
      Check(lav::av_frame_make_writable(frame.get()), "making a picture writable");
      // A grey that brightens, so that no two pictures are the same.
      std::memset(frame->data[0], 40 + picture * 4, frame->linesize[0] * kHeight);
      // 128 is neutral chroma. In 4:2:0 these planes have half the rows, 60 for a height of 120.
      std::memset(frame->data[1], 128, frame->linesize[1] * kHeight / 2);
      std::memset(frame->data[2], 128, frame->linesize[2] * kHeight / 2);
      frame->pts = picture;
      Check(lav::avcodec_send_frame(&encoder, frame.get()), "encoding a picture");
      Drain(video_);
    }
    // A null frame marks the end of input, so that the encoder gives up the packets it was holding
    // back.
    Check(lav::avcodec_send_frame(&encoder, nullptr), "flushing the pictures");
    Drain(video_);
  }

  void EncodeSound(std::size_t which) {
    Encoded& encoded = encoders_[which];
    AVCodecContext& encoder = *encoded.encoder;
    FramePtr frame(lav::av_frame_alloc());
    if (!frame) throw MediaError("cannot allocate a frame");
    frame->format = encoder.sample_fmt;
    // Known only once the encoder is open: 1024 samples for AAC, 1536 for AC-3.
    frame->nb_samples = encoder.frame_size;
    Check(lav::av_channel_layout_copy(&frame->ch_layout, &encoder.ch_layout), "a layout");
    Check(lav::av_frame_get_buffer(frame.get(), 0), "allocating sound");
    const int64_t samples = static_cast<int64_t>(kSoundSeconds * kSampleRate);
    // The last frame is sent whole, so the sound runs slightly past one second: AAC takes 47
    // frames (48128 samples), AC-3 32 frames (49152).
    for (int64_t at = 0; at < samples; at += encoder.frame_size) {
      Check(lav::av_frame_make_writable(frame.get()), "making sound writable");
      lav::av_samples_set_silence(frame->extended_data, 0, frame->nb_samples,
                                  frame->ch_layout.nb_channels, encoder.sample_fmt);
      frame->pts = at;
      Check(lav::avcodec_send_frame(&encoder, frame.get()), "encoding sound");
      Drain(encoded);
    }
    Check(lav::avcodec_send_frame(&encoder, nullptr), "flushing sound");
    Drain(encoded);
  }

  void WriteCues(const SubtitlePlan& plan, const AVStream& stream) {
    for (const CuePlan& cue : plan.cues) {
      PacketPtr packet(lav::av_packet_alloc());
      if (!packet) throw MediaError("cannot allocate a packet");
      // The size is the text's length without a terminating zero; the library adds its own
      // padding.
      Check(lav::av_new_packet(packet.get(), static_cast<int>(cue.data.size())), "a cue");
      std::memcpy(packet->data, cue.data.data(), cue.data.size());
      // The cue from 500 to 700 gets pts 500 and duration 200. Both are rescaled below, in case
      // the muxer changed the stream's time base.
      packet->pts = packet->dts = cue.startMs;
      packet->duration = cue.endMs - cue.startMs;
      packet->flags |= AV_PKT_FLAG_KEY;
      packet->stream_index = stream.index;
      lav::av_packet_rescale_ts(packet.get(), kMilliseconds, stream.time_base);
      Check(lav::av_interleaved_write_frame(context_.get(), packet.get()), "writing a cue");
    }
  }

  std::filesystem::path file_;
  FormatContextPtr context_;
  // Reused by Drain for each encoded packet; cues get packets of their own.
  PacketPtr packet_;
  Encoded video_;
  std::vector<Encoded> encoders_;
};

}  // namespace

// The temporary writer is destroyed at the end of the statement, so the file is closed by the time
// this returns.
void WriteTrackRichClip(const std::filesystem::path& file) { ClipWriter(file).Write(); }

}  // namespace ombrel::testing
