// Counts the packets a conversion hands to the muxer, and the heap
// allocations made by the time of the first and of the last one: the steady
// state of a conversion lies between the two, after every codec has been
// opened and before the trailers are written.
#pragma once

#include <cstdint>

namespace ombrel::bench {

struct PacketTally {
  uint64_t packets = 0;             // handed to av_interleaved_write_frame
  uint64_t allocationsAtFirst = 0;  // process allocations when the first came
  uint64_t allocationsAtLast = 0;   // ... and when the last came

  // Allocations per packet between the first packet and the last; 0 for
  // fewer than two packets.
  double SteadyAllocationsPerPacket() const;
};

// Routes lav::av_interleaved_write_frame through the tally. Both the engine
// and the bare transcoder write their packets through that pointer, so both
// are counted alike. Call after binding and before any conversion starts.
void TapPacketWrites();

// What the tap has seen in this process.
PacketTally WrittenPackets();

}  // namespace ombrel::bench
