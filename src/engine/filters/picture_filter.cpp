/*
 * Sends decoded pictures through one straight libavfilter graph: a buffer source, the chosen steps
 * in order, and a buffersink. The factory functions pick the steps, but the graph itself waits for
 * the first Push, since the source needs a real picture's size and format. A later picture of
 * another shape replaces the whole graph, so take what Pull has ready before pushing on. At the
 * end, Push without a picture, then Pull until it gives none.
 */
#include "engine/filters/picture_filter.h"

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace {

// The graph owns the filter returned, so callers keep a bare pointer that dies with the graph.
AVFilterContext* AddFilter(AVFilterGraph* graph, const char* filter, const char* name,
                           const char* arguments) {
  AVFilterContext* context = nullptr;
  const int made = lav::avfilter_graph_create_filter(&context, lav::avfilter_get_by_name(filter),
                                                     name, arguments, nullptr, graph);
  return made >= 0 ? context : nullptr;
}

// Links the filters of steps one after the other behind source; the last
// one, or none when one could not be made or linked.
AVFilterContext* AddSteps(AVFilterGraph* graph, AVFilterContext* source,
                          const std::vector<PictureFilter::Step>& steps) {
  AVFilterContext* last = source;
  for (size_t index = 0; index < steps.size() && last != nullptr; ++index) {
    // The index keeps names apart when a filter occurs more than once: tone mapping's three zscale
    // filters become step0, step2 and step4.
    const std::string name = Format("step%d", static_cast<int>(index));
    const std::string& arguments = steps[index].arguments;
    AVFilterContext* step = AddFilter(graph, steps[index].filter, name.c_str(),
                                      arguments.empty() ? nullptr : arguments.c_str());
    last = step != nullptr && lav::avfilter_link(last, 0, step, 0) >= 0 ? step : nullptr;
  }
  // Without steps this is the source itself, which Build then links straight to the sink.
  return last;
}

}  // namespace

std::unique_ptr<PictureFilter> PictureFilter::Deinterlacing() {
  return std::make_unique<PictureFilter>(std::vector<Step>{{"yadif", ""}}, "Deinterlacing failed.");
}

std::unique_ptr<PictureFilter> PictureFilter::MarkedFieldDeinterlacing() {
  return std::make_unique<PictureFilter>(std::vector<Step>{{"yadif", "deint=interlaced"}},
                                         "Deinterlacing failed.");
}

std::unique_ptr<PictureFilter> PictureFilter::Rotation(int rotation) {
  std::vector<Step> steps;
  // A quarter turn swaps the sides: 1920x1080 leaves as 1080x1920. An angle not listed here leaves
  // steps empty, and pictures pass unchanged.
  if (rotation == 90) steps = {{"transpose", "dir=clock"}};
  if (rotation == 180) steps = {{"hflip", ""}, {"vflip", ""}};
  if (rotation == 270) steps = {{"transpose", "dir=cclock"}};
  return std::make_unique<PictureFilter>(std::move(steps), "Turning the picture upright failed.");
}

std::unique_ptr<PictureFilter> PictureFilter::ToneMapping(bool hlg, const char* pixelFormat) {
  // Checked here so that a missing filter raises with its name; Build could only report false at
  // the first picture.
  for (const char* needed : {"zscale", "tonemap", "format"}) {
    if (lav::avfilter_get_by_name(needed) == nullptr) {
      throw FFMpegException(
          Format("Tone mapping HDR pictures to SDR needs the '%s' filter, which this libavfilter "
                 "lacks",
                 needed));
    }
  }
  // Light in linear units of 100 cd/m2, in BT.709's primaries, squeezed
  // into SDR's range by Hable's curve, then BT.709's transfer and matrix.
  const std::string linear = std::string("tin=") + (hlg ? "arib-std-b67" : "smpte2084") +
                             ":min=bt2020nc:pin=bt2020:t=linear:npl=100";
  // The order matters: float RGB keeps values above 1.0 (1000 cd/m2 is 10.0 here) until tonemap,
  // which works on linear light, brings them down. Only then may the transfer curve and the
  // integer format follow.
  std::vector<Step> steps = {{"zscale", linear},
                             {"format", "gbrpf32le"},
                             {"zscale", "p=bt709"},
                             {"tonemap", "tonemap=hable:desat=0"},
                             {"zscale", "t=bt709:m=bt709:r=tv"},
                             {"format", pixelFormat}};
  return std::make_unique<PictureFilter>(std::move(steps), "Tone mapping failed.");
}

PictureFilter::PictureFilter(std::vector<Step> steps, std::string failureText)
    : steps_(std::move(steps)),
      failureText_(std::move(failureText)),
      pulled_(lav::av_frame_alloc()) {
  if (!pulled_) throw FFMpegException("av_malloc fail");
}

bool PictureFilter::Build(const AVFrame& picture, AVRational timeBase) {
  graph_.reset(lav::avfilter_graph_alloc());
  // Both pointed into the graph just freed.
  source_ = sink_ = nullptr;
  if (!graph_) return false;
  // A numerator of 0 means the aspect is unknown; square pixels stand in for it.
  const AVRational aspect =
      picture.sample_aspect_ratio.num > 0 ? picture.sample_aspect_ratio : AVRational{1, 1};
  const std::string pictureArguments =
      Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", picture.width,
             picture.height, picture.format, timeBase.num, timeBase.den, aspect.num, aspect.den);
  source_ = AddFilter(graph_.get(), "buffer", "in", pictureArguments.c_str());
  AVFilterContext* last = source_ != nullptr ? AddSteps(graph_.get(), source_, steps_) : nullptr;
  sink_ = AddFilter(graph_.get(), "buffersink", "out", nullptr);
  const bool built = last != nullptr && sink_ != nullptr &&
                     lav::avfilter_link(last, 0, sink_, 0) >= 0 &&
                     lav::avfilter_graph_config(graph_.get(), nullptr) >= 0;
  if (!built) {
    // With graph_ empty, the next picture tries Build again, even at an unchanged size.
    graph_.reset();
    source_ = sink_ = nullptr;
    return false;
  }
  width_ = picture.width;
  height_ = picture.height;
  format_ = picture.format;
  return true;
}

bool PictureFilter::Push(const AVFrame* picture, AVRational timeBase) {
  if (picture == nullptr) {
    // Before any picture there is nothing to drain, so the end counts as success.
    return source_ == nullptr || lav::av_buffersrc_add_frame_flags(source_, nullptr, 0) >= 0;
  }
  const bool changed =
      picture->width != width_ || picture->height != height_ || picture->format != format_;
  // timeBase is read only when building, so it must stay the same while the shape does.
  if ((graph_ == nullptr || changed) && !Build(*picture, timeBase)) return false;
  // KEEP_REF makes the source take its own reference, leaving the caller's picture intact despite
  // the cast.
  return lav::av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(picture),
                                           AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

AVFrame* PictureFilter::Pull() {
  // Drops the picture given out last time, whose frame is reused.
  lav::av_frame_unref(pulled_.get());
  if (sink_ == nullptr || lav::av_buffersink_get_frame(sink_, pulled_.get()) < 0) return nullptr;
  return pulled_.get();
}

}  // namespace ombrel
