#include "component/container_cost.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "binding/media_libraries.h"
#include "component/task_option_applying.h"

namespace ombrel {
namespace {

struct ContainerRow {
  std::string_view format;  // the muxer's name
  ContainerCost cost;
};

// Measured: an MPEG program stream of a DVD adds 2.2 % of 8 MB in 10 s and
// 12 % of 0.5 MB in 8 s (its packs of 2048 bytes, navigation packs, packet
// headers); AVI 24 bytes a packet (its chunk header and index entry), MP4
// and Matroska under 16.
constexpr ContainerCost kProgramStream{0.02, 48};
constexpr std::array<ContainerRow, 12> kContainers = {{
    {"avi", {0, 32}},
    {"mp4", {0, 16}},
    {"mov", {0, 16}},
    {"psp", {0, 16}},
    {"ipod", {0, 16}},
    {"3gp", {0, 16}},
    {"matroska", {0, 16}},
    {"webm", {0, 16}},
    {"mpeg", kProgramStream},
    {"vcd", kProgramStream},
    {"svcd", kProgramStream},
    {"dvd", kProgramStream},
}};
constexpr ContainerCost kOtherContainer{0.01, 32};

}  // namespace

ContainerCost ContainerCostOf(const TOutputOptions& output) {
  if (TargetKindOf(output) != nullptr) return kProgramStream;
  const char* named = output.FileFormat.empty() ? nullptr : output.FileFormat.c_str();
  const AVOutputFormat* format = lav::av_guess_format(named, output.FileName.c_str(), nullptr);
  if (format == nullptr) return kOtherContainer;
  const auto row = std::find_if(kContainers.begin(), kContainers.end(),
                                [&](const ContainerRow& r) { return r.format == format->name; });
  return row == kContainers.end() ? kOtherContainer : row->cost;
}

}  // namespace ombrel
