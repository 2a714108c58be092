/*
 * Flattens the streams of all input files into one table and gives each output stream an index
 * into it for its source and another for the stream it keeps in step with. BuildInputTables has to
 * run first, since the mapping reads the file offsets, decoders and unclaimed flags it stores.
 * MapOutputStreams then walks the outputs in order, picks a source in one of three ways and clears
 * that source's flag, so an earlier choice steers later automatic ones. LogStreamMapping reports
 * the finished tables. A stream that cannot be mapped ends the run's setup with an
 * FFMpegException.
 */
#include "engine/transcode/stream_mapping.h"

#include <algorithm>

#include "binding/text_format.h"
#include "engine/opening/display_rotation.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/asf_data.h"
#include "engine/transcode/input_end.h"
#include "media/stream_kinds.h"

namespace ombrel {
namespace {

// Dumps the output's layout to the library's log before throwing, so the message can be read
// against the streams it names. Callers rely on it not returning: MapByKind uses its index right
// after the check.
[[noreturn]] void FailDescribingOutput(const TranscodeRun& run, int outputIndex,
                                       const std::string& message) {
  const OutputFile& output = run.outputs[outputIndex];
  lav::av_dump_format(output.context.get(), outputIndex, output.fileName.c_str(), 1);
  throw FFMpegException(message);
}

// Runs before anything is mapped, so MapFromStreamMap can index the tables without checks of its
// own. An empty list passes and means that sources are found by kind.
void CheckStreamMaps(const TranscodeRun& run, int outputStreamCount) {
  const std::vector<StreamMap>& maps = run.options.streamMaps;
  if (!maps.empty() && static_cast<int>(maps.size()) != outputStreamCount) {
    throw FFMpegException("Number of stream maps must match number of output streams");
  }
  // With two files of 2 and 3 streams, #1.2 exists, while #1.3 and #2.0 do not.
  const auto exists = [&run](int file, int stream) {
    return file >= 0 && file < static_cast<int>(run.inputFiles.size()) && stream >= 0 &&
           stream < run.inputFiles[file].streamCount;
  };
  for (const StreamMap& map : maps) {
    if (!exists(map.file, map.stream)) {
      throw FFMpegException(Format("Could not find input stream #%d.%d", map.file, map.stream));
    }
    if (!exists(map.syncFile, map.syncStream)) {
      throw FFMpegException(
          Format("Could not find sync stream #%d.%d", map.syncFile, map.syncStream));
    }
  }
}

// The first unclaimed input stream of that kind in the chosen program, or -1.
int FromProgram(const TranscodeRun& run, AVMediaType type) {
  for (size_t file = 0; file < run.inputs.size(); ++file) {
    const AVFormatContext& context = *run.inputs[file].context;
    for (unsigned p = 0; p < context.nb_programs; ++p) {
      const AVProgram& program = *context.programs[p];
      if (program.id != run.options.programId) continue;
      for (unsigned s = 0; s < program.nb_stream_indexes; ++s) {
        // A program lists stream numbers of its own file, so the file's offset is added: stream 1
        // of a file whose first entry is 2 is entry 3.
        const int index = run.inputFiles[file].firstStream + program.stream_index[s];
        const InputStreamState& input = run.inputStreams[index];
        if (input.unclaimed && ConvertedMediaType(*input.stream) == type) return index;
      }
    }
  }
  // Unlike ByKind, this does not fall back to a claimed stream: a second output of a kind the
  // program holds once gets -1, and MapByKind throws.
  return -1;
}

// The first unclaimed input stream of that kind, else the last of that kind,
// or -1.
int ByKind(const TranscodeRun& run, AVMediaType type) {
  int last = -1;
  for (size_t index = 0; index < run.inputStreams.size(); ++index) {
    const InputStreamState& input = run.inputStreams[index];
    if (ConvertedMediaType(*input.stream) != type) continue;
    if (input.unclaimed) return static_cast<int>(index);
    // Remembered so that more outputs than sources can share one. With sound at entries 1 and 2,
    // the first two sound outputs take 1 and 2, and a third takes 2 again.
    last = static_cast<int>(index);
  }
  return last;
}

void MapFromStreamMap(TranscodeRun& run, OutputStreamState& output, const StreamMap& map) {
  output.sourceIndex = run.inputFiles[map.file].firstStream + map.stream;
  output.syncSourceIndex = run.inputFiles[map.syncFile].firstStream + map.syncStream;
  // The unclaimed flag is not looked at here, so several maps may name the same input stream; only
  // a differing media type is refused.
  if (run.inputStreams[output.sourceIndex].decoder->codec_type != output.encoder->codec_type) {
    FailDescribingOutput(run, output.fileIndex,
                         Format("Codec type mismatch for mapping #%d.%d -> #%d.%d", map.file,
                                map.stream, output.fileIndex, output.streamIndex));
  }
}

void MapByKind(TranscodeRun& run, OutputStreamState& output) {
  const AVMediaType type = output.encoder->codec_type;
  // A programId of 0 stands for no chosen program.
  const int source = run.options.programId != 0 ? FromProgram(run, type) : ByKind(run, type);
  if (source < 0) {
    FailDescribingOutput(run, output.fileIndex,
                         Format("Could not find input stream matching output stream #%d.%d",
                                output.fileIndex, output.streamIndex));
  }
  output.sourceIndex = source;
  output.syncSourceIndex = source;
}

}  // namespace

// Entries are appended in file order, which is what makes firstStream plus a stream's number its
// table index. Two files of 2 and 3 streams get the offsets 0 and 2, and entries 2 to 4 belong to
// the second.
void BuildInputTables(TranscodeRun& run) {
  int firstStream = 0;
  for (size_t file = 0; file < run.inputs.size(); ++file) {
    InputFile& input = run.inputs[file];
    const int streamCount = static_cast<int>(input.context->nb_streams);
    run.inputFiles.push_back({.firstStream = firstStream,
                              .streamCount = streamCount,
                              .timeOffset = input.timeOffset,
                              .statedEnd = StatedEnd(*input.context, input.timeOffset),
                              .countedEnd = CountedEnd(*input.context, input.timeOffset),
                              .dataShare = AsfDataShare(*input.context)});
    for (int stream = 0; stream < streamCount; ++stream) {
      InputStreamState state;
      state.fileIndex = static_cast<int>(file);
      state.streamIndex = stream;
      state.stream = input.context->streams[stream];
      state.decoder = input.decoders[stream].get();
      state.rotation = ClockwiseRotation(*state.stream);
      state.rateEmulation = input.rateEmulation;
      if (state.rateEmulation) state.rateEmulationStart = lav::av_gettime_relative();
      // The time scale options cover a fixed number of files and streams; the test keeps the
      // lookup inside them, and a stream beyond gets 0.
      const bool scaled = static_cast<int>(file) < kMaxFiles && stream < kMaxStreams;
      TakeStatedEnd(state, *input.context, input.timeOffset,
                    scaled ? run.options.inputTimeScales[file][stream] : 0);
      run.inputStreams.push_back(std::move(state));
    }
    firstStream += streamCount;
  }
}

namespace {

// Streams chosen when their output was opened (option "map_all").
void MapChosenSource(TranscodeRun& run, OutputStreamState& output,
                     const OutputStreamSettings& settings) {
  output.sourceIndex = run.inputFiles[settings.sourceFile].firstStream + settings.sourceStream;
  // Only a stream map can name a sync stream other than the source.
  output.syncSourceIndex = output.sourceIndex;
}

// A negative sourceFile marks a stream whose source is still to be found.
bool SourceChosen(const OutputStreamSettings& settings) { return settings.sourceFile >= 0; }

}  // namespace

void MapOutputStreams(TranscodeRun& run) {
  // The stream maps are for the streams whose source is not chosen yet.
  int mappedStreamCount = 0;
  for (const OutputFile& output : run.outputs) {
    if (output.streams.empty()) throw FFMpegException("Output file does not contain any stream");
    mappedStreamCount += static_cast<int>(
        std::ranges::count_if(output.streams, [](const auto& s) { return !SourceChosen(s); }));
  }
  CheckStreamMaps(run, mappedStreamCount);
  // Moves on only for streams without a chosen source. If the first of three streams has one, map
  // 0 goes to the second and map 1 to the third; the count checked above keeps the index in range.
  size_t nextMap = 0;
  for (size_t file = 0; file < run.outputs.size(); ++file) {
    OutputFile& outputFile = run.outputs[file];
    for (size_t stream = 0; stream < outputFile.streams.size(); ++stream) {
      OutputStreamState output;
      output.fileIndex = static_cast<int>(file);
      output.streamIndex = static_cast<int>(stream);
      output.stream = outputFile.context->streams[stream];
      output.encoder = outputFile.streams[stream].encoder.get();
      output.type = output.encoder->codec_type;
      const OutputStreamSettings& settings = outputFile.streams[stream];
      if (SourceChosen(settings)) {
        MapChosenSource(run, output, settings);
      } else if (!run.options.streamMaps.empty()) {
        MapFromStreamMap(run, output, run.options.streamMaps[nextMap++]);
      } else {
        MapByKind(run, output);
      }
      // Cleared whichever way the source was found, so a later search by kind prefers streams that
      // nothing uses yet.
      run.inputStreams[output.sourceIndex].unclaimed = false;
      run.outputStreams.push_back(std::move(output));
    }
  }
}

void LogStreamMapping(TranscodeRun& run) {
  // Returning here skips the outputs' stream warnings below as well as the mapping.
  if (run.options.verbosity < 0 || !run.log.Attached()) return;
  run.log.Info("Stream mapping:");
  for (const OutputStreamState& output : run.outputStreams) {
    const InputStreamState& source = run.inputStreams[output.sourceIndex];
    run.log.Info(Format("  Stream #%d.%d -> #%d.%d", source.fileIndex, source.streamIndex,
                        output.fileIndex, output.streamIndex));
    if (output.syncSourceIndex != output.sourceIndex) {
      const InputStreamState& sync = run.inputStreams[output.syncSourceIndex];
      run.log.Info(Format(" [sync #%d.%d]", sync.fileIndex, sync.streamIndex));
    }
  }
  for (const OutputFile& output : run.outputs) {
    for (const std::string& line : output.streamWarnings) run.Warn(line);
  }
}

}  // namespace ombrel
