// The timestamp stage of a copied stream: which packets it holds back, and
// the times it lets them out with. The streams here have no parser, so the
// packets' own times tell B-pictures (shown when decoded) from the others,
// as MPEG program streams give them; times count in frames.
#include "engine/transcode/copy_timestamps.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/bound_libraries.h"

namespace ombrel {
namespace {

constexpr int64_t kNone = AV_NOPTS_VALUE;

struct PacketIn {
  int64_t dts;
  int64_t pts;
  int released;  // packets the stage lets out right after it takes this one
};

struct Times {
  int64_t dts;
  int64_t pts;
  friend bool operator==(const Times&, const Times&) = default;
};

void PrintTo(const Times& times, std::ostream* stream) {
  *stream << "dts " << times.dts << " pts " << times.pts;
}

struct StageCase {
  const char* name;
  int videoDelay;  // pictures reordered: 0 for none
  bool strictOrder;
  std::vector<PacketIn> in;
  int releasedAtEnd;
  std::vector<Times> out;  // in the order let out
};

void PrintTo(const StageCase& stageCase, std::ostream* stream) { *stream << stageCase.name; }

const StageCase kCases[] = {
    // I B B P B B, the presentation times of the first I and of the
    // B-pictures stored, of the P-pictures not: a P-picture is shown when
    // the next P-picture is decoded, the last after the last picture.
    {"ProgramStreamWithBPictures",
     1,
     true,
     {{-1, 0, 1}, {0, kNone, 0}, {1, 1, 0}, {2, 2, 0}, {3, kNone, 3}, {4, 4, 0}, {5, 5, 0}},
     3,
     {{-1, 0}, {0, 3}, {1, 1}, {2, 2}, {3, 6}, {4, 4}, {5, 5}}},
    // A DVD opening without B-pictures: each picture shows when the next
    // is decoded.
    {"ReferencePicturesOnly",
     1,
     true,
     {{0, 1, 1}, {1, kNone, 0}, {2, kNone, 1}, {3, 4, 2}, {4, kNone, 0}},
     1,
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
    // Without reordering nothing waits: every packet shows when decoded.
    {"NoReordering",
     0,
     true,
     {{0, kNone, 1}, {1, kNone, 1}, {2, 2, 1}},
     0,
     {{0, 0}, {1, 1}, {2, 2}}},
    // More B-pictures behind a waiting picture than the stage first has
    // room for: none is lost, none overtakes it.
    {"LongRunOfBPictures",
     1,
     true,
     {{0, kNone, 0},
      {1, 1, 0},
      {2, 2, 0},
      {3, 3, 0},
      {4, 4, 0},
      {5, 5, 0},
      {6, 6, 0},
      {7, 7, 0},
      {8, 8, 0},
      {9, kNone, 9}},
     1,
     {{0, 9}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 10}}},
    // Sound whose demuxer repeated a decoding time: the muxer takes no two
    // alike, so the packet moves one tick on.
    {"RepeatedDecodingTimeMovesOn",
     0,
     true,
     {{0, 0, 1}, {10, 10, 1}, {10, 10, 1}, {20, 20, 1}},
     0,
     {{0, 0}, {10, 10}, {11, 11}, {20, 20}}},
    // A muxer that takes equal decoding times gets them; one going back
    // comes up to the one before.
    {"DecodingTimeGoingBackComesUp",
     0,
     false,
     {{0, 0, 1}, {10, 10, 1}, {10, 10, 1}, {9, 9, 1}},
     0,
     {{0, 0}, {10, 10}, {10, 10}, {10, 10}}},
    // A stream that steps back further (files joined end to end, their
    // times kept) is left to the muxer to refuse.
    {"FarStepBackIsLeftAsItIs",
     0,
     true,
     {{0, 0, 1}, {10, 10, 1}, {3, 3, 1}, {11, 11, 1}},
     0,
     {{0, 0}, {10, 10}, {3, 3}, {11, 11}}},
};

class CopyTimestampsTest : public testing::BoundLibrariesTest,
                           public ::testing::WithParamInterface<StageCase> {};

TEST_P(CopyTimestampsTest, HoldsWhatWaitsAndLetsItOutWithValidTimes) {
  const StageCase& stageCase = GetParam();
  AVCodecParameters stream{};
  stream.codec_type = AVMEDIA_TYPE_VIDEO;
  stream.codec_id = AV_CODEC_ID_NONE;
  stream.video_delay = stageCase.videoDelay;
  CopyTimestamps stage(stream, stageCase.strictOrder);
  PacketPtr packet(lav::av_packet_alloc());
  std::vector<Times> out;
  const auto popAll = [&stage, &out] {
    int released = 0;
    while (AVPacket* ready = stage.Pop()) {
      out.push_back({ready->dts, ready->pts});
      lav::av_packet_unref(ready);
      ++released;
    }
    return released;
  };
  for (size_t index = 0; index < stageCase.in.size(); ++index) {
    const PacketIn& in = stageCase.in[index];
    packet->dts = in.dts;
    packet->pts = in.pts;
    packet->duration = 1;
    stage.Push(*packet);
    EXPECT_EQ(popAll(), in.released) << "after packet " << index;
  }
  stage.Finish();
  EXPECT_EQ(popAll(), stageCase.releasedAtEnd) << "at the end";
  EXPECT_EQ(out, stageCase.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyTimestampsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ombrel
