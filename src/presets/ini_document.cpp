#include "presets/ini_document.h"

#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "binding/text_helpers.h"
#include "presets/file_replacement.h"

namespace ombrel {
namespace {

constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

bool IsCommentLine(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  return first != std::string_view::npos && (line[first] == ';' || line[first] == '#');
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The comment lines after the file's last entry. The INI reader keeps a
// comment only with the section or key that follows it, so these would be
// lost on saving. Nothing when the file has no entry at all: its first
// comment is kept as the file's comment.
std::string TrailingComments(std::string_view text) {
  std::size_t blockStart = text.size();
  bool hasComment = false;
  bool hasEntry = false;
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t lineStart = text.rfind('\n', end - 1);
    const std::size_t begin = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    const std::string_view line = text.substr(begin, end - begin);
    if (!IsCommentLine(line) && !IsBlankLine(line)) {
      hasEntry = true;
      break;
    }
    hasComment = hasComment || IsCommentLine(line);
    blockStart = begin;
    end = begin == 0 ? 0 : begin - 1;
  }
  if (!hasEntry || !hasComment) return {};
  std::string comments;
  for (std::string_view rest = text.substr(blockStart); !rest.empty();) {
    const std::size_t lineEnd = rest.find('\n');
    std::string_view line = rest.substr(0, lineEnd);
    rest = lineEnd == std::string_view::npos ? std::string_view{} : rest.substr(lineEnd + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (comments.empty() && IsBlankLine(line)) continue;
    comments.append(line).append("\n");
  }
  return comments;
}

std::string OneLine(std::string value) {
  std::replace_if(
      value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return value;
}

}  // namespace

struct IniDocument::Parsed {
  Parsed() {
    ini.SetUnicode(true);
    ini.SetMultiKey(true);  // keeps repeated keys; reading takes the first
    ini.SetQuotes(true);
    ini.SetSpaces(false);  // "key=value", as Windows writes it
  }

  CSimpleIniA ini;
  bool hasSignature = false;
  std::string trailingComments;
};

IniDocument::IniDocument() : parsed_(std::make_unique<Parsed>()) {}
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;
IniDocument::~IniDocument() = default;

IniDocument IniDocument::Read(const std::filesystem::path& file) {
  IniDocument document;
  document.Load(file);  // what cannot be read reads as nothing
  return document;
}

std::error_code IniDocument::Load(const std::filesystem::path& file) {
  parsed_ = std::make_unique<Parsed>();
  std::string contents;
  if (std::error_code error = ReadFileContents(file, contents)) {
    if (error == std::errc::no_such_file_or_directory) return {};
    return error;
  }
  parsed_->hasSignature = contents.starts_with(kUtf8Signature);
  // Damaged contents keep whatever the reader made of them.
  if (parsed_->ini.LoadData(contents) < 0) parsed_ = std::make_unique<Parsed>();
  parsed_->trailingComments = TrailingComments(contents);
  return {};
}

bool IniDocument::HasSection(const std::string& section) const {
  return parsed_->ini.GetSection(section.c_str()) != nullptr;
}

std::optional<std::string> IniDocument::Value(const std::string& section,
                                              const std::string& key) const {
  const char* value = parsed_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string IniDocument::Text(const std::string& section, const std::string& key,
                              const std::string& fallback) const {
  return Value(section, key).value_or(fallback);
}

int IniDocument::Integer(const std::string& section, const std::string& key, int fallback) const {
  const std::optional<std::string> value = Value(section, key);
  if (!value) return fallback;
  return ParseInteger(*value).value_or(fallback);
}

void IniDocument::SetText(const std::string& section, const std::string& key,
                          const std::string& value) {
  // Replacing drops the key and adds it again where it stood, spelt as given:
  // keep the spelling the file has.
  const char* spelling = key.c_str();
  if (const CSimpleIniA::TKeyVal* keys = parsed_->ini.GetSection(section.c_str())) {
    const auto existing = keys->find(CSimpleIniA::Entry(key.c_str()));
    if (existing != keys->end()) spelling = existing->first.pItem;
  }
  const std::string kept = spelling;  // the entry goes before the new one is added
  parsed_->ini.SetValue(section.c_str(), kept.c_str(), OneLine(value).c_str(), nullptr, true);
}

void IniDocument::SetInteger(const std::string& section, const std::string& key, int value) {
  SetText(section, key, std::to_string(value));
}

std::string IniDocument::Contents() const {
  std::string contents;
  parsed_->ini.Save(contents, parsed_->hasSignature);
  if (!parsed_->trailingComments.empty()) {
    if (!contents.empty()) contents.append("\n");
    contents.append(parsed_->trailingComments);
  }
  return contents;
}

std::optional<int> ParseInteger(std::string_view text) {
  text = TrimBlanks(text);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace ombrel
