// One INI file in memory, read the way Windows-style INI files are read:
// section and key names compared without regard to ASCII case, values
// without surrounding blanks (or quotes), the first of repeated keys wins.
// Updating keeps everything else of the file: sections, keys, their order,
// repeated keys and comments (";" and "#" lines).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ombrel {

class IniDocument {
 public:
  IniDocument();
  IniDocument(IniDocument&&) noexcept;
  IniDocument& operator=(IniDocument&&) noexcept;
  ~IniDocument();

  // The document of a file; a missing, unreadable or damaged file gives an
  // empty document.
  static IniDocument Read(const std::filesystem::path& file);

  // Replaces the document with the file's contents. A missing file is an
  // empty document; a file that exists but cannot be read gives its error.
  std::error_code Load(const std::filesystem::path& file);

  bool HasSection(const std::string& section) const;
  // The value, or nothing when the section or the key is missing.
  std::optional<std::string> Value(const std::string& section, const std::string& key) const;
  std::string Text(const std::string& section, const std::string& key,
                   const std::string& fallback) const;
  // A value that is no decimal integer in the range of int reads as fallback.
  int Integer(const std::string& section, const std::string& key, int fallback) const;

  // Replaces the key's value where it stands (every repetition of the key
  // goes), or adds the key at the end of its section, or the section at the
  // end of the document. Line breaks in value become blanks.
  void SetText(const std::string& section, const std::string& key, const std::string& value);
  void SetInteger(const std::string& section, const std::string& key, int value);

  // The document as file contents.
  std::string Contents() const;

 private:
  struct Parsed;
  std::unique_ptr<Parsed> parsed_;
};

// The value of a decimal integer ("42", "-7", "+3", blanks around it), nothing for any other
// text or a number outside the range of int.
std::optional<int> ParseInteger(std::string_view text);

}  // namespace ombrel
