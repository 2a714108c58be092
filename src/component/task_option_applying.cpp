/*
 * Turns the option records into calls on the engine. For an output, tables tie each record field
 * to an option name and a condition, and ApplyFields walks them in a fixed order. ExtOptions is
 * parsed before the fields and UserOptions after them, so the order of the calls matters. The
 * remaining functions convert single values, such as dates, pad colours, disc kinds and hook time
 * ranges, and some of them serve other components too.
 */
#include "component/task_option_applying.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "binding/text_helpers.h"
#include "engine/custom_ffmpeg.h"

namespace ombrel {
namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1 Jan 1970 in days since 30 Dec 1899
constexpr int64_t kSecondsPerDay = 86400;

// When a field of the output record is handed to its option: the record's
// "not set" values (-1, empty, false) are not.
enum class Applied { Always, AboveZero, NotNegative, NotEmpty, WhenTrue };

using FieldPointer =
    std::variant<int TOutputOptions::*, float TOutputOptions::*, bool TOutputOptions::*,
                 std::string TOutputOptions::*, TColor TOutputOptions::*>;

// One field of the output record and the option it sets: an engine option
// row, or (generic) an option of the libraries' own tables. A field that
// belongs to another (a tag to its codec) is left out when the user's own
// options name that one.
struct FieldRow {
  // The member's type also picks how FieldText writes the value.
  FieldPointer field;
  const char* option;
  Applied when = Applied::Always;
  bool generic = false;
  // Looked up in UserOptions only; a name given in ExtOptions does not hold the row back.
  const char* belongsTo = nullptr;
};

// Numbers and switches are tested here as doubles. Strings are tested in FieldText, so NotEmpty
// has nothing to refuse.
bool AppliesTo(Applied when, double number) {
  switch (when) {
    case Applied::AboveZero: return number > 0;
    case Applied::NotNegative: return number >= 0;
    case Applied::WhenTrue: return number != 0;
    case Applied::Always:
    case Applied::NotEmpty: return true;
  }
  return true;
}

// The field's value as its option reads it; none when it does not apply.
std::optional<std::string> FieldText(const FieldRow& row, const TOutputOptions& o) {
  return std::visit(
      [&](auto field) -> std::optional<std::string> {
        const auto& value = o.*field;
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, std::string>) {
          // Only NotEmpty drops an empty string; under another condition it goes to the option as
          // empty text.
          if (row.when == Applied::NotEmpty && value.empty()) return std::nullopt;
          return value;
        } else if constexpr (std::is_same_v<Value, bool>) {
          if (!AppliesTo(row.when, value ? 1 : 0)) return std::nullopt;
          return std::string();  // a switch: its name is all
        } else if constexpr (std::is_same_v<Value, TColor>) {
          // The row's condition is not consulted for a colour, so it is sent every time, as a
          // decimal number: 0x0000FF becomes "255".
          return std::to_string(PadColorRgb(value));
        } else {
          // A field of -1 is dropped under AboveZero and NotNegative, but a row left at Always
          // sends "-1".
          if (!AppliesTo(row.when, static_cast<double>(value))) return std::nullopt;
          std::array<char, 32> text{};
          // to_chars ignores the locale and writes a float in the shortest form that reads back
          // the same, so 0.7f becomes "0.7". The 32 characters are enough for any int or float.
          const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
          return std::string(text.data(), end);
        }
      },
      row.field);
}

// The names the lines of an option text give ("vcodec" of "vcodec=mpeg4").
std::vector<std::string> OptionNames(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    // A "\r\n" pair counts as two line ends and leaves an empty name between them, which matches
    // no option asked for.
    const size_t end = std::min(text.find_first_of("\r\n"), text.size());
    const std::string_view line = text.substr(0, end);
    names.emplace_back(line.substr(0, line.find('=')));
    // On a last line of 6 characters without a line end, end + 1 is 7; the min keeps remove_prefix
    // inside the text.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return names;
}

bool Names(const std::vector<std::string>& names, const char* option) {
  return std::find(names.begin(), names.end(), option) != names.end();
}

void ApplyFields(TCustomFFmpeg& engine, const TOutputOptions& o, std::span<const FieldRow> rows) {
  const std::vector<std::string> userNames = OptionNames(o.UserOptions);
  for (const FieldRow& row : rows) {
    // With "vcodec=mpeg4" in UserOptions the VideoTag row is skipped, so the record's tag does not
    // end up on the user's codec.
    if (row.belongsTo != nullptr && Names(userNames, row.belongsTo)) continue;
    const std::optional<std::string> text = FieldText(row, o);
    if (!text) continue;
    if (row.generic) {
      engine.SetGenericOption(row.option, *text);
    } else {
      engine.SetOption(row.option, *text);
    }
  }
}

using O = TOutputOptions;
using A = Applied;

