// A probe on the system's media libraries, with the libraries' log lines
// collected.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fixture_catalogue.h"
#include "probe/av_probe.h"
#include "support/bound_libraries.h"

namespace ombrel::testing {

using LogLines = std::vector<std::pair<int, std::string>>;

class ProbeTest : public BoundLibrariesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Whether a line of that text reached the log at engine level.
  bool Logged(int level, const std::string& text) const;
  static std::string MediaPath(const char* name) { return fixtures::FixturePath(name).string(); }
  // Loads a catalogue file; the failure carries the probe's reason.
  ::testing::AssertionResult Loaded(const char* name);

  TAVProbe probe;
  LogLines log;
};

// Number of file descriptors the process holds open.
int OpenDescriptorCount();

}  // namespace ombrel::testing
