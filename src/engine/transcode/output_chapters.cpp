/*
 * Rescales the first input's chapters to microseconds, shifts them by that input's offset, cuts
 * them to the outputs' span and gives a separate copy to each output that has none. The placed
 * list is computed once and points into the input's chapters, so the input must stay open until
 * the copies are made.
 */
#include "engine/transcode/output_chapters.h"

#include <algorithm>
#include <vector>

#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// A chapter of the input at its place in the outputs, microseconds.
struct PlacedChapter {
  const AVChapter* source;
  int64_t start;
  int64_t end;
};

// The input's chapters that fall into the outputs' span, cut to it.
std::vector<PlacedChapter> PlaceChapters(const AVFormatContext& input, int64_t offset,
                                         int64_t recordingTime) {
  std::vector<PlacedChapter> placed;
  for (unsigned index = 0; index < input.nb_chapters; ++index) {
    const AVChapter& chapter = *input.chapters[index];
    const int64_t start =
        lav::av_rescale_q(chapter.start, chapter.time_base, kMicroseconds) + offset;
    const int64_t end = lav::av_rescale_q(chapter.end, chapter.time_base, kMicroseconds) + offset;
    // With an offset of -5 s and a limit of 10 s, a chapter from 3 s to 8 s moves to -2..3 s and
    // is kept as 0..3 s; one from 15 s to 20 s moves to 10..15 s, has no length left and is
    // dropped.
    const int64_t cutStart = std::max<int64_t>(start, 0);
    const int64_t cutEnd = std::min(end, recordingTime);
    if (cutEnd > cutStart) placed.push_back({&chapter, cutStart, cutEnd});
  }
  return placed;
}

AVChapter* NewChapter(const PlacedChapter& placed) {
  auto* chapter = static_cast<AVChapter*>(lav::av_mallocz(sizeof(AVChapter)));
  if (chapter == nullptr) throw FFMpegException("av_mallocz fail");
  chapter->id = placed.source->id;
  chapter->time_base = kMicroseconds;
  chapter->start = placed.start;
  chapter->end = placed.end;
  if (lav::av_dict_copy(&chapter->metadata, placed.source->metadata, 0) < 0) {
    // The chapter is in no container's list yet, so it is freed here, with any entries copied
    // before the failure.
    lav::av_dict_free(&chapter->metadata);
    lav::av_free(chapter);
    throw FFMpegException("av_mallocz fail");
  }
  return chapter;
}

// The container owns its chapter list and every chapter in it, and frees
// them with itself.
void GiveChapters(AVFormatContext& output, const std::vector<PlacedChapter>& placed) {
  output.chapters = static_cast<AVChapter**>(lav::av_mallocz(placed.size() * sizeof(AVChapter*)));
  if (output.chapters == nullptr) throw FFMpegException("av_mallocz fail");
  for (const PlacedChapter& chapter : placed) {
    output.chapters[output.nb_chapters] = NewChapter(chapter);
    // Counted only once complete: if NewChapter throws, the container frees just the chapters
    // before it.
    ++output.nb_chapters;
  }
}

}  // namespace

void CopyChapters(TranscodeRun& run) {
  if (run.inputs.empty()) return;
  const InputFile& input = run.inputs.front();
  const std::vector<PlacedChapter> placed =
      PlaceChapters(*input.context, input.timeOffset, run.options.recordingTime);
  if (placed.empty()) return;
  for (OutputFile& output : run.outputs) {
    if (output.context->nb_chapters == 0) GiveChapters(*output.context, placed);
  }
}

}  // namespace ombrel
