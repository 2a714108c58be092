// How a conversion fails: broken sources, full disks, encoders that cannot
// take their input, damaged files, and what becomes of an earlier output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "engine/opening/partial_file.h"
#include "support/loopback_server.h"
#include "support/media_input.h"
#include "support/media_summary.h"
#include "support/subtitle_cues.h"
#include "support/video_analysis.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;

constexpr const char* kStreamCopy = "vcodec=copy\nacodec=copy";
constexpr size_t kTransportPacketSize = 188;

std::string ReadBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Packets of each stream, by stream index.
std::map<int, int> CountPackets(const fs::path& file) {
  InputContextPtr input = testing::OpenMedia(file);
  std::map<int, int> counts;
  PacketPtr packet(lav::av_packet_alloc());
  while (lav::av_read_frame(input.get(), packet.get()) >= 0) {
    ++counts[packet->stream_index];
    lav::av_packet_unref(packet.get());
  }
  return counts;
}

// A top-level box of an MP4 file: where it starts and how long it is.
struct Mp4Box {
  uint64_t offset = 0;
  uint64_t size = 0;
};

uint64_t BigEndian(const std::string& bytes, uint64_t offset, int length) {
  uint64_t value = 0;
  for (int index = 0; index < length; ++index) {
    value = value << 8 | static_cast<unsigned char>(bytes[offset + index]);
  }
  return value;
}

std::optional<Mp4Box> FindTopLevelBox(const std::string& bytes, std::string_view type) {
  for (uint64_t offset = 0; offset + 16 <= bytes.size();) {
    uint64_t size = BigEndian(bytes, offset, 4);
    if (size == 1) size = BigEndian(bytes, offset + 8, 8);  // a 64-bit size follows the type
    if (size == 0) size = bytes.size() - offset;            // up to the end of the file
    if (std::string_view(bytes).substr(offset + 4, 4) == type) return Mp4Box{offset, size};
    if (size < 8) return std::nullopt;
    offset += size;
  }
  return std::nullopt;
}

// A limit on the size of every file the conversion writes, as a disk with
// that much room left, and the failure the conversion must end in.
struct FullDisk {
  const char* what;
  std::string outputOptions;
  rlim_t limitBytes;
  const char* failureStart;
};

class TranscodeFailuresTest : public testing::TranscodeTest {
 protected:
  // Converts input into output by stream copy; a test failure otherwise.
  void MakeCopy(const std::string& input, const fs::path& output,
                const std::string& outputOptions = kStreamCopy) {
    ASSERT_EQ(Convert(input, "", output, outputOptions), "") << input;
  }

  // Two disks for an MP4 output of kH264Aac. One has no room for the
  // packets; the muxer's writer holds 256 KB before it writes, more than the
  // whole file, so option "flush_packets" has every packet written as it
  // comes, as in a long conversion. The other has room for every packet but
  // not for the index an MP4 writes in its trailer, as a complete copy
  // written the same way shows.
  void FullDisks(std::vector<FullDisk>& disks) {
    const fs::path complete = folder / "complete.mp4";
    ASSERT_NO_FATAL_FAILURE(MakeCopy(fixtures::kH264Aac, complete));
    const std::optional<Mp4Box> index = FindTopLevelBox(ReadBytes(complete), "moov");
    ASSERT_TRUE(index.has_value());
    ASSERT_EQ(index->offset + index->size, fs::file_size(complete)) << "the index comes last";
    disks = {
        {"no room for the packets", std::string(kStreamCopy) + "\nflush_packets=1", 4096,
         "av_interleaved_write_frame(): File too large"},
        {"no room for the index", kStreamCopy, index->offset + index->size / 2,
         "av_write_trailer(): File too large"},
    };
  }

