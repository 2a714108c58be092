// The probe's list of tracks: every stream of a file with its kind, codec,
// language, title, flags and what its kind adds, as a user choosing sound
// and subtitles needs them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "probe/track_reading.h"
#include "probe_test.h"
#include "support/temp_folder.h"
#include "support/track_rich_clip.h"
#include "synthetic_context.h"

namespace ombrel {
namespace {

using testing::ProbeTest;
using ProbeTrackListTest = ProbeTest;
using Kind = ProbeTrackKind;
using Form = ProbeSubtitleForm;

// Every field on one line, so that a difference shows which.
std::string Described(const ProbeTrack& track) {
  // ExpectTracks compares nothing but this text, so a field of ProbeTrack that is missing here can
  // differ without failing a test. Kind and subtitle form appear as their enum numbers.
  std::ostringstream text;
  text << "#" << track.index << " kind " << static_cast<int>(track.kind) << " " << track.codec
       << " lang '" << track.language << "' title '" << track.title << "' default "
       << track.isDefault << " forced " << track.forced << " " << track.width << "x" << track.height
       << " rate " << track.frameRateNum << "/" << track.frameRateDen << " channels "
       << track.channels << " '" << track.channelLayout << "' " << track.sampleRate << " Hz form "
       << static_cast<int>(track.subtitleForm) << " cues " << track.cueCount;
  return text.str();
}

// This and the next two helpers set only what belongs to their kind. The rest keeps ProbeTrack's
// defaults, so a comparison also fails when, say, a picture track reports channels. The frame rate
// is a whole number here, hence the denominator of 1.
ProbeTrack Picture(int index, const char* codec, int width, int height, int rate) {
  ProbeTrack track;
  track.index = index;
  track.kind = Kind::kVideo;
  track.codec = codec;
  track.width = width;
  track.height = height;
  track.frameRateNum = rate;
  track.frameRateDen = 1;
  return track;
}

// The channel count comes before the sample rate; both are ints, so swapped arguments would still
// compile.
ProbeTrack Sound(int index, const char* codec, const char* layout, int channels, int rate) {
  ProbeTrack track;
  track.index = index;
  track.kind = Kind::kAudio;
  track.codec = codec;
  track.channelLayout = layout;
  track.channels = channels;
  track.sampleRate = rate;
  return track;
}

// A cue count of -1 stands for a container that does not state one.
ProbeTrack Subtitles(int index, const char* codec, Form form, int64_t cues) {
  ProbeTrack track;
  track.index = index;
  track.kind = Kind::kSubtitle;
  track.codec = codec;
  track.subtitleForm = form;
  track.cueCount = cues;
  return track;
}

// Works on its own copy and returns it, so it can wrap the result of any of the three helpers
// above.
ProbeTrack Tagged(ProbeTrack track, const char* language, const char* title, bool isDefault,
                  bool forced) {
  track.language = language;
  track.title = title;
  track.isDefault = isDefault;
  track.forced = forced;
  return track;
}

void ExpectTracks(const std::vector<ProbeTrack>& listed, const std::vector<ProbeTrack>& expected) {
  // Both lists are indexed together below, so a different length has to stop here. The assertion
  // leaves this function, not the test that called it.
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Described(listed[i]), Described(expected[i]));
  }
}

TEST_F(ProbeTrackListTest, ListsEverySoundAndSubtitleTrackWithItsTags) {
  testing::TempFolder folder;
  const std::filesystem::path clip = folder / "film.mkv";
  testing::WriteTrackRichClip(clip);
  ASSERT_TRUE(probe.LoadFile(clip.string())) << probe.LastError();
  // The expected tracks stand in stream order, as ExpectTracks pairs them by position. Only the
  // first subtitle track has a stated count, 2; the second must give -1 instead of 0.
  ExpectTracks(probe.GetTracks(),
               {Tagged(Picture(0, "mpeg4", 160, 120, 25), "eng", "Feature", true, false),
                Tagged(Sound(1, "ac3", "5.1(side)", 6, 48000), "eng", "English 5.1", true, false),
                Tagged(Sound(2, "aac", "stereo", 2, 48000), "fra", "Français", false, true),
                Tagged(Sound(3, "aac", "stereo", 2, 48000), "eng", "Commentary", false, false),
                // The count from Matroska's statistics tag.
                Tagged(Subtitles(4, "subrip", Form::kText, 2), "eng", "English", true, false),
                Tagged(Subtitles(5, "ass", Form::kText, -1), "fra", "Forcés", false, true)});
}

