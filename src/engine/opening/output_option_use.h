// Whether an output uses every option given for it, checked when it is
// opened, before anything is made. An encoder's or a muxer's own options
// (no general option table has them) are offered to the output's encoders
// when they are opened and to its muxer when the header is written: the
// libraries take those their option tables have and leave the others. An
// option for reading inputs alone is read by the next input opened.
#pragma once

#include "engine/opening/output_file.h"
#include "engine/options/option_context.h"

namespace ombrel {

// Raises OpenFailure naming the first option the output would leave unused:
// an option for reading inputs that no input opened after it read, or an
// encoder's or muxer's own option that neither the output's muxer nor an
// encoder it uses or names (vcodec, acodec, scodec: also one whose kind of
// stream the inputs lack) has. The own options of an output of the null
// muxer (a first pass, which writes nothing) are the real output's and are
// not checked against it.
void RefuseUnusedOptions(const OptionContext& context, const OutputFile& output);

}  // namespace ombrel
