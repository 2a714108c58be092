/*
 * Fills the outputs' metadata from the inputs, has each output write its header and logs a session
 * description when all of them use the RTP muxer. Without maps, the first input only fills gaps in
 * an output's metadata; with maps, the mapped input's texts replace the output's. Metadata has to
 * be in place before WriteHeaders, because muxers write it with the header.
 */
#include "engine/transcode/output_headers.h"

#include <cstring>
#include <vector>

#include "binding/text_format.h"
#include "binding/text_helpers.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace {

// The keys a map replaces; an entry outside this list, such as "creation_time", is left alone by a
// map.
constexpr const char* kDescriptiveKeys[] = {"title", "artist", "copyright", "comment",
                                            "album", "date",   "track",     "genre"};
// What an output takes over from its first input when no map says otherwise:
// the texts that describe the content and when it was recorded (a phone's
// location and the containers' technical entries stay behind).
constexpr const char* kKeptKeys[] = {"title",     "artist",        "album_artist", "album",
                                     "date",      "creation_time", "comment",      "genre",
                                     "track",     "disc",          "composer",     "description",
                                     "copyright", "publisher",     "language"};
constexpr int kSessionDescriptionSize = 2048;

// Copies the kept entries of the input's metadata that the output does not
// have yet (what the options set wins).
void TakeOverMetadata(const AVDictionary* from, AVDictionary** to) {
  for (const char* key : kKeptKeys) {
    const AVDictionaryEntry* entry = lav::av_dict_get(from, key, nullptr, 0);
    // With flags 0 the lookup ignores case, so a "Title" already in the output keeps the input's
    // "title" out.
    if (entry == nullptr || lav::av_dict_get(*to, key, nullptr, 0) != nullptr) continue;
    lav::av_dict_set(to, key, entry->value, 0);
  }
}

bool IsRtp(const OutputFile& output) {
  // The whole name has to match: the muxer "rtp_mpegts" does not count.
  return std::strcmp(output.context->oformat->name, "rtp") == 0;
}

}  // namespace

void CopyMappedMetadata(TranscodeRun& run) {
  const int outputCount = static_cast<int>(run.outputs.size());
  const int inputCount = static_cast<int>(run.inputs.size());
  // A single map turns this default off for every output, even those that no map names.
  if (run.options.metaDataMaps.empty() && inputCount > 0) {
    for (OutputFile& output : run.outputs) {
      TakeOverMetadata(run.inputs.front().context->metadata, &output.context->metadata);
    }
    return;
  }
  for (const MetaDataMap& map : run.options.metaDataMaps) {
    if (map.outputFile < 0 || map.outputFile >= outputCount) {
      throw FFMpegException(Format("Invalid output file index %d map_meta_data(%d,%d)",
                                   map.outputFile, map.outputFile, map.inputFile));
    }
    if (map.inputFile < 0 || map.inputFile >= inputCount) {
      throw FFMpegException(Format("Invalid input file index %d map_meta_data(%d,%d)",
                                   map.inputFile, map.outputFile, map.inputFile));
    }
    const AVDictionary* from = run.inputs[map.inputFile].context->metadata;
    AVDictionary** to = &run.outputs[map.outputFile].context->metadata;
    for (const char* key : kDescriptiveKeys) {
      const AVDictionaryEntry* entry = lav::av_dict_get(from, key, nullptr, 0);
      // A null value deletes the key, so a text the input lacks is also removed from the output.
      // Maps apply in order: when inputs 0 and 1 are both mapped to output 0, input 1 decides all
      // these keys.
      lav::av_dict_set(to, key, entry != nullptr ? entry->value : nullptr, 0);
    }
  }
}

void WriteHeaders(TranscodeRun& run) {
  for (size_t index = 0; index < run.outputs.size(); ++index) {
    run.outputs[index].WriteHeader(static_cast<int>(index));
  }
}

void LogSessionDescription(TranscodeRun& run) {
  if (run.outputs.empty() || !run.log.Attached()) return;
  std::vector<AVFormatContext*> contexts;
  for (const OutputFile& output : run.outputs) {
    // One output of another kind is enough to log nothing.
    if (!IsRtp(output)) return;
    contexts.push_back(output.context.get());
  }
  char description[kSessionDescriptionSize] = {};
  lav::av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), description,
                     sizeof description);
  run.log.Info("SDP: " + std::string(TrimBlanks(description)));
}

}  // namespace ombrel
