// A source of odd width and height (as some cameras and web clips are):
// encoders whose colour is sampled once per two pixels refuse odd sides, so
// the output takes the even size just below, keeping the display aspect.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture_catalogue.h"
#include "support/decoded_streams.h"
#include "support/one_stream_file.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr int kOddWidth = 321;
constexpr int kOddHeight = 241;

// 2 s of grey pictures at 25 fps, lossless (FFV1 takes odd sides).
void WriteOddSizedClip(const fs::path& file) {
  const AVCodec* codec = lav::avcodec_find_encoder_by_name("ffv1");
  ASSERT_NE(codec, nullptr);
  CodecContextPtr encoder(lav::avcodec_alloc_context3(codec));
  encoder->width = kOddWidth;
  encoder->height = kOddHeight;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = {1, fixtures::kFrameRate};
  encoder->thread_count = 1;
  ASSERT_GE(lav::avcodec_open2(encoder.get(), codec, nullptr), 0);
  testing::OneStreamFile output(file, *encoder);
  FramePtr picture(lav::av_frame_alloc());
  picture->format = encoder->pix_fmt;
  picture->width = kOddWidth;
  picture->height = kOddHeight;
  ASSERT_GE(lav::av_frame_get_buffer(picture.get(), 0), 0);
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? kOddHeight : (kOddHeight + 1) / 2;
    std::memset(picture->data[plane], plane == 0 ? 100 : 128,
                static_cast<size_t>(picture->linesize[plane]) * rows);
  }
  for (int index = 0; index < fixtures::kFrameCount; ++index) {
    picture->pts = index;
    output.Encode(*encoder, picture.get());
  }
  output.Encode(*encoder, nullptr);
  output.Finish();
}

using PictureSizeTest = testing::TranscodeTest;

TEST_F(PictureSizeTest, OddSidesBecomeEvenKeepingTheShape) {
  const fs::path source = folder / "odd.mkv";
  ASSERT_NO_FATAL_FAILURE(WriteOddSizedClip(source));
  for (const char* options : {"vcodec=libx264", "vcodec=mpeg4", "vcodec=mpeg2video"}) {
    SCOPED_TRACE(options);
    const fs::path output = folder / "even.mkv";
    ASSERT_EQ(Convert(source.string(), "", output, options), "");
    const testing::DecodedStreams streams = testing::DecodeEveryStream(output);
    const testing::DecodedStreamFacts* video = streams.FirstOfType(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, kOddWidth - 1);
    EXPECT_EQ(video->height, kOddHeight - 1);
    EXPECT_NEAR(video->displayAspectRatio, double{kOddWidth} / kOddHeight, 0.01);
    EXPECT_EQ(video->frameCount, fixtures::kFrameCount);
    fs::remove(output);
  }
}

}  // namespace
}  // namespace ombrel
