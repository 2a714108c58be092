// What an encoded picture output does with its source's colours: it keeps
// and tags them (HDR too, when it keeps the depth), converts the matrix
// when the picture goes between standard and high definition (players take
// a standard-definition picture for BT.601, a high-definition one for
// BT.709), and tags what it writes; PQ and HLG pictures an 8-bit output
// takes are tone-mapped to BT.709 first.
#pragma once

#include "engine/transcode/colour_description.h"
#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Whether the transfer is an HDR one: PQ (SMPTE ST 2084) or HLG.
bool IsHdrTransfer(AVColorTransferCharacteristic transfer);

// Marks every input whose PQ or HLG pictures an encoder of fewer than 10
// bits takes (InputStreamState::toneMapped).
void ChooseToneMapping(TranscodeRun& run);

// Works out output.colours and describes the encoder's pictures so; for a
// source whose HDR the output keeps, gives the output stream its mastering
// display and content light metadata.
void PlanPictureColours(TranscodeRun& run, OutputStreamState& output);

// For an output that keeps its source's HDR and encodes with x265: has the
// encoder write the source's mastering display and content light level
// into its SEI too (x265 takes them as its own parameters only), unless
// the parameters given name them.
void AddX265HdrParameters(const OutputStreamState& output, const AVStream& source,
                          const AVCodec& codec, AVDictionary** encoderOptions);

// Sets the matrix and range conversion of output.colours on the output's
// scaler, when it has one and converts them; cheap when already set.
void SetScalerColours(OutputStreamState& output);

}  // namespace ombrel