  // The body of a death test: converts kH264Aac into output by stream copy
  // with the process's files limited as the disk says (a write past the
  // limit fails as on a full disk). Exits 0 when the conversion failed with
  // the expected message, else 1.
  [[noreturn]] void ConvertOnAFullDisk(const fs::path& output, const FullDisk& disk) {
    signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    const rlimit limit{disk.limitBytes, disk.limitBytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
    const std::string failure = Convert(fixtures::kH264Aac, "", output, disk.outputOptions);
    std::fprintf(stderr, "conversion ended with \"%s\", finished: %d\n", failure.c_str(),
                 engine.Finished());
    std::_Exit(failure.starts_with(disk.failureStart) && !engine.Finished() ? 0 : 1);
  }
};

using TranscodeFailuresDeathTest = TranscodeFailuresTest;

// A source that breaks down midway ends the conversion there, as incomplete,
// with its name and the error; only its orderly end finishes it. Either way
// the output holds what came. The source is a transport stream, which a
// reader takes as it comes, cut at half.
TEST_F(TranscodeFailuresTest, ABrokenConnectionLeavesTheConversionIncompleteItsEndFinishesIt) {
  const fs::path stream = folder / "source.ts";
  ASSERT_NO_FATAL_FAILURE(MakeCopy(fixtures::kH264Aac, stream));
  std::string half = ReadBytes(stream);
  half.resize(half.size() / 2 / kTransportPacketSize * kTransportPacketSize);
  const struct {
    LoopbackServer::Ending ending;
    bool broken;
  } cases[] = {
      {LoopbackServer::Ending::Close, false},
      {LoopbackServer::Ending::Reset, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.broken ? "reset" : "closed");
    const LoopbackServer server(half, c.ending);
    const fs::path output = folder / "received.mkv";
    ASSERT_EQ(Open(server.Url(), "", output, kStreamCopy), "");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(engine.Finished(), !c.broken);
    const std::string reason = engine.IncompleteReason();
    if (c.broken) {
      EXPECT_TRUE(reason.starts_with("input ended early at ") &&
                  reason.find("(" + server.Url() + ": ") != std::string::npos)
          << reason;
    } else {
      EXPECT_EQ(reason, "");
    }
    const int frames = testing::DecodeVideo(output).FrameCount();
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, fixtures::kFrameCount);
    fs::remove(output);
  }
}

TEST_F(TranscodeFailuresDeathTest, AFullDiskFailsTheConversion) {
  std::vector<FullDisk> disks;
  ASSERT_NO_FATAL_FAILURE(FullDisks(disks));
  for (const FullDisk& disk : disks) {
    SCOPED_TRACE(disk.what);
    const fs::path output = folder / "output.mp4";
    EXPECT_EXIT(ConvertOnAFullDisk(output, disk), ::testing::ExitedWithCode(0), "");
    fs::remove(output);
  }
}

// A disk that is full says so, in the system's words.
TEST_F(TranscodeFailuresTest, AFullDeviceSaysThereIsNoSpaceLeft) {
  const std::string failure = Convert(fixtures::kH264Aac, "", "/dev/full",
                                      std::string(kStreamCopy) + "\nf=mpegts\nflush_packets=1");
  EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
  EXPECT_FALSE(engine.Finished());
}

// An output that exists is replaced only by a finished conversion.
TEST_F(TranscodeFailuresDeathTest, AFailedConversionKeepsTheFileItWasToReplace) {
  std::vector<FullDisk> disks;
  ASSERT_NO_FATAL_FAILURE(FullDisks(disks));
  const fs::path output = folder / "output.mp4";
  ASSERT_NO_FATAL_FAILURE(MakeCopy(fixtures::kVideoOnly, output));
  fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string earlier = ReadBytes(output);
  for (const FullDisk& disk : disks) {
    SCOPED_TRACE(disk.what);
    EXPECT_EXIT(ConvertOnAFullDisk(output, disk), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadBytes(output), earlier);
    EXPECT_EQ(FileNames(folder.Path()), (std::set<std::string>{"complete.mp4", "output.mp4"}));
  }
}

// A stopped conversion is kept, beside the file it was to replace: under
// the next free name, which the engine tells.
TEST_F(TranscodeFailuresTest, AStoppedConversionNeverReplacesAFile) {
  const fs::path output = folder.WriteFile("clip_(new).mkv", "a complete earlier result");
  ASSERT_EQ(Open(fixtures::kH264Aac, "re", output, kStreamCopy), "");
  EXPECT_EQ(RunAndStopAfter(std::chrono::milliseconds(400)), "");
  EXPECT_FALSE(engine.Finished());
  EXPECT_EQ(ReadBytes(output), "a complete earlier result");
  const fs::path stopped = folder / "clip_(new_1).mkv";
  EXPECT_EQ(engine.WrittenOutputNames(), std::vector<std::string>{stopped.string()});
  EXPECT_GT(testing::DecodeVideo(stopped).FrameCount(), 0);
  EXPECT_EQ(FileNames(folder.Path()),
            (std::set<std::string>{"clip_(new).mkv", "clip_(new_1).mkv"}));
}

