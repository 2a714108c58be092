// Where each stream of a source ends: a stream that stops well before its
// own stated or counted end makes the conversion incomplete even when
// another stream runs to the file's end (pictures cut off behind sound
// stored first), and a file that holds only part of the data its header
// counts (a cut ASF file, whose reader then states no duration) is
// incomplete too. Streams that simply differ in length are whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/remuxed_file.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::RemuxChanges;

constexpr const char* kEncoded = "vcodec=mpeg4\nb=500k\nacodec=mp2\nab=128k\nar=44100\nac=2";

class StreamEndsTest : public testing::TranscodeTest {
 protected:
  fs::path Remuxed(const char* source, const std::string& name, const RemuxChanges& changes) {
    const fs::path file = folder / name;
    testing::WriteRemuxed(MediaPath(source), file, changes);
    return file;
  }

  // A copy of file of its first fraction of bytes, as a download that stopped.
  fs::path CutCopy(const fs::path& file, double fraction) {
    const fs::path cut = folder / ("cut_" + file.filename().string());
    fs::copy_file(file, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut,
                    static_cast<uintmax_t>(static_cast<double>(fs::file_size(file)) * fraction));
    return cut;
  }

  // Converts file; "" when it finished, else why it is incomplete.
  std::string IncompleteReasonOf(const fs::path& file) {
    const fs::path output = folder / "out.mkv";
    const std::string failure = Convert(file.string(), "", output, kEncoded);
    EXPECT_EQ(failure, "");
    fs::remove(output);
    EXPECT_EQ(engine.Finished(), engine.IncompleteReason().empty());
    return engine.IncompleteReason();
  }
};

TEST_F(StreamEndsTest, StreamsOfDifferentLengthsAreWhole) {
  RemuxChanges soundFirst;
  soundFirst.soundFirst = true;
  RemuxChanges shortSound;
  shortSound.soundUntilSeconds = 0.5;
  const struct {
    const char* what;
    const char* source;
    const char* name;
    RemuxChanges changes;
  } cases[] = {
      {"AVI, its sound stored first", fixtures::kMpeg4Mp3, "sound_first.avi", soundFirst},
      // The readers state each stream's own length.
      {"AVI whose sound stops at 0.5 s", fixtures::kMpeg4Mp3, "short_sound.avi", shortSound},
      {"MP4 whose sound stops at 0.5 s", fixtures::kH264Aac, "short_sound.mp4", shortSound},
      // The reader gives every stream the file's length.
      {"ASF whose sound stops at 0.5 s", fixtures::kHeader1000h, "short_sound.asf", shortSound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IncompleteReasonOf(Remuxed(c.source, c.name, c.changes)), "");
  }
}

// The sound, stored first, is all there; the pictures stop at the cut (0.7
// s in), well before the 50 the header counts.
TEST_F(StreamEndsTest, PicturesCutOffBehindTheSoundAreIncomplete) {
  RemuxChanges soundFirst;
  soundFirst.soundFirst = true;
  const fs::path whole = Remuxed(fixtures::kMpeg4Mp3, "sound_first.avi", soundFirst);
  const std::string reason = IncompleteReasonOf(CutCopy(whole, 0.8));
  EXPECT_TRUE(reason.starts_with("input ended early at 0:0") &&
              reason.ends_with(" of 0:02.0 (its pictures, stream #0.0)"))
      << reason;
}

// Cut anywhere, an ASF file is incomplete: its reader states no duration
// once a twentieth is gone, and the header's data count shows the cut.
TEST_F(StreamEndsTest, AnAsfFileCutAnywhereIsIncomplete) {
  const fs::path whole = Remuxed(fixtures::kHeader1000h, "whole.asf", {});
  EXPECT_EQ(IncompleteReasonOf(whole), "");
  for (const double fraction : {0.05, 0.3, 0.6, 0.93}) {
    SCOPED_TRACE(fraction);
    const std::string reason = IncompleteReasonOf(CutCopy(whole, fraction));
    EXPECT_TRUE(reason.starts_with("input ended early at ") &&
                reason.find("(the file holds ") != std::string::npos &&
                reason.ends_with("% of the data its header counts)"))
        << reason;
  }
}

}  // namespace
}  // namespace ombrel
