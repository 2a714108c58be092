/*
 * Supplies the fixture the probe tests share: it collects library log lines for the length of a
 * test and loads test media with the error as failure text.
 */
#include "probe_test.h"

#include <algorithm>
#include <filesystem>

#include "binding/library_log.h"

namespace ombrel::testing {

void ProbeTest::SetUp() {
  InstallLibraryLogCallback(
      [this](int level, const std::string& line) { log.emplace_back(level, line); });
  SetLibraryLogLevel(1);
}

// The callback holds a pointer to this fixture and must be gone before the fixture is.
void ProbeTest::TearDown() { InstallLibraryLogCallback(nullptr); }

bool ProbeTest::Logged(int level, const std::string& text) const {
  return std::find(log.begin(), log.end(), std::make_pair(level, text)) != log.end();
}

::testing::AssertionResult ProbeTest::Loaded(const char* name) {
  if (probe.LoadFile(MediaPath(name))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << probe.LastError();
}

// Listing the folder opens a descriptor of its own, which is counted too, so only differences
// between two calls mean something.
int OpenDescriptorCount() {
  const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<int>(std::distance(begin(entries), end(entries)));
}

}  // namespace ombrel::testing