const FieldRow kMuxFields[] = {
    {&O::PacketSize, "packetsize", A::AboveZero, true},
    {&O::MuxRate, "muxrate", A::AboveZero, true},
    {&O::MuxDelay, "muxdelay", A::AboveZero},
    {&O::MuxPreload, "muxpreload", A::AboveZero},
};

// A volume of 0 is a real setting, so it passes, while 0 channels, sample rate or bit rate count
// as not set.
const FieldRow kAudioFields[] = {
    {&O::AudioCodec, "acodec", A::NotEmpty},
    {&O::DisableAudio, "an", A::WhenTrue},
    {&O::AudioVolume, "vol", A::NotNegative},
    {&O::AudioChannels, "ac", A::AboveZero},
    {&O::AudioSampleRate, "ar", A::AboveZero},
    {&O::AudioBitrate, "ab", A::AboveZero, true},
    {&O::AudioBitrateTolerance, "abt", A::AboveZero, true},
    {&O::AudioLanguage, "alang"},
    {&O::AudioSyncMethod, "async"},
    {&O::AudioTag, "atag", A::NotEmpty, false, "acodec"},
};

// The frame size before the crops, which take from it.
const FieldRow kPictureFields[] = {
    {&O::VideoCodec, "vcodec", A::NotEmpty},
    {&O::DisableVideo, "vn", A::WhenTrue},
    {&O::FrameRate, "r", A::NotEmpty},
    {&O::FrameSize, "s", A::NotEmpty},
    {&O::FrameAspectRatio, "aspect", A::NotEmpty},
    // Negative sizes are the rows' "not set".
    {&O::CropTop, "croptop"},
    {&O::CropBottom, "cropbottom"},
    {&O::CropLeft, "cropleft"},
    {&O::CropRight, "cropright"},
    {&O::PadTop, "padtop"},
    {&O::PadBottom, "padbottom"},
    {&O::PadLeft, "padleft"},
    {&O::PadRight, "padright"},
    {&O::PadColor, "padcolor"},
};

// SizeTargetPlan::ApplyTo sets "vb", and for some encoders "bt", again after these rows, so it
// must run later than ApplyOutputOptions.
const FieldRow kVideoRateFields[] = {
    {&O::GopSize, "gop", A::AboveZero, true},
    {&O::VideoBitrate, "vb", A::AboveZero, true},
    {&O::VideoMaxRate, "maxrate", A::AboveZero, true},
    {&O::VideoMinRate, "minrate", A::AboveZero, true},
    {&O::VideoBitrateTolerance, "bt", A::AboveZero, true},
    {&O::VideoBufSize, "bufsize", A::AboveZero, true},
    {&O::VideoSyncMethod, "vsync"},
    {&O::VideoTag, "vtag", A::NotEmpty, false, "vcodec"},
    {&O::VideoFilters, "vfilters", A::NotEmpty},
};

const FieldRow kSubtitleFields[] = {
    {&O::DisableSubtitle, "sn", A::WhenTrue},
    {&O::SubtitleLanguage, "slang"},
};

void ApplyTimeAndMetadataFields(TCustomFFmpeg& engine, const TOutputOptions& o) {
  // Set either way: the record's value wins over its option text's "copyts".
  engine.SetCopyTimestamps(o.CopyTimestamps);
  if (o.RecordingTime > 0) engine.SetRecordingTimeMs(o.RecordingTime);
  // A negative timestamp sets nothing, 0 stands for the present moment and a larger value is a
  // date of its own.
  if (o.Timestamp >= 0)
    engine.SetRecordTimestampSeconds(TimestampSecondsFor(o.Timestamp, std::time(nullptr)));
  // Year, track and the texts are handed over without a test, even when they hold nothing.
  engine.SetYear(o.Year);
  engine.SetTrack(o.Track);
  engine.SetTitle(TextOf(o.Title));
  engine.SetAuthor(TextOf(o.Author));
  engine.SetCopyright(TextOf(o.Copyright));
  engine.SetComment(TextOf(o.Comment));
  engine.SetAlbum(TextOf(o.Album));
  engine.SetGenre(TextOf(o.Genre));
}

void ApplyTargetFields(TCustomFFmpeg& engine, const TOutputOptions& o) {
  const char* kind = TargetKindOf(o);
  if (kind == nullptr) return;
  // Any norm but 1 or 2 becomes "auto". The fallback goes along in every case, and is "ntsc"
  // unless its field is 1.
  const char* norm = o.TargetNorm == 1 ? "pal" : o.TargetNorm == 2 ? "ntsc" : "auto";
  const char* fallback = o.TargetFrameRateNorm == 1 ? "pal" : "ntsc";
  engine.ApplyTarget(kind, norm, fallback);
}

// A whole number of milliseconds, or -1 when the text is not one.
int64_t ReadMilliseconds(std::string_view text) {
  text = TrimBlanks(text);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so the end is compared as well:
  // "12x" gives -1, and so does a number too large for 64 bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return -1;
  return value;
}

