// Runs one piece of work in a child process of its own and measures it: wall
// time, CPU time and peak memory of that process alone, and what the packet
// tally saw there.
#pragma once

#include <functional>
#include <string>

#include "packet_tally.h"

namespace ombrel::bench {

struct ChildFigures {
  bool succeeded = false;
  std::string failure;       // when it did not succeed
  double wallSeconds = 0;    // from fork to the end of the child
  double cpuSeconds = 0;     // user and system time of all its threads
  double peakMegabytes = 0;  // largest resident set (ru_maxrss)
  PacketTally packets;
};

// Forks, runs work in the child and waits for it. The work fails by
// throwing; its message comes back in failure.
ChildFigures MeasureInChild(const std::function<void()>& work);

}  // namespace ombrel::bench
