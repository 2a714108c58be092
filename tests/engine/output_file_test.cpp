/*
 * Tests an OutputFile by itself, without the engine, on a small WAV output put together by hand.
 * WriteHeader is the step that opens the file; after it an output can be moved, finished or
 * closed. Counts of open files and listings of the folder show what is held and what is left
 * behind. While an existing file is being replaced, the new bytes are written beside it, and
 * finishing puts them in its place.
 */
#include "engine/opening/output_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "binding/text_helpers.h"
#include "engine/support/ffmpeg_exception.h"
#include "support/bound_libraries.h"
#include "support/open_files.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::BoundLibrariesTest {
 protected:
  // A WAV output at path with one 8 kHz mono PCM stream, its file not opened.
  static OutputFile WavOutput(const fs::path& path) {
    OutputFile output;
    output.fileName = path.string();
    // The output owns the context, and the context owns the stream made below, so neither is freed
    // by hand.
    output.context.reset(lav::avformat_alloc_context());
    // Points to a description that belongs to the library and must not be freed.
    output.context->oformat = lav::av_guess_format("wav", nullptr, nullptr);
    AVStream* stream = lav::avformat_new_stream(output.context.get(), nullptr);
    AVCodecParameters* parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_PCM_S16LE;
    parameters->format = AV_SAMPLE_FMT_S16;
    parameters->sample_rate = 8000;
    // The muxer takes the channel count from this layout, so it has to be filled in along with the
    // rate and format.
    lav::av_channel_layout_default(&parameters->ch_layout, 1);
    return output;
  }

  // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
  // string.
  static std::string Contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  testing::TempFolder folder;
};

// Each move must leave one owner for an open file. If an output holds two descriptors, both
// headers bring the count to 4 above the start; the move assignment drops it to 2, since the
// target's old file is closed, the move construction changes nothing, and closing the third brings
// it back to the start.
TEST_F(OutputFileTest, MovingAnOutputClosesTheFileItReplaces) {
  OutputFile first = WavOutput(folder / "first.wav");
  OutputFile second = WavOutput(folder / "second.wav");
  const int openAtFirst = testing::OpenFileCount();
  first.WriteHeader(0);
  const int perOutput = testing::OpenFileCount() - openAtFirst;  // the file and its lock
  second.WriteHeader(1);
  const int openBefore = testing::OpenFileCount();

  first = std::move(second);
  EXPECT_EQ(testing::OpenFileCount(), openBefore - perOutput);
  EXPECT_EQ(first.fileName, (folder / "second.wav").string());
  EXPECT_TRUE(first.FileOpened());
  EXPECT_FALSE(second.FileOpened());  // NOLINT(bugprone-use-after-move): moved from on purpose

  OutputFile third(std::move(first));
  EXPECT_TRUE(third.FileOpened());
  EXPECT_FALSE(first.FileOpened());  // NOLINT(bugprone-use-after-move)
  third.Close();
  EXPECT_EQ(testing::OpenFileCount(), openBefore - 2 * perOutput);
}

// The abandoned round has to come first: it must leave the old bytes in place, and the finished
// round checks them once more before replacing them.
TEST_F(OutputFileTest, AnExistingFileIsReplacedOnlyWhenTheOutputIsFinished) {
  const fs::path existing = folder.WriteFile("existing.wav", "precious bytes");
  // The replacement is a new file, so these permissions survive only if they are carried over to
  // it.
  fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  for (const bool finished : {false, true}) {
    SCOPED_TRACE(finished ? "finished" : "abandoned");
    OutputFile output = WavOutput(existing);
    output.replacesFile = true;
    EXPECT_FALSE(output.FileOpened());
    output.WriteHeader(0);
    EXPECT_TRUE(output.FileOpened());
    EXPECT_EQ(Contents(existing), "precious bytes");  // written beside it meanwhile
    if (finished) {
      output.FinishFile(true);
      EXPECT_EQ(output.writtenName, existing.string());
    }
    output.Close();
    // One entry means that the partial file and the lock are gone, whether the output was finished
    // or abandoned.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
  }
  const std::string written = Contents(existing);
  // A WAV file starts with these four letters.
  EXPECT_EQ(written.substr(0, 4), "RIFF");
  EXPECT_EQ(fs::status(existing).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OutputFileTest, HeaderFailuresSayWhich) {
  const fs::path unwritable = folder / "missing" / "x.wav";
  OutputFile nowhere = WavOutput(unwritable);
  try {
    nowhere.WriteHeader(0);
    // Without this line a header that raises nothing would let the test pass.
    ADD_FAILURE() << "nothing raised";
  } catch (const FFMpegException& error) {
    EXPECT_EQ(error.what(), "Could not open '" + unwritable.string() + "'");
  }

  OutputFile noCodec = WavOutput(folder / "y.wav");
  // Here the file can be opened, but the muxer refuses a stream without a codec. The 3 handed to
  // WriteHeader comes back in the message.
  noCodec.context->streams[0]->codecpar->codec_id = AV_CODEC_ID_NONE;
  try {
    noCodec.WriteHeader(3);
    ADD_FAILURE() << "nothing raised";
  } catch (const FFMpegException& error) {
    EXPECT_STREQ(error.what(),
                 "Could not write header for output file #3 (incorrect codec parameters ?)");
  }
}

}  // namespace
}  // namespace ombrel
