// Where a copied stream begins and ends in the output. Its times count
// from the start time (option "ss"), as the encoded streams' do; packets
// decoded at or after the recording end (option "t") are left out, and so
// is sound from before the start. A picture decoded before the end but
// shown after it is held: it goes out only when a picture shown before the
// end follows it in decoding order (which may be decoded from it). A copy of
// pictures can begin only at a key frame: after a start time given for the
// output, at the first key frame at or after it; after an input opened at
// a start time, at the key frame it was opened at, with the pictures
// before the start. What such a cut keeps or leaves out beyond the span
// asked is a warning.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

enum class CopiedPacket {
  kLeftOut,  // outside the span
  kWritten,  // goes out, after the pictures held
  kHeld,     // a picture shown after the end, held (HoldPastEnd)
};

// What becomes of the packet of its source in the copied output; notes
// where the copy stands (CopyCutState).
CopiedPacket ChooseCopiedPacket(TranscodeRun& run, OutputStreamState& output,
                                const InputStreamState& input, const AVPacket& packet);

// Keeps a picture shown after the end (its reference, in the output's
// times) until a picture before the end follows it.
void HoldPastEnd(OutputStreamState& output, AVPacket& packet);

// The warnings of the copies whose pictures begin or end away from the
// span asked.
void WarnOfCopyCuts(TranscodeRun& run);

}  // namespace ombrel
