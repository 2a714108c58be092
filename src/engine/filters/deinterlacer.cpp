/*
 * Runs pictures through a graph of buffer, yadif and buffersink, which the first Push builds from
 * the picture it is given. Push feeds the source and Pull empties the sink; yadif may hold a
 * picture back, so a successful Push does not promise that Pull has one. source_ and sink_ are
 * owned by graph_ and are only usable while it lives.
 */
#include "engine/filters/deinterlacer.h"

#include "binding/text_format.h"

namespace ombrel {
namespace {

AVFilterContext* AddFilter(AVFilterGraph* graph, const char* filter, const char* name,
                           const std::string& arguments) {
  AVFilterContext* context = nullptr;
  const int made = lav::avfilter_graph_create_filter(
      &context, lav::avfilter_get_by_name(filter), name,
      arguments.empty() ? nullptr : arguments.c_str(), nullptr, graph);
  return made >= 0 ? context : nullptr;
}

}  // namespace

bool Deinterlacer::Build(const AVFrame& picture, AVRational timeBase) {
  // Replacing the graph frees its filters, so both pointers are cleared before the early return
  // can leave them dangling.
  graph_.reset(lav::avfilter_graph_alloc());
  source_ = sink_ = nullptr;
  if (!graph_) return false;
  // An unknown aspect has a numerator of 0; 0/1 is handed on as square pixels, 1/1.
  const AVRational aspect =
      picture.sample_aspect_ratio.num > 0 ? picture.sample_aspect_ratio : AVRational{1, 1};
  const std::string pictureArguments =
      Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", picture.width,
             picture.height, picture.format, timeBase.num, timeBase.den, aspect.num, aspect.den);
  source_ = AddFilter(graph_.get(), "buffer", "in", pictureArguments);
  AVFilterContext* deinterlace = AddFilter(graph_.get(), "yadif", "deinterlace", "");
  sink_ = AddFilter(graph_.get(), "buffersink", "out", "");
  const bool built = source_ != nullptr && deinterlace != nullptr && sink_ != nullptr &&
                     lav::avfilter_link(source_, 0, deinterlace, 0) >= 0 &&
                     lav::avfilter_link(deinterlace, 0, sink_, 0) >= 0 &&
                     lav::avfilter_graph_config(graph_.get(), nullptr) >= 0;
  if (!built) {
    graph_.reset();
    source_ = sink_ = nullptr;
    return false;
  }
  width_ = picture.width;
  height_ = picture.height;
  format_ = picture.format;
  return true;
}

bool Deinterlacer::Push(const AVFrame* picture, AVRational timeBase) {
  if (picture == nullptr) {
    // Without a graph nothing is held back, so ending the input then succeeds with no work.
    return source_ == nullptr || lav::av_buffersrc_add_frame_flags(source_, nullptr, 0) >= 0;
  }
  const bool changed =
      picture->width != width_ || picture->height != height_ || picture->format != format_;
  if ((graph_ == nullptr || changed) && !Build(*picture, timeBase)) return false;
  // With KEEP_REF the source takes a reference of its own and leaves the caller's picture as it
  // was, which is what makes the const_cast acceptable.
  return lav::av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(picture),
                                           AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

bool Deinterlacer::Pull(AVFrame* picture) {
  return sink_ != nullptr && lav::av_buffersink_get_frame(sink_, picture) >= 0;
}

}  // namespace ombrel
