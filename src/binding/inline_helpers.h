// Small helpers the library headers define inline, rebuilt on the bound
// function tables.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/rational.h>
}

namespace ombrel {

// Sign of a - b, compared exactly.
int RationalCompare(AVRational a, AVRational b);
double RationalToDouble(AVRational value);
// a - b, reduced so that neither term exceeds 2147483647.
AVRational RationalSubtract(AVRational a, AVRational b);
// A fraction close to x whose terms do not exceed largestTerm.
AVRational DoubleToRational(double x, int largestTerm);
int ClipInt(int value, int low, int high);
// Drops the packet's payload reference (nothing when there is no packet).
void ReleasePacket(AVPacket* packet);

}  // namespace ombrel
