// The run's stream tables and which input stream feeds each output stream.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// The input file and stream tables, one entry per opened file and stream.
void BuildInputTables(TranscodeRun& run);
// The output stream table with the source and sync stream of every output
// stream: as the stream maps say, else the first unclaimed input stream of
// the same kind (of the chosen program), else the last of that kind.
void MapOutputStreams(TranscodeRun& run);
// "Stream mapping:" and one entry per output stream, then a line for each
// stream of an input an output left out, as a warning of the run.
void LogStreamMapping(TranscodeRun& run);

}  // namespace ombrel
