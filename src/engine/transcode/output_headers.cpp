/*
 * Fills each output context's global tag dictionary from the inputs, has the outputs write their
 * headers, and logs one SDP text for a run that is RTP throughout. Tags travel by one of two
 * paths: without explicit maps a filtered merge from the first input, with them a fixed set of
 * keys copied per map. Both change the output's metadata in place, so they have to run before the
 * headers, where muxers generally store global tags.
 */
#include "engine/transcode/output_headers.h"

#include <cstring>
#include <string>
#include <vector>

#include "binding/text_format.h"
#include "binding/text_helpers.h"
#include "engine/opening/container_tags.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace {

constexpr const char* kDescriptiveKeys[] = {"title", "artist", "copyright", "comment",
                                            "album", "date",   "track",     "genre"};
constexpr int kSessionDescriptionSize = 2048;

// Takes over every global tag of the input that the output does not have
// yet (what the options set wins), but those describing the input's own
// container. Tags the output's container has no place for are left out and
// named in a warning, as are those a container the table does not know may
// lose.
void TakeOverMetadata(TranscodeRun& run, const AVDictionary* from, OutputFile& output) {
  AVFormatContext& context = *output.context;
  std::string notHeld;
  std::string uncertain;
  const AVDictionaryEntry* entry = nullptr;
  // The empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
  // back in moves the search on to the next one.
  while ((entry = lav::av_dict_get(from, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    if (DescribesSourceContainer(entry->key)) continue;
    // Flags of 0 compare the whole key without regard to case, so an output's "Title" keeps the
    // input's "title" out.
    if (lav::av_dict_get(context.metadata, entry->key, nullptr, 0) != nullptr) continue;
    const TagRoom room = TagRoomIn(*context.oformat, entry->key);
    if (room == TagRoom::kNotHeld) {
      notHeld += (notHeld.empty() ? "" : ", ") + std::string(entry->key);
      continue;
    }
    // Unlike a tag that is not held, an uncertain one is only noted here and still copied below.
    if (room == TagRoom::kUncertain) {
      uncertain += (uncertain.empty() ? "" : ", ") + std::string(entry->key);
    }
    lav::av_dict_set(&context.metadata, entry->key, entry->value, 0);
  }
  const char* format = context.oformat->name;
  if (!notHeld.empty()) {
    run.Warn(Format("Output '%s': the %s container cannot hold the source's tags %s; left out",
                    output.fileName.c_str(), format, notHeld.c_str()));
  }
  if (!uncertain.empty()) {
    run.Warn(Format("Output '%s': the %s container may not keep the source's tags %s",
                    output.fileName.c_str(), format, uncertain.c_str()));
  }
}

bool IsRtp(const OutputFile& output) {
  return std::strcmp(output.context->oformat->name, "rtp") == 0;
}

}  // namespace

void CopyMappedMetadata(TranscodeRun& run) {
  const int outputCount = static_cast<int>(run.outputs.size());
  const int inputCount = static_cast<int>(run.inputs.size());
  // With neither maps nor inputs, control falls through to a loop over no maps and nothing
  // changes.
  if (run.options.metaDataMaps.empty() && inputCount > 0) {
    for (OutputFile& output : run.outputs) {
      TakeOverMetadata(run, run.inputs.front().context->metadata, output);
    }
    return;
  }
  for (const MetaDataMap& map : run.options.metaDataMaps) {
    // Each map is checked only when its turn comes, so the maps before a bad one have already been
    // applied when this throws.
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
      // A null value makes av_dict_set delete the key: a mapped input without "album" removes the
      // output's "album", and a present one replaces it, whereas the unmapped path keeps what the
      // output has.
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
    // A single output of another format ends the whole function, so a mixed run logs no
    // description.
    if (!IsRtp(output)) return;
    // The pointers are borrowed; the outputs keep ownership of their contexts.
    contexts.push_back(output.context.get());
  }
  char description[kSessionDescriptionSize] = {};
  lav::av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), description,
                     sizeof description);
  run.log.Info("SDP: " + std::string(TrimBlanks(description)));
}

}  // namespace ombrel
