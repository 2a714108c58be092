#include "engine/custom_ffmpeg.h"

#include <filesystem>
#include <system_error>

#include "binding/library_binding.h"
#include "binding/text_helpers.h"
#include "engine/option_table.h"

namespace ombrel {
namespace {

// Removes everything up to and including blanks and control characters at
// both ends.
std::string TrimControl(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

std::vector<std::string> OptionLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  const std::string trimmed = TrimControl(text);
  for (size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  lines.push_back(std::move(line));
  return lines;
}

}  // namespace

TCustomFFmpeg::TCustomFFmpeg() { ResetOptions(); }

TCustomFFmpeg::~TCustomFFmpeg() { ReleaseAll(); }

void TCustomFFmpeg::ResetOptions() { options_ = OptionState{}; }

void TCustomFFmpeg::Prepare() {
  if (!MediaLibrariesBound()) return;
  ReleaseAll();
  ResetOptions();
  options_.totalDurationMs = -1;
  holders_.Create(options_.scalerFlags);
}

void TCustomFFmpeg::ReleaseAll() {
  if (!MediaLibrariesBound()) return;
  holders_.Free();
  for (OutputFile& output : outputFiles_) {
    const bool opened = output.fileOpened;
    output.Close();
    // A conversion that wrote nothing leaves no empty file behind.
    if (opened && FileSizeByName(output.fileName) == 0) {
      std::error_code ignored;
      std::filesystem::remove(output.fileName, ignored);
    }
  }
  outputFiles_.clear();
  inputFiles_.clear();
  options_.intraMatrix.reset();
  options_.interMatrix.reset();
  options_.vstatsFileName.clear();
  options_.setOptionNames.clear();
  options_.privateOptions.clear();
  options_.audioCodecName.clear();
  options_.subtitleCodecName.clear();
  options_.videoCodecName.clear();
  options_.videoStandard.clear();
  options_.videoRcOverride.clear();
  options_.audioLanguage.clear();
  options_.subtitleLanguage.clear();
  hookModules_.Release();
}

void TCustomFFmpeg::Log(int level, const std::string& text) const {
  if (OnLog) OnLog(level, text);
}

void TCustomFFmpeg::ParseOptionText(const std::string& text) {
  for (const std::string& line : OptionLines(text)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      SetOption(line, {});
    } else {
      SetOption(line.substr(0, equals), line.substr(equals + 1));
    }
  }
}

void TCustomFFmpeg::SetOption(const std::string& name, const std::string& value) {
  if (const OptionHandler* handler = FindOptionHandler(name)) {
    (*handler)(*this, name, value);
  } else {
    SetGenericOption(name, value);
  }
}

void TCustomFFmpeg::AdoptInputFile(InputFile file) { inputFiles_.push_back(std::move(file)); }

}  // namespace ombrel
