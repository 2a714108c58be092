#include "engine/transcode/coarsest_bits.h"

#include <algorithm>
#include <charconv>

namespace ombrel {
namespace {

// The statistics give the quantiser as a lambda: 118 per step.
constexpr double kLambdaPerQuantiser = 118;
constexpr int64_t kIntraPicture = 1;
// The share of the rate's bits the pictures may take at the coarsest.
constexpr double kReachedShare = 0.97;

// The number after "name:" in a picture's record, where the name starts a
// word; none when it is not there.
std::optional<int64_t> FindField(std::string_view record, std::string_view name) {
  size_t at = 0;
  while ((at = record.find(name, at)) != std::string_view::npos) {
    const bool startsAWord = at == 0 || record[at - 1] == ' ' || record[at - 1] == '\n';
    at += name.size();
    if (!startsAWord) continue;
    int64_t value = 0;
    std::from_chars(record.data() + at, record.data() + record.size(), value);
    return value;
  }
  return std::nullopt;
}

int64_t FieldOf(std::string_view record, std::string_view name) {
  return FindField(record, name).value_or(0);
}

double CoarsestBitsOf(std::string_view record, const CoarsestQuantisers& quantisers) {
  const double quantiser = static_cast<double>(FieldOf(record, "q:")) / kLambdaPerQuantiser;
  const double coarsest =
      FieldOf(record, "type:") == kIntraPicture ? quantisers.intra : quantisers.other;
  const auto texture = static_cast<double>(FieldOf(record, "itex:") + FieldOf(record, "ptex:"));
  const auto other = static_cast<double>(FieldOf(record, "mv:") + FieldOf(record, "misc:"));
  return texture * quantiser / std::max(coarsest, quantiser) + other;
}

}  // namespace

std::optional<CoarsestPictures> CoarsestBits(std::string_view statistics,
                                             const CoarsestQuantisers& quantisers) {
  CoarsestPictures coarsest;
  while (!statistics.empty()) {
    const size_t end = statistics.find(';');
    const std::string_view record = statistics.substr(0, end);
    if (FindField(record, "in:")) {
      coarsest.bits += CoarsestBitsOf(record, quantisers);
      ++coarsest.pictures;
    }
    statistics.remove_prefix(end == std::string_view::npos ? statistics.size() : end + 1);
  }
  if (coarsest.pictures == 0) return std::nullopt;
  return coarsest;
}

bool SecondPassReaches(double coarsestBitrate, double bitrate) {
  return coarsestBitrate <= kReachedShare * bitrate;
}

}  // namespace ombrel
