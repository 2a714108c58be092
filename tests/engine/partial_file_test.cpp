// An output is written to a hidden, locked partial file and appears under
// its name only when it is put in place: never over a file that took the
// name meanwhile, and a partial file whose writer died goes with the next
// output made beside it.
#include "engine/opening/partial_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void Append(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

// A partial file as a killed writer leaves it: unlocked, written a while ago.
fs::path DeadPartial(const testing::TempFolder& folder, const std::string& name) {
  const fs::path partial = folder.WriteFile(name, "half a file");
  fs::last_write_time(partial, fs::file_time_type::clock::now() - std::chrono::seconds(10));
  return partial;
}

TEST(PartialFileTest, NextFreeNameCountsTheNewMark) {
  const struct {
    const char* name;
    const char* next;
  } cases[] = {
      {"clip_(new).mp4", "clip_(new_1).mp4"},
      {"clip_(new_1).mp4", "clip_(new_2).mp4"},
      {"clip_(new_9)_vcd_auto.mpg", "clip_(new_10)_vcd_auto.mpg"},
      {"clip.mp4", "clip_(new_1).mp4"},
      {"clip_(newer).mp4", "clip_(newer)_(new_1).mp4"},
      {"dir/clip_(new)", "dir/clip_(new_1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(NextFreeName(c.name), fs::path(c.next)) << c.name;
}

TEST(PartialFileTest, NothingLiesUnderTheNameUntilItIsPutInPlace) {
  const testing::TempFolder folder;
  const fs::path target = folder / "clip_(new).mp4";
  PartialFile partial;
  ASSERT_TRUE(partial.Create(target));
  EXPECT_TRUE(partial.Path().filename().string().starts_with(".clip_(new).mp4.partial-"));
  EXPECT_EQ(partial.Path().parent_path(), folder.Path());
  EXPECT_FALSE(fs::exists(target));
  Append(partial.Path(), "complete");
  EXPECT_EQ(partial.PutInPlace(false), target);
  EXPECT_EQ(ReadBytes(target), "complete");
  EXPECT_EQ(FileNames(folder.Path()), std::set<std::string>{"clip_(new).mp4"});

  // Not put in place (a failure, a release): it goes, the name stays free.
  {
    PartialFile dropped;
    ASSERT_TRUE(dropped.Create(folder / "other.mp4"));
  }
  EXPECT_EQ(FileNames(folder.Path()), std::set<std::string>{"clip_(new).mp4"});
}

// A new output has the mode any new file gets (the user's umask), not the
// temporary file's owner-only one.
TEST(PartialFileTest, ANewOutputHasTheModeOfAnyNewFile) {
  const testing::TempFolder folder;
  const mode_t before = umask(027);
  PartialFile partial;
  const bool created = partial.Create(folder / "clip_(new).mp4");
  umask(before);
  ASSERT_TRUE(created);
  const fs::path placed = partial.PutInPlace(false);
  EXPECT_EQ(fs::status(placed).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Another run, or the user, took the name while the output was written.
TEST(PartialFileTest, ATakenNameIsNeverReplacedUnlessAsked) {
  const testing::TempFolder folder;
  const fs::path target = folder.WriteFile("clip_(new).mp4", "theirs");
  folder.WriteFile("clip_(new_1).mp4", "theirs too");
  PartialFile partial;
  ASSERT_TRUE(partial.Create(target));
  Append(partial.Path(), "mine");
  EXPECT_EQ(partial.PutInPlace(false), folder / "clip_(new_2).mp4");
  EXPECT_EQ(ReadBytes(target), "theirs");
  EXPECT_EQ(ReadBytes(folder / "clip_(new_2).mp4"), "mine");

  // A complete result asked to replace the file there does, keeping its
  // permissions.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  PartialFile replacing;
  ASSERT_TRUE(replacing.Create(target));
  Append(replacing.Path(), "replacement");
  EXPECT_EQ(replacing.PutInPlace(true), target);
  EXPECT_EQ(ReadBytes(target), "replacement");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(FileNames(folder.Path()).size(), 3u);
}

TEST(PartialFileTest, OnlyPartialFilesOfDeadWritersAreRemoved) {
  const testing::TempFolder folder;
  DeadPartial(folder, ".a.mp4.partial-dead01");
  const fs::path fresh = folder.WriteFile(".b.mp4.partial-fresh1", "just made");
  const fs::path likeAPartial = DeadPartial(folder, "a.mp4.partial-notours");
  const fs::path hidden = DeadPartial(folder, ".hidden");
  PartialFile live;
  ASSERT_TRUE(live.Create(folder / "live.mp4"));
  fs::last_write_time(live.Path(), fs::file_time_type::clock::now() - std::chrono::seconds(10));

  PartialFile next;
  ASSERT_TRUE(next.Create(folder / "next.mp4"));
  const std::set<std::string> left = FileNames(folder.Path());
  EXPECT_FALSE(left.contains(".a.mp4.partial-dead01"));
  for (const fs::path& kept : {fresh, likeAPartial, hidden, live.Path(), next.Path()}) {
    EXPECT_TRUE(left.contains(kept.filename().string())) << kept;
  }
}

}  // namespace
}  // namespace ombrel
