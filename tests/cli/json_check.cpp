/*
 * Reads one JSON object in a single recursive-descent pass over the caller's text, checking
 * grammar and UTF-8 while it builds the field map. The reading methods share one cursor, at_, and
 * move it past what they accept. Value() calls Object() and Array(), which call back into Value()
 * for whatever they hold. A failure comes back as nullopt or false without rewinding the cursor,
 * so the callers give up at once and a reader that has failed must not be used further.
 */
#include "json_check.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace ombrel::testing {
namespace {

// Keeps a view and not a copy, so the text must outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::optional<JsonObject> Object() {
    JsonObject object;
    if (!Take('{')) return std::nullopt;
    SkipBlanks();
    if (Take('}')) return object;
    // A comma must be followed by another name: {"a":1,} fails because String() finds no opening
    // quote at the brace.
    do {
      SkipBlanks();
      std::optional<std::string> name = String();
      if (!name || object.count(*name) != 0 || !TakeAfterBlanks(':')) return std::nullopt;
      std::optional<JsonField> value = Value();
      if (!value) return std::nullopt;
      object.emplace(std::move(*name), std::move(*value));
    } while (TakeAfterBlanks(','));
    if (!TakeAfterBlanks('}')) return std::nullopt;
    return object;
  }

  bool AtEndAfterBlanks() {
    SkipBlanks();
    return at_ == text_.size();
  }

 private:
  // The first character chooses the branch; whatever fits none of them is left for Number() to
  // refuse.
  std::optional<JsonField> Value() {
    SkipBlanks();
    JsonField field;
    if (Peek() == '"') {
      auto text = String();
      if (!text) return std::nullopt;
      field.kind = JsonField::Kind::kString;
      field.text = std::move(*text);
    } else if (Peek() == '{') {
      // The nested object is parsed for its validity and then dropped; only its kind reaches the
      // field.
      if (!Object()) return std::nullopt;
      field.kind = JsonField::Kind::kNested;
    } else if (Peek() == '[') {
      if (!Array(field)) return std::nullopt;
    } else if (Word("true")) {
      field.kind = JsonField::Kind::kBoolean;
      field.boolean = true;
    } else if (Word("false")) {
      field.kind = JsonField::Kind::kBoolean;
    } else if (Word("null")) {
      field.kind = JsonField::Kind::kNull;
    } else {
      auto number = Number();
      if (!number) return std::nullopt;
      field.kind = JsonField::Kind::kNumber;
      field.number = *number;
    }
    return field;
  }

  // An array of strings only (the empty one too) is kStrings, one of
  // objects only kObjects, any other kNested.
  bool Array(JsonField& field) {
    if (!Take('[')) return false;
    field.kind = JsonField::Kind::kStrings;
    SkipBlanks();
    if (Take(']')) return true;
    bool strings = true;
    bool objects = true;
    do {
      SkipBlanks();
      // Objects are read here and not through Value(), which would drop their contents.
      if (Peek() == '{') {
        std::optional<JsonObject> object = Object();
        if (!object) return false;
        field.objects.push_back(std::move(*object));
        strings = false;
        // In a do-while, continue goes to the condition, so the comma after the object is still
        // taken.
        continue;
      }
      std::optional<JsonField> value = Value();
      if (!value) return false;
      objects = false;
      if (value->kind == JsonField::Kind::kString) {
        field.texts.push_back(std::move(value->text));
      } else {
        strings = false;
      }
    } while (TakeAfterBlanks(','));
    // For ["a", {"b":1}] the text clears objects and the object clears strings, which gives
    // kNested, and both partly filled lists are emptied below.
    field.kind = strings   ? JsonField::Kind::kStrings
                 : objects ? JsonField::Kind::kObjects
                           : JsonField::Kind::kNested;
    if (!strings) field.texts.clear();
    if (!objects) field.objects.clear();
    return TakeAfterBlanks(']');
  }

  // Walks the JSON grammar first, since from_chars alone would also take forms such as "01" or
  // "inf". For "01" only the zero is taken, and the caller then refuses the 1 left over.
  std::optional<double> Number() {
    const std::size_t start = at_;
    Take('-');
    if (!Take('0') && !Digits()) return std::nullopt;
    if (Take('.') && !Digits()) return std::nullopt;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!Digits()) return std::nullopt;
    }
    double value = 0.0;
    const char* first = text_.data() + start;
    const auto [end, error] = std::from_chars(first, text_.data() + at_, value);
    // A number out of double's range, such as 1e999, is an error here.
    if (error != std::errc() || end != text_.data() + at_) return std::nullopt;
    return value;
  }

  bool Digits() {
    const std::size_t start = at_;
    while (std::isdigit(static_cast<unsigned char>(Peek())) != 0) ++at_;
    return at_ > start;
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string text;
    while (at_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return text;
      }
      // Control characters may appear in a string only as escapes.
      if (c < 0x20) return std::nullopt;
      if (c == '\\') {
        if (!Escape(text)) return std::nullopt;
      } else if (!Utf8Character(text)) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  bool Escape(std::string& text) {
    // The cursor stands on the backslash. If the text ends right after it, Peek() gives '\0' and
    // the default case refuses it, with at_ by then past the end.
    ++at_;
    const char c = Peek();
    ++at_;
    switch (c) {
      case '"': text += '"'; return true;
      case '\\': text += '\\'; return true;
      case '/': text += '/'; return true;
      case 'b': text += '\b'; return true;
      case 'f': text += '\f'; return true;
      case 'n': text += '\n'; return true;
      case 'r': text += '\r'; return true;
      case 't': text += '\t'; return true;
      case 'u': return UnicodeEscape(text);
      default: return false;
    }
  }

  std::optional<uint32_t> Hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
    // from_chars stops at the first character that is not a hex digit, so all four count only if
    // it reached the end.
    if (error != std::errc() || end != text_.data() + at_ + 4) return std::nullopt;
    at_ += 4;
    return value;
  }

  bool UnicodeEscape(std::string& text) {
    std::optional<uint32_t> code = Hex4();
    if (!code) return false;
    if (*code >= 0xD800 && *code <= 0xDBFF) {
      if (!Take('\\') || !Take('u')) return false;
      const std::optional<uint32_t> low = Hex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    } else if (*code >= 0xDC00 && *code <= 0xDFFF) {
      // A low surrogate with no high one before it stands for no character.
      return false;
    }
    AppendUtf8(*code, text);
    return true;
  }

  // Code 0xE9, for example, takes the two-byte branch and becomes 0xC3 0xA9.
  static void AppendUtf8(uint32_t code, std::string& text) {
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // One raw character, which must be well-formed UTF-8.
  bool Utf8Character(std::string& text) {
    const unsigned char lead = static_cast<unsigned char>(text_[at_]);
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only codes past
    // 0x10FFFF, so they get length 0.
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at_ + length > text_.size()) return false;
    // The shift leaves the lead's payload bits: mask 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(text_[at_ + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length: the lowest code that needs that many bytes. 0xE0 0x80 0x80 decodes to 0,
    // below 0x800, and is refused as overlong.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    text.append(text_.substr(at_, length));
    at_ += length;
    return true;
  }

  // Looks at no following character: in "truex" the x is left for the caller, which expects a
  // comma or a closing bracket.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  bool Take(char c) {
    // Peek() gives '\0' at the end as well as for a real NUL byte, so the bounds test keeps at_
    // from passing the end when c is '\0'.
    if (Peek() != c || at_ >= text_.size()) return false;
    ++at_;
    return true;
  }

  bool TakeAfterBlanks(char c) {
    SkipBlanks();
    return Take(c);
  }

  void SkipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<JsonObject> ParseJsonObject(std::string_view line) {
  JsonReader reader(line);
  // This call also skips the leading blanks, which Object() does not do before its opening brace.
  if (reader.AtEndAfterBlanks()) return std::nullopt;
  std::optional<JsonObject> object = reader.Object();
  // Anything but blanks after the closing brace, a second object included, makes the whole line
  // invalid.
  if (!object || !reader.AtEndAfterBlanks()) return std::nullopt;
  return object;
}

}  // namespace ombrel::testing