// The kinds beside pictures, sound and text subtitles, in the generator's
// files.
TEST_F(ProbeTrackListTest, TellsPictureSubtitlesCoversAndAttachmentsApart) {
  const struct {
    const char* name;
    int index;
    Kind kind;
    const char* codec;
    Form form;
  } cases[] = {
      {fixtures::kBitmapSubtitles, 1, Kind::kSubtitle, "dvd_subtitle", Form::kPicture},
      {fixtures::kManyStreams, 3, Kind::kSubtitle, "subrip", Form::kText},
      {fixtures::kManyStreams, 4, Kind::kAttachment, "ttf", Form::kUnknown},
      {fixtures::kMp3WithCover, 1, Kind::kCoverPicture, "png", Form::kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(c.index));
    ASSERT_TRUE(Loaded(c.name));
    const std::vector<ProbeTrack> tracks = probe.GetTracks();
    // Covers and attachments have entries too. With one track per stream, a stream's index is also
    // its position in the list, which the lookup below relies on.
    ASSERT_EQ(static_cast<int>(tracks.size()), probe.StreamCount());
    ASSERT_LT(c.index, static_cast<int>(tracks.size()));
    const ProbeTrack& track = tracks[c.index];
    EXPECT_EQ(track.index, c.index);
    EXPECT_EQ(track.kind, c.kind);
    EXPECT_EQ(track.codec, c.codec);
    EXPECT_EQ(track.subtitleForm, c.form);
  }
}

// Where a container says how many cues a subtitle track holds: the stream's
// frame count (MP4's sample count), else Matroska's statistics tag, whose
// name may carry its language.
TEST_F(ProbeTrackListTest, CountsCuesWhereTheContainerSays) {
  // A positive frame count wins: 12 beside a tag of 7 gives 12. At 0 the tag decides, and one that
  // is no number or is negative gives -1, as does having no tag. The "-eng" name is found although
  // the stream itself is given no language.
  const struct {
    int64_t frameCount;
    const char* tag;  // nullptr: none
    const char* value;
    int64_t expected;
  } cases[] = {
      {12, nullptr, nullptr, 12},
      {12, "NUMBER_OF_FRAMES", "7", 12},
      {0, "NUMBER_OF_FRAMES", "7", 7},
      {0, "NUMBER_OF_FRAMES-eng", "7", 7},
      {0, "NUMBER_OF_FRAMES", "seven", -1},
      {0, "NUMBER_OF_FRAMES", "-3", -1},
      {0, nullptr, nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frameCount) + " " + (c.tag != nullptr ? c.tag : "no tag"));
    FormatContextPtr context = testing::ContextWithStreams({AVMEDIA_TYPE_SUBTITLE});
    AVStream& stream = *context->streams[0];
    stream.nb_frames = c.frameCount;
    if (c.tag != nullptr) lav::av_dict_set(&stream.metadata, c.tag, c.value, 0);
    // The same stream is read twice, directly and through the track list, so the test also fails
    // if ReadTracks drops or changes the count.
    EXPECT_EQ(StatedCueCount(stream), c.expected);
    EXPECT_EQ(ReadTracks(*context).at(0).cueCount, c.expected);
  }
}

// Sound whose channels the file counts without placing them has no layout
// to show.
TEST_F(ProbeTrackListTest, ChannelsWithoutALayoutAreOnlyCounted) {
  // The unspecified order means that the number of channels is known but not their positions.
  // FFmpeg would describe such a layout as "6 channels"; the probe must leave the text empty, so
  // that a count is not shown as if it were a layout.
  FormatContextPtr context = testing::ContextWithStreams({AVMEDIA_TYPE_AUDIO});
  AVCodecParameters& sound = *context->streams[0]->codecpar;
  sound.ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
  sound.ch_layout.nb_channels = 6;
  // With at(), an empty list throws and fails the test instead of being read past its end.
  const ProbeTrack track = ReadTracks(*context).at(0);
  EXPECT_EQ(track.channels, 6);
  EXPECT_EQ(track.channelLayout, "");
}

}  // namespace
}  // namespace ombrel
