#include "engine/filters/video_filters.h"

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace {

constexpr const char* kCropConflict = "Cannot enable crop options and filters at the same time.";
constexpr const char* kPadConflict =
    "Cannot enable pad options and the filters which resize frame at the same time. (crop, rotate, "
    "scale, transpose, etc.)";

// A graph while it is built; freed with this unless a chain takes it.
struct GraphUnderConstruction {
  FilterGraphPtr graph;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  AVFilterContext* last = nullptr;  // the filter the next one is linked to
};

// Ends the set-up. A reason (the options' conflict, the library's text of
// its error) is kept as the engine's last error and shown; without one the
// message is the general one.
[[noreturn]] void FailFilters(TranscodeRun& run, const std::string& reason) {
  if (reason.empty()) throw FFMpegException("Error opening filters!");
  run.lastError = reason;
  throw FFMpegException("Error opening filters: " + reason);
}

// The library's own text of an error code (av_strerror).
std::string LibraryErrorDescription(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  lav::av_strerror(error, text, sizeof text);
  return text;
}

AVFilterContext* CreateFilter(AVFilterGraph* graph, const char* filter, const char* name,
                              const std::string& arguments) {
  const AVFilter* kind = lav::avfilter_get_by_name(filter);
  AVFilterContext* context = nullptr;
  if (kind == nullptr || lav::avfilter_graph_create_filter(
                             &context, kind, name, arguments.empty() ? nullptr : arguments.c_str(),
                             nullptr, graph) < 0) {
    return nullptr;
  }
  return context;
}

// Adds a filter after the last one.
bool Append(GraphUnderConstruction& built, const char* filter, const char* name,
            const std::string& arguments) {
  AVFilterContext* added = CreateFilter(built.graph.get(), filter, name, arguments);
  if (added == nullptr || lav::avfilter_link(built.last, 0, added, 0) < 0) return false;
  built.last = added;
  return true;
}

// The source takes the decoded pictures, timed in microseconds; the sink
// gives them in the encoder's pixel format.
bool MakeEnds(TranscodeRun& run, const OutputStreamState& output, GraphUnderConstruction& built) {
  const AVCodecContext& decoder = *run.SourceOf(output).decoder;
  const AVRational timeBase = VideoFilterChain::kInputTimeBase;
  const AVRational aspect =
      decoder.sample_aspect_ratio.den > 0 ? decoder.sample_aspect_ratio : AVRational{0, 1};
  const std::string pictures =
      Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", decoder.width,
             decoder.height, static_cast<int>(decoder.pix_fmt), timeBase.num, timeBase.den,
             aspect.num, aspect.den);
  built.source = CreateFilter(built.graph.get(), "buffer", "src", pictures);
  built.sink = CreateFilter(built.graph.get(), "buffersink", "out", "");
  built.last = built.source;
  if (built.source == nullptr || built.sink == nullptr) return false;
  const AVPixelFormat format = output.encoder->pix_fmt;
  return lav::av_opt_set_bin(built.sink, "pix_fmts", reinterpret_cast<const uint8_t*>(&format),
                             sizeof format, AV_OPT_SEARCH_CHILDREN) >= 0;
}

// The crop bands of the output go first, then the picture is scaled to the
// encoder's size inside the pad bands when it has another.
bool AddCropAndScale(TranscodeRun& run, const OutputStreamState& output,
                     GraphUnderConstruction& built) {
  const OptionState& o = run.options;
  const AVCodecContext& decoder = *run.SourceOf(output).decoder;
  const AVCodecContext& encoder = *output.encoder;
  const int innerWidth = encoder.width - output.padLeft - output.padRight;
  const int innerHeight = encoder.height - output.padTop - output.padBottom;
  // The crop filter takes out_w:out_h:x:y: the inner area's size, from the
  // left and top crop bands on.
  if (output.cropNeeded &&
      !Append(built, "crop", "crop",
              Format("%d:%d:%d:%d", innerWidth, innerHeight, output.cropLeft, output.cropTop))) {
    return false;
  }
  const int64_t shownWidth = int64_t{decoder.width} - o.frameCropLeft - o.frameCropRight +
                             output.padLeft + output.padRight;
  const int64_t shownHeight = int64_t{decoder.height} - o.frameCropTop - o.frameCropBottom +
                              output.padTop + output.padBottom;
  if (shownWidth == encoder.width && shownHeight == encoder.height) return true;
  return Append(built, "scale", "scale", Format("%d:%d", innerWidth, innerHeight));
}

FilterInOutPtr Endpoint(const char* label, AVFilterContext* filter) {
  FilterInOutPtr endpoint(lav::avfilter_inout_alloc());
  if (!endpoint) return nullptr;
  endpoint->name = lav::av_strdup(label);
  endpoint->filter_ctx = filter;
  endpoint->pad_idx = 0;
  endpoint->next = nullptr;
  if (endpoint->name == nullptr) return nullptr;
  return endpoint;
}

// Puts the filters of the description between the last filter (its input
// "in") and the sink (its output "out"); the library's result. When the
// library cannot parse it, it frees every filter of the graph.
int AttachDescription(GraphUnderConstruction& built, const std::string& description) {
  FilterInOutPtr outputs = Endpoint("in", built.last);
  FilterInOutPtr inputs = Endpoint("out", built.sink);
  if (!outputs || !inputs) return AVERROR(ENOMEM);
  AVFilterInOut* openInputs = inputs.release();
  AVFilterInOut* openOutputs = outputs.release();
  const int parsed = lav::avfilter_graph_parse_ptr(built.graph.get(), description.c_str(),
                                                   &openInputs, &openOutputs, nullptr);
  inputs.reset(openInputs);
  outputs.reset(openOutputs);
  return parsed;
}

bool AnyPadding(const OptionState& o) {
  return o.framePadTop != 0 || o.framePadBottom != 0 || o.framePadLeft != 0 || o.framePadRight != 0;
}

}  // namespace

void ConfigureVideoFilters(TranscodeRun& run, OutputStreamState& output) {
  const OptionState& o = run.options;
  if (o.frameCropTop != 0 || o.frameCropBottom != 0 || o.frameCropLeft != 0 ||
      o.frameCropRight != 0) {
    FailFilters(run, kCropConflict);
  }
  GraphUnderConstruction built;
  built.graph.reset(lav::avfilter_graph_alloc());
  if (!built.graph || !MakeEnds(run, output, built) || !AddCropAndScale(run, output, built)) {
    FailFilters(run, "");
  }
  if (o.videoFilters.empty()) {
    if (lav::avfilter_link(built.last, 0, built.sink, 0) < 0) FailFilters(run, "");
  } else if (const int parsed = AttachDescription(built, o.videoFilters); parsed < 0) {
    FailFilters(run, LibraryErrorDescription(parsed));
  }
  if (const int configured = lav::avfilter_graph_config(built.graph.get(), nullptr);
      configured < 0) {
    FailFilters(run, LibraryErrorDescription(configured));
  }
  const int width = lav::av_buffersink_get_w(built.sink);
  const int height = lav::av_buffersink_get_h(built.sink);
  if (AnyPadding(o) && (width != o.frameWidth || height != o.frameHeight)) {
    FailFilters(run, kPadConflict);
  }
  output.encoder->width = width + output.padLeft + output.padRight;
  output.encoder->height = height + output.padTop + output.padBottom;
  output.filterChain =
      std::make_unique<VideoFilterChain>(std::move(built.graph), built.source, built.sink);
}

}  // namespace ombrel
