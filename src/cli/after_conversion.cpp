/*
 * Carries out what --after asks for a converted source: keep it, delete it or move it into a
 * folder. Before a delete or a move the source is compared with the version that was converted,
 * and a difference raises an error that leaves it in place. A move tries one name after another
 * with a rename that replaces nothing, and falls back to copy and remove when the folder is on
 * another file system.
 */
#include "cli/after_conversion.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <system_error>

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

// Bounds the search for a free name: the file's own and the numbered ones up to "(999)".
constexpr int kMostNames = 1000;

std::string ErrorText(int error) { return std::generic_category().message(error); }

// A source written to again while it was converted is not the one that was.
void CheckUnchanged(const FileVersion& source) {
  const std::optional<FileVersion> now = CurrentVersion(source.path);
  if (!now) throw AfterConversionError("it cannot be read any more");
  if (*now != source) throw AfterConversionError("it changed while it was converted; it stays");
}

// For "clip.mov", number 0 gives "clip.mov" and number 2 "clip (2).mov".
fs::path NameToTry(const fs::path& folder, const fs::path& name, int number) {
  if (number == 0) return folder / name;
  return folder /
         (name.stem().string() + " (" + std::to_string(number) + ")" + name.extension().string());
}

// Copies the file under a name nobody has, then removes it: for a folder on
// another file system.
void MoveAcross(const fs::path& source, const fs::path& target) {
  std::error_code error;
  // With copy_options::none an existing target is an error, so a file that took the name since the
  // caller looked is not overwritten.
  fs::copy_file(source, target, fs::copy_options::none, error);
  if (error) {
    throw AfterConversionError("it cannot be copied to " + target.string() + ": " +
                               error.message());
  }
  // The source goes only after a complete copy. If this fails, both files exist, and the message
  // says where the copy is.
  fs::remove(source, error);
  if (error) {
    throw AfterConversionError("it was copied to " + target.string() +
                               " but cannot be removed: " + error.message());
  }
}

std::string MoveInto(const fs::path& folder, const fs::path& source) {
  for (int number = 0; number < kMostNames; ++number) {
    const fs::path target = NameToTry(folder, source.filename(), number);
    // RENAME_NOREPLACE: a file that came under the name meanwhile stays.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return "moved to " + target.string();
    }
    // The name is taken: try the next number.
    if (errno == EEXIST) continue;
    // EXDEV means another file system, where a rename cannot work under any name; other errors end
    // the move.
    if (errno != EXDEV) {
      throw AfterConversionError("it cannot be moved to " + folder.string() + ": " +
                                 ErrorText(errno));
    }
    std::error_code error;
    // EXDEV does not tell whether the name is free, so that is looked up before copying.
    if (fs::exists(target, error)) continue;
    MoveAcross(source, target);
    return "moved to " + target.string();
  }
  throw AfterConversionError("no free name for it in " + folder.string());
}

}  // namespace

std::string ApplyAfterConversion(const AfterConversion& after, const FileVersion& source) {
  switch (after.kind) {
    case AfterConversion::Kind::kKeep: return "";
    case AfterConversion::Kind::kDelete: {
      CheckUnchanged(source);
      std::error_code error;
      fs::remove(source.path, error);
      if (error) throw AfterConversionError("it cannot be deleted: " + error.message());
      return "deleted";
    }
    case AfterConversion::Kind::kMove:
      CheckUnchanged(source);
      return MoveInto(after.folder, source.path);
  }
  return "";
}

}  // namespace ombrel::cli
