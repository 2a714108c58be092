// A source's global tags in every output container: each tag the container
// holds reads back from the output as the source had it, each one it has no
// place for is named in the run's warning, and the source container's own
// entries (its brands, the program that wrote it) are no tags of the
// content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/media_input.h"
#include "support/remuxed_file.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string, std::string>> kSourceTags = {
    {"title", "Harbour at dusk"},
    {"date", "2019"},
    {"creation_time", "2019-12-20T20:08:34.000000Z"},
    {"location", "-15.8355-048.0153/"},
    {"DATE_RECORDED", "2019-12-20"},
    {"com.example.note", "kept as it is"},
};

std::string Tag(const AVFormatContext& context, const std::string& key) {
  const AVDictionaryEntry* entry = lav::av_dict_get(context.metadata, key.c_str(), nullptr, 0);
  return entry != nullptr ? entry->value : "";
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The tags the warnings name as left out ("... the source's tags a, b;
// left out"), in lower case: the source's reader may give their names in
// another.
std::vector<std::string> TagsLeftOut(const std::vector<std::string>& warnings) {
  constexpr std::string_view kStart = "the source's tags ";
  constexpr std::string_view kEnd = "; left out";
  std::vector<std::string> named;
  for (const std::string& warning : warnings) {
    const size_t start = warning.find(kStart);
    const size_t end = warning.rfind(kEnd);
    if (start == std::string::npos || end == std::string::npos) continue;
    std::string_view list(warning);
    list = list.substr(start + kStart.size(), end - start - kStart.size());
    while (!list.empty()) {
      const size_t comma = list.find(", ");
      named.push_back(Lower(std::string(list.substr(0, comma))));
      list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 2);
    }
  }
  return named;
}

using ContainerTagsTest = testing::TranscodeTest;

TEST_F(ContainerTagsTest, EveryTagTheContainerHoldsIsKeptAndTheOthersNamed) {
  const fs::path source = folder / "tagged.mkv";
  testing::RemuxChanges changes;
  changes.tags = kSourceTags;
  testing::WriteRemuxed(MediaPath(fixtures::kH264Aac), source, changes);
  const std::string copy = "vcodec=copy\nacodec=copy";
  const std::string soundOnly = "vn\nacodec=";
  const struct {
    const char* file;
    std::string options;
    std::vector<std::string> kept;  // the others are left out
  } cases[] = {
      {"out.mkv",
       copy,
       {"title", "date", "creation_time", "location", "DATE_RECORDED", "com.example.note"}},
      {"out.mp4", copy, {"title", "date", "creation_time", "location"}},
      {"out.mov", copy, {"title", "date", "creation_time", "location"}},
      {"out.avi", copy, {"title", "date"}},
      {"out.ts", copy, {}},
      {"out.mp3",
       soundOnly + "libmp3lame",
       {"title", "date", "creation_time", "location", "DATE_RECORDED", "com.example.note"}},
      {"out.flac",
       soundOnly + "flac",
       {"title", "date", "creation_time", "location", "DATE_RECORDED", "com.example.note"}},
      {"out.wav", soundOnly + "pcm_s16le", {"title", "date"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path output = folder / c.file;
    ASSERT_EQ(Convert(source.string(), "", output, c.options), "");
    const InputContextPtr written = testing::OpenMedia(output);
    const std::vector<std::string> leftOut = TagsLeftOut(engine.Warnings());
    for (const auto& [key, value] : kSourceTags) {
      SCOPED_TRACE(key);
      const bool kept = std::find(c.kept.begin(), c.kept.end(), key) != c.kept.end();
      EXPECT_EQ(Tag(*written, key), kept ? value : "");
      const bool named = std::find(leftOut.begin(), leftOut.end(), Lower(key)) != leftOut.end();
      EXPECT_EQ(named, !kept);
    }
    // The source container's own entries are no tags of the content.
    EXPECT_EQ(std::find(leftOut.begin(), leftOut.end(), "encoder"), leftOut.end());
    fs::remove(output);
  }
}

}  // namespace
}  // namespace ombrel
