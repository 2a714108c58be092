/*
 * Keeps one table pairing statuses with their texts, read in both directions, and two tests that
 * group statuses for Start and for running work.
 */
#include "app/job.h"

#include <array>
#include <utility>

namespace ombrel {
namespace {

constexpr std::array<std::pair<JobStatus, const char*>, 8> kStatusTexts{{
    {JobStatus::Waiting, "Waiting"},
    {JobStatus::Converting, "Converting"},
    {JobStatus::Paused, "Paused"},
    {JobStatus::Done, "Done"},
    {JobStatus::Incomplete, "Incomplete"},
    {JobStatus::Failed, "Failed"},
    {JobStatus::Stopped, "Stopped"},
    {JobStatus::Skipped, "Skipped"},
}};

}  // namespace

const char* StatusText(JobStatus status) {
  for (const auto& [known, text] : kStatusTexts) {
    if (known == status) return text;
  }
  return "";
}

JobStatus StatusOfText(const std::string& text) {
  for (const auto& [status, known] : kStatusTexts) {
    if (text == known) return status;
  }
  // Matching is exact, so an empty text or "waiting" also becomes Waiting, which Start converts.
  return JobStatus::Waiting;
}

// Done and Incomplete give false, so a further Start passes over those rows.
bool StartConverts(JobStatus status) {
  return status == JobStatus::Waiting || status == JobStatus::Stopped ||
         status == JobStatus::Failed || status == JobStatus::Skipped;
}

bool Active(JobStatus status) {
  return status == JobStatus::Converting || status == JobStatus::Paused;
}

}  // namespace ombrel
