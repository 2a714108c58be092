// The benchmark's table and its verdicts against the engine's targets.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "measurement.h"

namespace ombrel::bench {

// The engine may take at most this many times the bare loop's wall time ...
inline constexpr double kWallTimeLimit = 1.05;
// ... and at most this much more peak memory (MB) ...
inline constexpr double kExtraMemoryLimit = 30.0;
// ... and at most this many more heap allocations per written packet in the
// steady state. The engine formats a progress report every half second (a
// few short strings): a cost per second, not per packet, some 0.01 to 0.03
// per packet at the speeds measured here. One allocation more per picture
// would be 25 / 68 = 0.37 per packet (25 pictures and 43 AAC frames a
// second), so the tolerance lets the reports through but not that.
inline constexpr double kAllocationTolerance = 0.25;

// Prints what was measured, with each side's speed against the clip's length
// (clipSeconds), and, per configuration, a PASS or FAIL line for each target.
void PrintReport(const std::string& heading, double clipSeconds,
                 const std::vector<ComparedFigures>& results, std::ostream& out);

}  // namespace ombrel::bench
