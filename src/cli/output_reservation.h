// --skip-existing: the claim of a run on the plain output name of a file it
// is about to convert, so that two runs started together (on this machine
// or on another that sees the folder) convert the file once. The claim is a
// hidden file beside the name (".clip_(new).mp4.converting") locked with
// flock, as the partial files of outputs are; a run decides whether to skip
// only while it holds the claim, and holds it until its worker has ended,
// by when the output is under its name. A killed run's lock goes with it;
// the file it leaves is taken over by the next claim of that name.
#pragma once

#include <filesystem>
#include <optional>

#include "media/unique_fd.h"

namespace ombrel::cli {

class OutputReservation {
 public:
  // Claims output's name; none when another run holds the claim. A claim
  // that cannot be made (a folder that takes no new file) is an empty one:
  // the conversion then fails or goes on as it would have without.
  static std::optional<OutputReservation> Take(const std::filesystem::path& output);

  OutputReservation(OutputReservation&& other) noexcept;
  OutputReservation& operator=(OutputReservation&& other) noexcept;
  // Gives the claim up and removes its file.
  ~OutputReservation();

 private:
  OutputReservation() = default;
  OutputReservation(std::filesystem::path file, UniqueFd lock);
  void Release();

  std::filesystem::path file_;
  UniqueFd lock_;
};

}  // namespace ombrel::cli
