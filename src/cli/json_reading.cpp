/*
 * Reads one JSON object from a line by recursive descent: Object and List call Value for their
 * elements, and Value calls them back for nested ones. They all move one shared cursor forward and
 * never go back, so the first mismatch refuses the whole line, passed up as an empty optional or
 * false. Nesting depth and repeated keys leave a reason of their own; other refusals get a general
 * message. Texts come back as UTF-8, except that the escaped invalid bytes JsonLine writes become
 * the raw bytes again.
 */
#include "cli/json_reading.h"

#include <charconv>
#include <cstdint>

namespace ombrel::cli {
namespace {

// Made for one line and read once, as the cursor is not reset. It holds a view, so the line must
// outlive the reader.
class ObjectReader {
 public:
  explicit ObjectReader(std::string_view text) : text_(text) {}

  std::optional<JsonFields> Line() {
    std::optional<JsonFields> fields = Object();
    SkipBlanks();
    // Anything but blanks after the closing brace refuses the line, so two objects on one line are
    // not taken as the first alone.
    if (!fields || position_ != text_.size()) return std::nullopt;
    return fields;
  }

  // Why the line was refused.
  const std::string& Problem() const { return problem_; }

 private:
  // Counts a level of nesting for as long as it lives.
  class Level {
   public:
    // The destructor takes the level back on every return path, early ones too, so siblings do not
    // add up: {"a":[[],[]]} reaches depth 3, not 4.
    explicit Level(ObjectReader& reader) : reader_(reader) { ++reader_.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    ~Level() { --reader_.depth_; }
    bool TooDeep() const { return reader_.depth_ > kDeepestJsonNesting; }

   private:
    ObjectReader& reader_;
  };

  // Keeps the first reason, the one nearest the cause. It returns false so that a caller can
  // return the call itself.
  bool Refuse(std::string problem) {
    if (problem_.empty()) problem_ = std::move(problem);
    return false;
  }

  // Checked before any element is read, which bounds the recursion and so the stack a line of many
  // brackets can use.
  bool Nested(const Level& level) {
    return !level.TooDeep() ||
           Refuse("nested deeper than " + std::to_string(kDeepestJsonNesting) + " levels");
  }

  std::optional<JsonFields> Object() {
    const Level level(*this);
    if (!Nested(level)) return std::nullopt;
    JsonFields fields;
    if (!Take('{')) return std::nullopt;
    // The empty object is handled here because the loop below demands a key. For the same reason
    // {"a":1,} is refused: after the comma Text finds a brace instead of a quote.
    if (!Take('}')) {
      do {
        std::optional<std::string> key = Text();
        if (!key || !Take(':')) return std::nullopt;
        std::optional<JsonValue> value = Value();
        if (!value) return std::nullopt;
        // Must come before the key is moved into the map, as the message still uses it.
        if (fields.contains(*key)) {
          Refuse("the key \"" + *key + "\" comes twice");
          return std::nullopt;
        }
        fields[std::move(*key)] = std::move(*value);
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
    }
    return fields;
  }

  // On failure values may hold the elements read so far; Value then drops them with the value they
  // belong to.
  bool List(std::vector<JsonValue>& values) {
    const Level level(*this);
    if (!Nested(level)) return false;
    if (!Take('[')) return false;
    if (Take(']')) return true;
    do {
      std::optional<JsonValue> value = Value();
      if (!value) return false;
      values.push_back(std::move(*value));
    } while (Take(','));
    return Take(']');
  }

  void SkipBlanks() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                        text_[position_] == '\r' || text_[position_] == '\n')) {
      ++position_;
    }
  }

  // Skips blanks before the character, so callers need not. On a mismatch the cursor stays at the
  // character that did not match.
  bool Take(char c) {
    SkipBlanks();
    if (position_ >= text_.size() || text_[position_] != c) return false;
    ++position_;
    return true;
  }

  // Skips no blanks and does not look at what follows: in "nullx" the word is taken, and the x
  // then fails where a comma or a closing bracket is expected.
  bool TakeWord(std::string_view word) {
    if (!text_.substr(position_).starts_with(word)) return false;
    position_ += word.size();
    return true;
  }

