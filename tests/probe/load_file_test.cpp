/*
 * Checks opening files by name, and what is left behind when that fails. A load first lets go of
 * the file held before, so a failure ends with a closed probe and not with the earlier file. Open
 * descriptors are counted before and after to find files that were not closed. Named pipes and
 * names that look like protocols cover inputs where the way of opening matters as much as the
 * content. The error text is kept apart from the open file and outlives it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "probe_test.h"
#include "support/named_pipe.h"
#include "support/temp_folder.h"
#include "support/working_folder.h"

namespace ombrel {
namespace {

using testing::OpenDescriptorCount;
using testing::ProbeTest;
using ProbeLoadFileTest = ProbeTest;

// The state after a failed load: no context, no ownership, -1 for counts and indexes, and no
// forced format.
void ExpectClosed(const TAVProbe& probe) {
  EXPECT_EQ(probe.Context(), nullptr);
  EXPECT_FALSE(probe.OwnsContext());
  EXPECT_EQ(probe.StreamCount(), -1);
  EXPECT_EQ(probe.ProgramCount(), -1);
  EXPECT_EQ(probe.FirstAudioStream(), -1);
  EXPECT_EQ(probe.FirstVideoStream(), -1);
  EXPECT_EQ(probe.ForcedFormat(), "");
}

TEST_F(ProbeLoadFileTest, OpensAndMeasuresAFile) {
  const std::string path = MediaPath(fixtures::kH264Aac);
  ASSERT_TRUE(probe.LoadFile(path)) << probe.LastError();
  EXPECT_TRUE(probe.OwnsContext());
  EXPECT_EQ(probe.ForcedFormat(), "");
  EXPECT_EQ(probe.GetFileName(), path);
  EXPECT_EQ(probe.GetFileSize(), static_cast<int64_t>(std::filesystem::file_size(path)));
}

// Each case names the stage that fails: finding the file, recognising the format, reading the
// header, finding the streams, or looking up the forced format.
TEST_F(ProbeLoadFileTest, FilesThatCannotBeOpenedLeaveNothingOpen) {
  const std::string missing = MediaPath("no-such-file.mp4");
  const struct {
    std::string path;
    std::string formatName;
    std::string message;
  } cases[] = {
      {missing, "", missing + ": no such file or directory"},
      // Only their names say MP4: no demuxer recognises the content.
      {MediaPath(fixtures::kEmptyFile), "", MediaPath(fixtures::kEmptyFile) + ": Unknown format"},
      {MediaPath(fixtures::kTextFile), "", MediaPath(fixtures::kTextFile) + ": Unknown format"},
      {MediaPath(fixtures::kTruncatedMp4), "",
       MediaPath(fixtures::kTruncatedMp4) + ": Error while parsing header"},
      // The AVI demuxer skips the damaged header and finds no stream.
      {MediaPath(fixtures::kCorruptAvi), "",
       MediaPath(fixtures::kCorruptAvi) + ": could not find codec parameters"},
      // A forced format that does not fit the content.
      {MediaPath(fixtures::kH264Aac), "avi",
       MediaPath(fixtures::kH264Aac) + ": Error while parsing header"},
      {MediaPath(fixtures::kH264Aac), "no-such-format", "Unknown input format: no-such-format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " as '" + c.formatName + "'");
    // Counted before the WAV file is opened. The final comparison therefore covers both files, the
    // one replaced and the one that failed.
    const int descriptorsBefore = OpenDescriptorCount();
    ASSERT_TRUE(Loaded(fixtures::kMonoWav));  // the failed load closes this first
    EXPECT_FALSE(probe.LoadFile(c.path, c.formatName));
    EXPECT_EQ(probe.LastError(), c.message);
    ExpectClosed(probe);
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
  }
}

TEST_F(ProbeLoadFileTest, APipeIsReadOnce) {
  testing::TempFolder folder;
  testing::NamedPipe pipe(folder / "feed.mp4");
  // The content belongs to no format, so the load has to fail after a single reading. Opening a
  // pipe again to try once more would wait for a writer that does not come.
  pipe.WriteOnceRead(std::string(4096, 'x'));
  // Starts as true, so the false expected below can only come from LoadFile.
  bool loaded = true;
  EXPECT_TRUE(pipe.FinishesWithoutWaiting([&] { loaded = probe.LoadFile(pipe.Name()); }));
  EXPECT_FALSE(loaded);
  EXPECT_EQ(probe.LastError(), pipe.Name() + ": Unknown format");
}

// Reading a stream twice needs it twice: a pipe whose writer has finished
// after the first reader took everything has nothing for a second one.
TEST_F(ProbeLoadFileTest, APipeWhoseWriterHasFinishedFailsAtOnceTheSecondTime) {
  testing::TempFolder folder;
  testing::NamedPipe pipe(folder / "feed.mpg");
  std::ifstream source(MediaPath(fixtures::kMpeg2Ac3), std::ios::binary);
  // The whole file is read into memory here, before the probe opens the pipe.
  pipe.WriteOnceRead({std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()});
  bool loaded = false;
  EXPECT_TRUE(pipe.FinishesWithoutWaiting([&] { loaded = probe.LoadFile(pipe.Name()); }));
  ASSERT_TRUE(loaded) << probe.LastError();
  // Lets go of the pipe, so that the next load has to open it afresh.
  probe.Close();
  EXPECT_TRUE(pipe.FinishesWithoutWaiting([&] { loaded = probe.LoadFile(pipe.Name()); }));
  EXPECT_FALSE(loaded);
  // Only the beginning of the message is fixed; further words may follow.
  EXPECT_TRUE(probe.LastError().starts_with(
      pipe.Name() + ": nothing to read: the writer of this named pipe has finished"))
      << probe.LastError();
}

TEST_F(ProbeLoadFileTest, ALocalFileOpensWhateverItsNameLooksLike) {
  testing::TempFolder folder;
  // The names below are relative and rest on this folder being the current one. Declared after the
  // temporary folder, it is destroyed before it.
  const testing::WorkingFolder inFolder(folder.Path());
  // What "file:y.mp4" read as a protocol opens: no pictures.
  std::filesystem::copy_file(MediaPath(fixtures::kMonoWav), "y.mp4");
  for (const char* name : {"file:y.mp4", "pipe:987.mp4", "nosuchprotocol:a.mp4"}) {
    SCOPED_TRACE(name);
    std::filesystem::copy_file(MediaPath(fixtures::kH264Aac), name);
    ASSERT_TRUE(probe.LoadFile(name)) << probe.LastError();
    // Tells the files apart: the copy under the odd name has one video stream, while y.mp4, which
    // "file:" would lead to, has none.
    EXPECT_EQ(probe.VideoStreamCount(), 1);
    std::error_code error;
    // The probe may spell the path differently from the name given, so the files are compared and
    // not the texts. With the error argument a failed lookup gives false instead of throwing.
    EXPECT_TRUE(std::filesystem::equivalent(probe.GetFileName(), name, error))
        << probe.GetFileName();
  }
}

TEST_F(ProbeLoadFileTest, ForcedFormatIsRemembered) {
  const struct {
    const char* name;
    const char* formatName;
  } cases[] = {
      {fixtures::kH264Aac, "mp4"}, {fixtures::kMpeg4Mp3, "avi"}, {fixtures::kMonoWav, "wav"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(probe.LoadFile(MediaPath(c.name), c.formatName)) << probe.LastError();
    EXPECT_EQ(probe.ForcedFormat(), c.formatName);
  }
  // A load without a format must also forget the one forced before.
  ASSERT_TRUE(Loaded(fixtures::kMonoWav));
  EXPECT_EQ(probe.ForcedFormat(), "");
}

// The second file has a single stream and no video, so an answer kept from the first would show.
// The count after Close proves that both files were closed, not just the last.
TEST_F(ProbeLoadFileTest, LoadingAnotherFileReplacesTheFirst) {
  const int descriptorsBefore = OpenDescriptorCount();
  ASSERT_TRUE(Loaded(fixtures::kSubtitlesTwoAudio));
  ASSERT_TRUE(Loaded(fixtures::kMp3Only));
  EXPECT_EQ(probe.GetFileName(), MediaPath(fixtures::kMp3Only));
  EXPECT_EQ(probe.StreamCount(), 1);
  EXPECT_EQ(probe.FirstVideoStream(), -1);
  probe.Close();
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
}

// A successful load does not clear the text, so success has to be judged by what LoadFile returns
// and not by an empty LastError.
TEST_F(ProbeLoadFileTest, LastErrorOutlivesLaterLoads) {
  EXPECT_FALSE(probe.LoadFile(MediaPath(fixtures::kEmptyFile)));
  const std::string failure = probe.LastError();
  ASSERT_FALSE(failure.empty());
  ASSERT_TRUE(Loaded(fixtures::kH264Aac));
  probe.Close();
  EXPECT_EQ(probe.LastError(), failure);
}

TEST_F(ProbeLoadFileTest, DestroyingAProbeClosesItsFile) {
  const int descriptorsBefore = OpenDescriptorCount();
  {
    TAVProbe scoped;
    ASSERT_TRUE(scoped.LoadFile(MediaPath(fixtures::kH264Aac))) << scoped.LastError();
    // Shows that the open file is visible in the count; otherwise the equality below would prove
    // nothing.
    EXPECT_GT(OpenDescriptorCount(), descriptorsBefore);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
}

}  // namespace
}  // namespace ombrel