// Milliseconds to microseconds, held at the ends of the 64-bit range.
int64_t Microseconds(int64_t milliseconds) {
  // Beyond this limit the multiplication would overflow a signed integer, which is undefined
  // behaviour.
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000;
  if (milliseconds > kLimit) return std::numeric_limits<int64_t>::max();
  if (milliseconds < -kLimit) return std::numeric_limits<int64_t>::min();
  return milliseconds * 1000;
}

}  // namespace

void ApplyInputOptions(TCustomFFmpeg& engine, const TInputOptions& options) {
  engine.ParseOptionText(options.ExtOptions);
  engine.SetInputFormat(options.FileFormat);
  // Widened before multiplying: 50 minutes are 3,000,000 ms but 3,000,000,000 µs, more than a
  // 32-bit int holds.
  if (options.StartTime > 0) engine.SetStartTimeUs(int64_t{options.StartTime} * 1000);
  if (options.ProgramId >= 0) engine.SetProgramId(options.ProgramId);
}

// UserOptions must stay last. Because its text is parsed only after the fields are set,
// ApplyFields looks ahead into it for the rows that belong to another option.
void ApplyOutputOptions(TCustomFFmpeg& engine, const TOutputOptions& options) {
  engine.ParseOptionText(options.ExtOptions);
  engine.SetOutputFormat(options.FileFormat);
  ApplyFields(engine, options, kMuxFields);
  ApplyFields(engine, options, kAudioFields);
  ApplyFields(engine, options, kPictureFields);
  ApplyFields(engine, options, kVideoRateFields);
  ApplyFields(engine, options, kSubtitleFields);
  ApplyTimeAndMetadataFields(engine, options);
  ApplyTargetFields(engine, options);
  engine.ParseOptionText(options.UserOptions);
}

// The day count is local wall-clock time. gmtime_r only splits it into calendar fields, and mktime
// then reads those fields in the local zone. 25569.5 gives 43200 seconds, noon on 1 Jan 1970; in a
// zone one hour ahead of UTC the result is 39600.
int64_t TimestampSeconds(double localDays) {
  // Most seconds have no exact fraction of a day in a double; without rounding, the cast could
  // land one second early.
  const double localSeconds = std::round((localDays - kUnixEpochDays) * kSecondsPerDay);
  const std::time_t asIfUtc = static_cast<std::time_t>(localSeconds);
  std::tm fields{};
  gmtime_r(&asIfUtc, &fields);
  fields.tm_isdst = -1;  // the zone's rules at that date decide
  return static_cast<int64_t>(std::mktime(&fields));
}

int64_t TimestampSecondsFor(double timestamp, std::time_t now) {
  return timestamp > 0 ? TimestampSeconds(timestamp) : static_cast<int64_t>(now);
}

int PadColorRgb(TColor color) {
  // The desktop's standard colours by index, for the values that name one.
  static constexpr std::array<TColor, 31> kDesktopColors = {
      0xC8D0D4, 0x985800, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
      0x808080, 0x808080, 0x000000, 0x000000, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
      0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xFF9933, 0xF0F0F0};
  // A top byte of 0xFF marks an index in the lowest byte: 0xFF000005 takes entry 5, 0xFFFFFF. An
  // index past 30 gives 0.
  if ((color & 0xFF000000u) == 0xFF000000u) {
    const uint32_t index = color & 0xFFu;
    color = index < kDesktopColors.size() ? kDesktopColors[index] : 0;
  }
  return static_cast<int>(color & 0xFFFFFFu);
}

// Types count from 1 and the array from 0, so type 3 gives "dvd". Callers must handle null, which
// stands for no disc target.
const char* TargetKindOf(const TOutputOptions& options) {
  static constexpr std::array<const char*, 3> kKinds = {"vcd", "svcd", "dvd"};
  if (options.TargetType < 1 || options.TargetType > 3) return nullptr;
  return kKinds[options.TargetType - 1];
}

bool UserOptionsName(const TOutputOptions& options, const char* option) {
  return Names(OptionNames(options.UserOptions), option);
}

std::vector<HookTimeRange> ParseHookRanges(const std::string& text) {
  std::vector<HookTimeRange> ranges;
  std::string rest(TrimBlanks(text));
  while (!rest.empty()) {
    std::string item;
    SplitHead(rest, ",", true, item);
    const std::string_view trimmed = TrimBlanks(item);
    const size_t dash = trimmed.find('-');
    if (dash == std::string_view::npos) continue;  // no end: dropped
    const int64_t start = Microseconds(ReadMilliseconds(trimmed.substr(0, dash)));
    const int64_t end = Microseconds(ReadMilliseconds(trimmed.substr(dash + 1)));
    // An unreadable side arrives as -1000 µs. "-100" is therefore kept as {-1000, 100000}, while
    // "100-" is dropped because its end lies before its start. The test for end >= 0 catches items
    // where neither side can be read. "500-1500,3000-2000" leaves one range, {500000, 1500000}.
    if (end >= start && end >= 0) ranges.push_back({start, end});
  }
  return ranges;
}

}  // namespace ombrel