  // The first character decides the kind. Each test checks the bounds first, since the blanks may
  // have run to the end of the line.
  std::optional<JsonValue> Value() {
    SkipBlanks();
    JsonValue value;
    if (position_ < text_.size() && text_[position_] == '"') {
      std::optional<std::string> text = Text();
      if (!text) return std::nullopt;
      value.kind = JsonValue::Kind::kText;
      value.text = std::move(*text);
    } else if (position_ < text_.size() && text_[position_] == '[') {
      if (!List(value.list)) return std::nullopt;
      value.kind = JsonValue::Kind::kList;
    } else if (position_ < text_.size() && text_[position_] == '{') {
      std::optional<JsonFields> fields = Object();
      if (!fields) return std::nullopt;
      value.kind = JsonValue::Kind::kObject;
      value.object = std::make_shared<const JsonFields>(std::move(*fields));
    } else if (TakeWord("null")) {
      value.kind = JsonValue::Kind::kNull;
    } else if (TakeWord("true")) {
      value.kind = JsonValue::Kind::kBoolean;
      value.boolean = true;
    } else if (TakeWord("false")) {
      value.kind = JsonValue::Kind::kBoolean;
    } else {
      const char* begin = text_.data() + position_;
      // What fits no other kind is tried as a number. from_chars ignores the locale and stops at
      // the first character that is no part of it, so "12," leaves the cursor on the comma. No
      // digits, an empty rest or a number out of range refuses the line.
      const auto [end, error] = std::from_chars(begin, text_.data() + text_.size(), value.number);
      if (error != std::errc() || end == begin) return std::nullopt;
      value.kind = JsonValue::Kind::kNumber;
      position_ += static_cast<std::size_t>(end - begin);
    }
    return value;
  }

  std::optional<uint32_t> HexUnit() {
    uint32_t unit = 0;
    // Without this check begin + 4 could point past the end of the text.
    if (position_ + 4 > text_.size()) return std::nullopt;
    const char* begin = text_.data() + position_;
    const auto [end, error] = std::from_chars(begin, begin + 4, unit, 16);
    // All four digits must be used: 12g4 stops at the g and is refused.
    if (error != std::errc() || end != begin + 4) return std::nullopt;
    position_ += 4;
    return unit;
  }

  // After "\u": a code point, a surrogate pair, or a lone "\udcXX" byte.
  bool Escaped(std::string& out) {
    const std::optional<uint32_t> unit = HexUnit();
    if (!unit) return false;
    uint32_t point = *unit;
    if (point >= 0xDC80 && point <= 0xDCFF) {
      out += static_cast<char>(point & 0xFF);
      return true;
    }
    if (point >= 0xD800 && point <= 0xDBFF) {
      if (!TakeWord("\\u")) return false;
      const std::optional<uint32_t> low = HexUnit();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      point = 0x10000 + ((point - 0xD800) << 10) + (*low - 0xDC00);
    } else if (point >= 0xDC00 && point <= 0xDFFF) {
      return false;
    }
    AppendUtf8(point, out);
    return true;
  }

  // Expects no surrogates, which Escaped has dealt with. The largest point a pair can give is
  // 0x10FFFF, so four bytes are enough.
  static void AppendUtf8(uint32_t point, std::string& out) {
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xC0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      // U+20AC, for example, becomes E2 82 AC: the top four bits, then twice six bits.
      out += static_cast<char>(0xE0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }

  static char ShortEscape(char c) {
    switch (c) {
      case '"': return '"';
      case '\\': return '\\';
      case '/': return '/';
      case 'b': return '\b';
      case 'f': return '\f';
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      default: return '\0';
    }
  }

  // Blanks are skipped before the opening quote and kept after it. The closing quote is consumed;
  // a line that ends without one is refused.
  std::optional<std::string> Text() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (position_ < text_.size()) {
      const char c = text_[position_++];
      if (c == '"') return out;
      if (c != '\\') {
        // Copying byte by byte keeps UTF-8 intact, because no byte of a multi-byte sequence equals
        // a quote or a backslash.
        out += c;
        continue;
      }
      if (position_ >= text_.size()) return std::nullopt;
      const char kind = text_[position_++];
      if (kind == 'u') {
        if (!Escaped(out)) return std::nullopt;
      } else if (const char plain = ShortEscape(kind); plain != '\0') {
        out += plain;
      } else {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  // Never exceeds the size of text_; TakeWord relies on this, as substr throws beyond the end.
  std::size_t position_ = 0;
  int depth_ = 0;
  std::string problem_;
};

}  // namespace

// problem may be null. It is written when the line is refused and left as it was when the line is
// read.
std::optional<JsonFields> ReadJsonObject(std::string_view line, std::string* problem) {
  ObjectReader reader(line);
  std::optional<JsonFields> fields = reader.Line();
  if (!fields && problem != nullptr) {
    *problem = reader.Problem().empty() ? "not one JSON object" : reader.Problem();
  }
  return fields;
}

}  // namespace ombrel::cli