TEST_F(TranscodeFailuresTest, AFinishedConversionReplacesTheEarlierOutput) {
  const fs::path output = folder / "output.mp4";
  ASSERT_NO_FATAL_FAILURE(MakeCopy(fixtures::kVideoOnly, output));
  const fs::perms permissions =
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(output, permissions);
  ASSERT_NO_FATAL_FAILURE(MakeCopy(fixtures::kH264Aac, output));
  EXPECT_TRUE(engine.Finished());
  const testing::MediaSummary replaced = testing::SummariseMedia(output);
  EXPECT_EQ(replaced.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
  EXPECT_EQ(replaced.CountOfType(AVMEDIA_TYPE_AUDIO), 1);
  EXPECT_EQ(testing::DecodeVideo(output).FrameCount(), fixtures::kFrameCount);
  EXPECT_EQ(fs::status(output).permissions(), permissions);
  EXPECT_EQ(FileNames(folder.Path()), std::set<std::string>{"output.mp4"});
}

// "n": a file under the name is kept, also one behind a link; the result
// goes beside the name.
TEST_F(TranscodeFailuresTest, WithNeverReplaceAFinishedConversionGoesBesideTheFile) {
  fs::create_directory(folder / "real");
  const fs::path target = folder.WriteFile("real/clip.mp4", "theirs");
  const fs::path link = folder / "clip_(new).mp4";
  fs::create_symlink(target, link);
  for (const fs::path& output : {target, link}) {
    SCOPED_TRACE(output.string());
    ASSERT_EQ(Convert(fixtures::kH264Aac, "", output, "n"), "");
    EXPECT_TRUE(engine.Finished());
    EXPECT_EQ(ReadBytes(target), "theirs");
    ASSERT_EQ(engine.WrittenOutputNames().size(), 1u);
    const fs::path written = engine.WrittenOutputNames()[0];
    EXPECT_EQ(written, NextFreeName(output));
    EXPECT_EQ(testing::DecodeVideo(written).FrameCount(), fixtures::kFrameCount);
  }
}

TEST_F(TranscodeFailuresTest, AnOutputNamedThroughALinkReplacesTheFileBehindIt) {
  fs::create_directory(folder / "real");
  const fs::path target = folder / "real" / "output.mp4";
  ASSERT_NO_FATAL_FAILURE(MakeCopy(fixtures::kVideoOnly, target));
  const fs::path link = folder / "link.mp4";
  fs::create_symlink(target, link);
  ASSERT_NO_FATAL_FAILURE(MakeCopy(fixtures::kH264Aac, link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testing::SummariseMedia(target).CountOfType(AVMEDIA_TYPE_AUDIO), 1);
  EXPECT_EQ(FileNames(folder / "real"), std::set<std::string>{"output.mp4"});
}

TEST_F(TranscodeFailuresTest, ASubtitleEncoderThatCannotTakeTheCuesFailsTheConversion) {
  // The DVD encoder draws pictures; the source's cues are text.
  EXPECT_EQ(Convert(fixtures::kSubtitlesTwoAudio, "", folder / "pictures.mkv",
                    "vcodec=copy\nacodec=copy\nscodec=dvdsub"),
            "Subtitle encoding failed");
  EXPECT_FALSE(engine.Finished());
}

// Where each stream's packets end, in seconds, by stream index.
std::map<int, double> StreamEnds(const fs::path& file) {
  InputContextPtr input = testing::OpenMedia(file);
  std::map<int, double> ends;
  PacketPtr packet(lav::av_packet_alloc());
  while (lav::av_read_frame(input.get(), packet.get()) >= 0) {
    const AVRational base = input->streams[packet->stream_index]->time_base;
    if (packet->pts != AV_NOPTS_VALUE) {
      const double end = testing::SecondsOf(packet->pts + packet->duration, base);
      ends[packet->stream_index] = std::max(ends[packet->stream_index], end);
    }
    lav::av_packet_unref(packet.get());
  }
  return ends;
}

// Option "itsscale" keeps its scales in a table of 20 streams for each
// input, row after row. A packet of a later stream must not be looked up in
// it: stream 21 of the first input would find the scale of the second
// input's stream 1, which this test sets to stretch that stream twofold.
TEST_F(TranscodeFailuresTest, StreamsPastTheTwentiethAreCopiedUnscaled) {
  constexpr int kLastStream = 21;
  const fs::path many = folder / "many.mkv";
  ASSERT_EQ(Open(fixtures::kH264Aac, "", many, kStreamCopy), "");
  std::string moreSound;
  for (int stream = 2; stream <= kLastStream; ++stream) {
    moreSound += "acodec=copy\n";
    if (stream == kLastStream) moreSound += "alang=fra\n";
    moreSound += "newaudio\n";
  }
  ASSERT_EQ(Parse(moreSound), "");
  ASSERT_EQ(Run(), "");
  const testing::MediaSummary source = testing::SummariseMedia(many);
  ASSERT_EQ(static_cast<int>(source.streams.size()), kLastStream + 1);
  ASSERT_EQ(source.streams[kLastStream].language, "fra");

  const fs::path chosen = folder / "chosen.mkv";
  engine.Prepare();
  ASSERT_TRUE(engine.OpenInputFile(many.string())) << engine.LastError();
  ASSERT_EQ(Parse("itsscale=1:2"), "");
  ASSERT_TRUE(engine.OpenInputFile(MediaPath(fixtures::kH264Aac))) << engine.LastError();
  ASSERT_EQ(Parse(std::string(kStreamCopy) + "\nmap=0:0\nmap=0:21"), "");
  ASSERT_TRUE(engine.OpenOutputFile(chosen.string())) << engine.LastError();
  ASSERT_EQ(Run(), "");

  const testing::MediaSummary copy = testing::SummariseMedia(chosen);
  ASSERT_EQ(copy.streams.size(), 2u);
  EXPECT_EQ(copy.streams[1].type, AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(copy.streams[1].language, "fra");
  const std::map<int, int> sourcePackets = CountPackets(many);
  const std::map<int, int> copiedPackets = CountPackets(chosen);
  EXPECT_EQ(copiedPackets.at(0), sourcePackets.at(0));
  EXPECT_EQ(copiedPackets.at(1), sourcePackets.at(kLastStream));
  EXPECT_NEAR(StreamEnds(chosen).at(1), StreamEnds(many).at(kLastStream), 0.01);
}

std::string CutAt(std::string bytes, double fraction) {
  bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * fraction));
  return bytes;
}

std::string Overwritten(std::string bytes, size_t from, size_t count, char value = '\xFF') {
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, value);
  return bytes;
}

