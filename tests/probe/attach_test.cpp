/*
 * Checks how a probe treats a container context that was opened by somebody else. The context is
 * handed over with Attach, queried, and let go by Close, by the destructor or by the test's next
 * round. Reading one more packet afterwards, or counting the open descriptors of the process,
 * shows which files are still open. The last test uses built contexts without I/O to reach the
 * file size lookup by name.
 */
#include <gtest/gtest.h>

#include <string>

#include "binding/library_objects.h"
#include "probe_test.h"
#include "support/temp_folder.h"
#include "synthetic_context.h"

namespace ombrel {
namespace {

using testing::OpenDescriptorCount;
using testing::ProbeTest;
using ProbeAttachTest = ProbeTest;

// Opens a file the way the engine does, outside the probe.
InputContextPtr OpenElsewhere(const std::string& path) {
  // Given a null pointer, avformat_open_input allocates the context, and it frees it again on
  // failure. From the next step on the smart pointer owns it, so a failed stream search releases
  // it too.
  AVFormatContext* context = nullptr;
  if (lav::avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  InputContextPtr opened(context);
  if (lav::avformat_find_stream_info(opened.get(), nullptr) < 0) return nullptr;
  return opened;
}

// Whether a packet can still be read from context.
bool StillReadable(AVFormatContext* context) {
  PacketPtr packet(lav::av_packet_alloc());
  return packet != nullptr && lav::av_read_frame(context, packet.get()) >= 0;
}

TEST_F(ProbeAttachTest, AnswersForTheGiversFileAndLeavesItOpen) {
  const std::string path = MediaPath(fixtures::kSubtitlesTwoAudio);
  InputContextPtr engineInput = OpenElsewhere(path);
  ASSERT_NE(engineInput, nullptr);

  probe.Attach(engineInput.get());
  EXPECT_FALSE(probe.OwnsContext());
  EXPECT_EQ(probe.StreamCount(), 4);
  EXPECT_EQ(probe.FirstAudioStream(), 1);
  EXPECT_EQ(probe.GetFileName(), path);
  EXPECT_EQ(FixedTextView(probe.GetAudioInfo(2).Language), "fra");

  // The probe forgets the context, hence the -1, but the giver's I/O context must survive.
  probe.Close();
  EXPECT_EQ(probe.StreamCount(), -1);
  ASSERT_NE(engineInput->pb, nullptr);
  EXPECT_TRUE(StillReadable(engineInput.get()));
}

TEST_F(ProbeAttachTest, DestroyingTheProbeLeavesTheGiversFileOpen) {
  InputContextPtr engineInput = OpenElsewhere(MediaPath(fixtures::kH264Aac));
  ASSERT_NE(engineInput, nullptr);
  {
    TAVProbe taskProbe;
    taskProbe.Attach(engineInput.get());
  }
  EXPECT_TRUE(StillReadable(engineInput.get()));
}

TEST_F(ProbeAttachTest, AttachingClosesTheFileTheProbeOpened) {
  InputContextPtr engineInput = OpenElsewhere(MediaPath(fixtures::kH264Aac));
  ASSERT_NE(engineInput, nullptr);
  // Counted with the engine's file open and the probe's not yet. An equal count after Attach means
  // the WAV file was closed and the engine's file was not.
  const int descriptorsBefore = OpenDescriptorCount();
  ASSERT_TRUE(Loaded(fixtures::kMonoWav));
  probe.Attach(engineInput.get());
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
  EXPECT_EQ(probe.Context(), engineInput.get());
  EXPECT_EQ(probe.ForcedFormat(), "");
}

// Closing the old context before taking the new one would destroy the very context being attached.
// The probe must also remain its owner, or nobody would close it.
TEST_F(ProbeAttachTest, AttachingItsOwnFileKeepsItOpen) {
  ASSERT_TRUE(Loaded(fixtures::kH264Aac));
  AVFormatContext* own = probe.Context();
  probe.Attach(own);
  EXPECT_EQ(probe.Context(), own);
  EXPECT_TRUE(probe.OwnsContext());
  EXPECT_EQ(probe.StreamCount(), 2);
  EXPECT_TRUE(StillReadable(own));
}

TEST_F(ProbeAttachTest, FileSizeFallsBackToTheFileSystem) {
  const testing::TempFolder folder;
  const std::string sized = folder.WriteFile("sized.bin", std::string(1536, 'x')).string();
  const struct {
    const char* label;
    std::string url;  // empty: none
    int64_t size;
  } cases[] = {
      {"existing file", sized, 1536},
      {"missing file", (folder / "missing.bin").string(), -1},
      {"no name", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // No I/O context: the container cannot tell the size.
    FormatContextPtr context = testing::ContextWithStreams({AVMEDIA_TYPE_VIDEO});
    // The library frees url together with the context, so the copy has to come from its own
    // allocator.
    if (!c.url.empty()) context->url = lav::av_strdup(c.url.c_str());
    probe.Attach(context.get());
    EXPECT_EQ(probe.GetFileSize(), c.size);
    // The context dies at the end of this round, so the probe must let go of it first.
    probe.Close();
  }
}

}  // namespace
}  // namespace ombrel
