/*
 * Replaces the bound packet-writing pointer with a wrapper that notes the process's allocation
 * count at each packet, then forwards the call. The figures gather in one tally for the whole
 * process.
 */
#include "packet_tally.h"

#include "allocation_counter.h"
#include "binding/media_libraries.h"

namespace ombrel::bench {
namespace {

// Muxers are called from the converting thread only.
PacketTally tally;
decltype(&::av_interleaved_write_frame) libraryWrite = nullptr;

int CountedWrite(AVFormatContext* context, AVPacket* packet) {
  // A null packet only asks the muxer to flush its queue, so it is not counted.
  if (packet != nullptr) {
    const uint64_t allocations = AllocationCount();
    if (tally.packets == 0) tally.allocationsAtFirst = allocations;
    tally.allocationsAtLast = allocations;
    ++tally.packets;
  }
  return libraryWrite(context, packet);
}

}  // namespace

double PacketTally::SteadyAllocationsPerPacket() const {
  // Five packets span four intervals: 40 allocations between first and last give 10 per packet.
  if (packets < 2) return 0;
  return static_cast<double>(allocationsAtLast - allocationsAtFirst) /
         static_cast<double>(packets - 1);
}

void TapPacketWrites() {
  // Tapping twice would store CountedWrite as the library's function, and it would call itself
  // without end.
  if (libraryWrite != nullptr) return;
  libraryWrite = lav::av_interleaved_write_frame;
  lav::av_interleaved_write_frame = &CountedWrite;
}

PacketTally WrittenPackets() { return tally; }

}  // namespace ombrel::bench