int TotalOf(const std::map<int, int>& counts) {
  int total = 0;
  for (const auto& [stream, count] : counts) total += count;
  return total;
}

// A damaged file converts as far as it can be read; one whose readable part
// ends well before its time says so. Option "xerror" ends a conversion at a
// packet that fails; stream copy decodes nothing, but a
// damaged sound frame from a transport stream fails the filter the Matroska
// muxer puts in front of it (ADTS to MPEG-4 headers): the frame is left out,
// and only with "xerror" the conversion ends there.
TEST_F(TranscodeFailuresTest, DamagedFilesAreCopiedAsFarAsTheyCanBeRead) {
  const fs::path matroska = folder / "whole.mkv";
  const fs::path transport = folder / "whole.ts";
  const fs::path avi = folder / "whole.avi";
  ASSERT_NO_FATAL_FAILURE(MakeCopy(fixtures::kH264Aac, matroska));
  ASSERT_NO_FATAL_FAILURE(MakeCopy(fixtures::kH264Aac, transport));
  ASSERT_NO_FATAL_FAILURE(MakeCopy(fixtures::kMpeg4Mp3, avi));
  const std::string matroskaBytes = ReadBytes(matroska);
  const std::string transportBytes = ReadBytes(transport);
  const std::string aviBytes = ReadBytes(avi);
  const struct {
    const char* what;
    fs::path whole;
    std::string damaged;
    int mayLeaveOut;  // damaged packets the output may refuse
    bool endsEarly;   // the readable part ends well before the stated duration
  } cases[] = {
      {"Matroska cut at 60%", matroska, CutAt(matroskaBytes, 0.6), 0, true},
      // The index at the end is gone with the cut; the header still counts
      // every picture.
      {"AVI cut at 45%", avi, CutAt(aviBytes, 0.45), 0, true},
      // A few pictures out of fifty: no duration reads so little as the
      // end of the data, but the header's count holds.
      {"AVI cut at 25%", avi, CutAt(aviBytes, 0.25), 0, true},
      // The reader cannot find its way past the damage: the rest is lost.
      {"Matroska with 2 KB of 0xFF in the middle", matroska,
       Overwritten(matroskaBytes, matroskaBytes.size() / 2, 2048), 0, true},
      // 200 bytes reach into two transport packets, each part of a sound frame.
      {"transport stream with 200 zero bytes a third in", transport,
       Overwritten(transportBytes, transportBytes.size() / 3, 200, '\0'), 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path damaged = folder / ("damaged" + c.whole.extension().string());
    WriteBytes(damaged, c.damaged);
    // What a reader gets out of the damaged file; the damage costs packets.
    const std::map<int, int> readable = CountPackets(damaged);
    ASSERT_LT(TotalOf(readable), TotalOf(CountPackets(c.whole)));
    for (const char* inputOptions : {"", "xerror"}) {
      SCOPED_TRACE(*inputOptions != '\0' ? inputOptions : "without xerror");
      const fs::path output = folder / "output.mkv";
      const std::string failure = Convert(damaged.string(), inputOptions, output, kStreamCopy);
      const bool mayEndAtTheDamage =
          c.mayLeaveOut > 0 && std::string_view(inputOptions) == "xerror";
      if (!failure.empty()) {
        EXPECT_TRUE(mayEndAtTheDamage && failure.starts_with("av_interleaved_write_frame(): "))
            << failure;
        EXPECT_FALSE(engine.Finished());
        continue;
      }
      EXPECT_EQ(engine.Finished(), !c.endsEarly);
      EXPECT_EQ(engine.IncompleteReason().starts_with("input ended early at "), c.endsEarly)
          << engine.IncompleteReason();
      std::map<int, int> copied;
      EXPECT_NO_THROW(copied = CountPackets(output));
      EXPECT_EQ(copied.size(), readable.size());
      for (const auto& [stream, count] : readable) {
        const int kept = copied.contains(stream) ? copied.at(stream) : 0;
        EXPECT_LE(kept, count) << "stream " << stream;
        EXPECT_GE(kept, count - c.mayLeaveOut) << "stream " << stream;
      }
      testing::DecodedVideo video;
      EXPECT_NO_THROW(video = testing::DecodeVideo(output));
      EXPECT_GT(video.FrameCount(), 0);
      EXPECT_LE(video.FrameCount(), readable.at(0));
      fs::remove(output);
    }
  }
}

// A cue whose text is not UTF-8 fails to decode: the conversion goes on
// without it, unless option "xerror" ends it there.
TEST_F(TranscodeFailuresTest, ADamagedCueIsLeftOutOrEndsTheConversionWithXerror) {
  std::string bytes = ReadBytes(MediaPath(fixtures::kSubtitlesTwoAudio));
  const size_t first = bytes.find("First");
  ASSERT_NE(first, std::string::npos);
  ASSERT_EQ(bytes.find("First", first + 1), std::string::npos);
  const fs::path damaged = folder / "damaged.mkv";
  WriteBytes(damaged, Overwritten(bytes, first, 5));
  const fs::path output = folder / "output.mkv";
  const std::string options = "vcodec=copy\nacodec=copy\nscodec=subrip";

  ASSERT_EQ(Convert(damaged.string(), "", output, options), "");
  EXPECT_TRUE(engine.Finished());
  EXPECT_TRUE(Logged("Error while decoding stream #0.3"));
  const std::vector<testing::SubtitleCue> cues = testing::DecodeSubtitleCues(output);
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0].text, "Second");

  EXPECT_EQ(Convert(damaged.string(), "xerror", output, options),
            "Error while decoding stream #0.3");
  EXPECT_FALSE(engine.Finished());
}

}  // namespace
}  // namespace ombrel
