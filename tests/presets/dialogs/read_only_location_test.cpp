// The real read-only medium check: optical file systems and read-only
// mounts refuse outputs, a writable temporary folder takes them.
#include "presets/dialogs/read_only_location.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(ReadOnlyLocationTest, OpticalFileSystemsAndReadOnlyMountsTakeNoFiles) {
  constexpr long kExt4 = 0xEF53;
  const struct {
    long type;
    unsigned long flags;
    bool readOnly;
  } cases[] = {{0x9660, 0, true},           // ISO 9660
               {0x15013346, 0, true},       // UDF
               {kExt4, ST_RDONLY, true},    // mounted read-only
               {kExt4, ST_NOSUID, false}};  // an ordinary disk
  for (const auto& row : cases)
    EXPECT_EQ(IsReadOnlyFileSystem(row.type, row.flags), row.readOnly) << std::hex << row.type;
}

TEST(ReadOnlyLocationTest, WritableTemporaryFolderAndPlacesNotYetMadeInItAreWritable) {
  SetReadOnlyMediumCheck({});
  const testing::TempFolder folder;
  EXPECT_FALSE(IsOnReadOnlyMedium(folder.Path()));
  EXPECT_FALSE(IsOnReadOnlyMedium(folder / "not" / "made" / "yet/"));
  EXPECT_FALSE(IsOnReadOnlyMedium(fs::path()));
}

// A mount point of the usual system places that is mounted read-only here.
std::optional<fs::path> ReadOnlySystemMount() {
  const fs::path candidates[] = {"/proc/sys", "/sys", "/sys/fs/cgroup", "/usr", "/boot/efi"};
  std::ifstream mounts("/proc/self/mounts");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string device, point, type, options;
    fields >> device >> point >> type >> options;
    const bool readOnly = options == "ro" || options.starts_with("ro,");
    for (const fs::path& candidate : candidates)
      if (readOnly && fs::path(point) == candidate) return candidate;
  }
  return std::nullopt;
}

TEST(ReadOnlyLocationTest, PlaceOnAReadOnlyMountIsReadOnly) {
  SetReadOnlyMediumCheck({});
  const std::optional<fs::path> mount = ReadOnlySystemMount();
  if (!mount) GTEST_SKIP() << "no system folder is mounted read-only here";
  EXPECT_TRUE(IsOnReadOnlyMedium(*mount));
  EXPECT_TRUE(IsOnReadOnlyMedium(*mount / "no-such-folder" / "out/"));
}

}  // namespace
}  // namespace ombrel
