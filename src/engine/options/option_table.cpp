/*
 * Looks up the engine's option names in one constant table and turns each value into a stored
 * field or a handler call. Two callers are served differently: option texts are checked first and
 * raise FFMpegException for a value that would do nothing, while typed setters may pass "not set"
 * or out-of-range values, which number rows drop silently. Both then meet in Apply, which stores
 * the value and notes options that wait for the next input. The results live in the caller's
 * OptionContext; the table itself is never written. A name without a row makes the text entry
 * points return false and the setter one raise a logic error.
 */
#include "engine/options/option_table.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "binding/text_format.h"
#include "engine/opening/output_streams.h"
#include "engine/options/codec_options.h"
#include "engine/options/format_options.h"
#include "engine/options/option_values.h"
#include "engine/options/picture_options.h"
#include "engine/options/run_options.h"
#include "engine/options/targets.h"
#include "engine/options/time_options.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel::options {
namespace {

using Handler = void (*)(OptionContext& context, const std::string& name, const std::string& value);

// Decides which member pointer of a row is read. RefuseTextValue and Store both switch over it
// without a default case, so a new kind needs a case in each.
enum class Kind {
  Ignored,  // does nothing here: an option text that names it is refused
  Flag,     // turns a switch on; an option text gives no value (or 1)
  Integer,  // stores an int within the row's range
  Number,   // stores a float within the row's range
  Text,     // stores the text
  Handled,  // the handler does it
};

// The values a number row takes. Another from a typed setter changes
// nothing, so that a record's "not set" value (0, -1) can be handed to the
// row as it is; another in an option text is refused.
struct Range {
  // Unbounded by default, so a row without a range takes every number except NaN.
  double least = -std::numeric_limits<double>::infinity();
  double most = std::numeric_limits<double>::infinity();

  // Both ends belong to the range. NaN fails both comparisons, so it is held by no range, not even
  // kAny.
  bool Holds(double value) const { return value >= least && value <= most; }
};

constexpr Range kAny{};
// The ends are inclusive, so "above 0" is written as the smallest positive double: 0 falls
// outside, 1 inside.
constexpr Range kAboveZero{std::numeric_limits<double>::denorm_min()};

// The values a typed setter hands over for "leave it as it is" (a record's
// -1 or empty text); an option text is always applied.
enum class NotSet { kNever, kEmpty, kNegative, kZeroOrLess };

// One option as data. Store uses the pointer that matches the kind without testing it for null, so
// rows are best built through the helpers below, which set the two together. The helpers name the
// fields in declaration order, as designated initializers require; moving a field here means
// reordering them there.
struct OptionRow {
  const char* name;
  Kind kind;
  // Why an ignored option does nothing here.
  const char* reason = nullptr;
  Range range = kAny;
  NotSet notSet = NotSet::kNever;
  // An empty value changes nothing, whoever gives it.
  bool emptyChangesNothing = false;
  // Only the inputs opened after it read it.
  bool readsInputs = false;
  bool OptionState::*flag = nullptr;
  int OptionState::*integer = nullptr;
  float OptionState::*number = nullptr;
  std::string OptionState::*text = nullptr;
  Handler handler = nullptr;
};

constexpr OptionRow Ignored(const char* name, const char* reason) {
  return {.name = name, .kind = Kind::Ignored, .reason = reason};
}
constexpr OptionRow Flag(const char* name, bool OptionState::*field) {
  return {.name = name, .kind = Kind::Flag, .flag = field};
}
// The range and the "not set" rule work at different points. With {1, 256} and kNegative, as
// "threads" has, an option text "0" is refused, a setter's "-1" is skipped before it is read, and
// a setter's "0" is read but not stored because the range does not hold it.
constexpr OptionRow Integer(const char* name, int OptionState::*field, Range range = kAny,
                            NotSet notSet = NotSet::kNever) {
  return {.name = name, .kind = Kind::Integer, .range = range, .notSet = notSet, .integer = field};
}
// With kZeroOrLess, as "muxdelay" has, a setter's 0 keeps the default of 0.7, while an option text
// "0" is stored as 0.
constexpr OptionRow Number(const char* name, float OptionState::*field, Range range = kAny,
                           NotSet notSet = NotSet::kNever) {
  return {.name = name, .kind = Kind::Number, .range = range, .notSet = notSet, .number = field};
}
// An empty value is stored and so clears the field, except from a typed setter when the row says
// kEmpty.
constexpr OptionRow Text(const char* name, std::string OptionState::*field,
                         NotSet notSet = NotSet::kNever) {
  return {.name = name, .kind = Kind::Text, .notSet = notSet, .text = field};
}
// Here an empty value can never clear the field: an option text is refused for it, and a setter's
// call ends in Apply before anything is stored.
constexpr OptionRow NonEmptyText(const char* name, std::string OptionState::*field) {
  return {.name = name, .kind = Kind::Text, .emptyChangesNothing = true, .text = field};
}
// The handler must be a plain function or a lambda without captures, since the row keeps a bare
// function pointer. It gets the option's name too, which lets one function serve several rows or
// name the option in its messages.
constexpr OptionRow Handled(const char* name, Handler handler) {
  return {.name = name, .kind = Kind::Handled, .handler = handler};
}
// Handled; a typed setter's empty text changes nothing.
constexpr OptionRow HandledUnlessEmpty(const char* name, Handler handler) {
  return {.name = name, .kind = Kind::Handled, .notSet = NotSet::kEmpty, .handler = handler};
}

// The row, read by the inputs opened after it alone.
constexpr OptionRow ReadByInputs(OptionRow row) {
  // The row is a by-value copy, so this can wrap any of the helpers above and changes only the row
  // it returns.
  row.readsInputs = true;
  return row;
}

using C = OptionContext;
using S = std::string;
using O = OptionState;

// These reasons end the sentence "Option L does nothing here: ...", hence no capital and no full
// stop.
constexpr const char* kProgramCommand = "it is a command of a command-line program";
constexpr const char* kPresetFile = "preset files of a command-line program are not read";

// The row order is the order EngineOptionNames reports. FindRow stops at the first match, so a
// second row of the same name would never be reached.
const OptionRow kOptionTable[] = {
    Ignored("L", kProgramCommand),
    Ignored("h", kProgramCommand),
    Ignored("version", kProgramCommand),
    Ignored("formats", kProgramCommand),
    Ignored("i", "the inputs are the files the converter is given"),
    Ignored("y", "an existing output is replaced unless the option n is given"),
    Ignored("benchmark", kProgramCommand),
    Ignored("apre", kPresetFile),
    Ignored("vpre", kPresetFile),
    Ignored("spre", kPresetFile),
    Integer("threads", &O::threadCount, {1, 256}, NotSet::kNegative),
    HandledUnlessEmpty("f", [](C& c, const S&, const S& v) { SetFormat(c.options, c.log, v); }),
    Handled("map", [](C& c, const S&, const S& v) { AddStreamMap(c.options, v); }),
    Integer("map_all", &O::everyStreamOfInput),
    Handled("map_meta_data", [](C& c, const S&, const S& v) { AddMetaDataMap(c.options, v); }),
    Handled("t", [](C& c, const S&, const S& v) { SetRecordingTime(c.options, v); }),
    Handled("fs",
            [](C& c, const S& n, const S& v) { c.options.limitFileSize = ReadInt64Value(n, v); }),
    Handled("ss", [](C& c, const S&, const S& v) { SetStartTime(c.options, v); }),
    ReadByInputs(
        Handled("itsoffset", [](C& c, const S&, const S& v) { SetInputTsOffset(c.options, v); })),
    ReadByInputs(Handled("itsscale",
                         [](C& c, const S&, const S& v) {
                           // The number of inputs already opened is the zero-based index of the
                           // next one: with two open, the scale goes to index 2.
                           SetInputTimeScale(c.options, static_cast<int>(c.inputs.size()), v);
                         })),
    NonEmptyText("title", &O::metaTitle),
    NonEmptyText("author", &O::metaAuthor),
    NonEmptyText("copyright", &O::metaCopyright),
    NonEmptyText("comment", &O::metaComment),
    NonEmptyText("genre", &O::metaGenre),
    NonEmptyText("album", &O::metaAlbum),
    Handled("timestamp", [](C& c, const S&, const S& v) { SetRecordTimestamp(c.options, v); }),
    Handled("dframes", [](C& c, const S& n,
                          const S& v) { c.options.maxFrames[kDataFrames] = ReadIntValue(n, v); }),
    Handled("vframes", [](C& c, const S& n,
                          const S& v) { c.options.maxFrames[kVideoFrames] = ReadIntValue(n, v); }),
    Handled("aframes", [](C& c, const S& n,
                          const S& v) { c.options.maxFrames[kAudioFrames] = ReadIntValue(n, v); }),
    Flag("dump", &O::packetDump),
    Flag("hex", &O::hexDump),
    ReadByInputs(Flag("re", &O::rateEmulation)),
    ReadByInputs(Flag("loop_input", &O::loopInput)),
    Flag("copyts", &O::copyTimestamps),
    Flag("shortest", &O::stopAtShortest),
    Flag("xerror", &O::exitOnError),
    Flag("n", &O::neverReplace),
    Flag("intra", &O::intraOnly),
    Flag("vn", &O::videoDisable),
    Flag("sameq", &O::sameQuality),
    Flag("deinterlace", &O::deinterlace),
    Flag("psnr", &O::psnrEnabled),
    Flag("qphist", &O::qpHistogramEnabled),
    Flag("an", &O::audioDisable),
    Flag("sn", &O::subtitleDisable),
    Flag("isync", &O::inputSync),
    Integer("loop_output", &O::loopOutput),
    Integer("vsync", &O::videoSyncMethod),
    Integer("async", &O::audioSyncMethod),
    Integer("vglobal", &O::videoGlobalHeader),
    Integer("programid", &O::programId, kAny, NotSet::kNegative),
    ReadByInputs(Integer("vdt", &O::videoDiscard)),
    Integer("dc", &O::intraDcPrecision),
    Integer("vol", &O::audioVolume, kAny, NotSet::kNegative),
    Number("adrift_threshold", &O::audioDriftThreshold),
    Number("dts_delta_threshold", &O::dtsDeltaThreshold),
    Number("aq", &O::audioQScale),
    Number("muxdelay", &O::muxMaxDelay, kAny, NotSet::kZeroOrLess),
    Number("muxpreload", &O::muxPreload, kAny, NotSet::kZeroOrLess),
    Handled("v", [](C& c, const S& n, const S& v) { SetVerbosity(c.options, ReadIntValue(n, v)); }),
    Handled("target", [](C& c, const S&, const S& v) { ParseTarget(c, v); }),
    Handled("b", [](C& c, const S& n,
                    const S& v) { SetBitrateOption(c.options, c.holders, c.log, n, v); }),
    Handled("vb", [](C& c, const S& n,
                     const S& v) { SetBitrateOption(c.options, c.holders, c.log, n, v); }),
    Handled("ab", [](C& c, const S& n,
                     const S& v) { SetBitrateOption(c.options, c.holders, c.log, n, v); }),
    HandledUnlessEmpty("r", [](C& c, const S&, const S& v) { SetFrameRate(c.options, v); }),
    HandledUnlessEmpty("fpsmax",
                       [](C& c, const S&, const S& v) { SetHighestFrameRate(c.options, v); }),
    HandledUnlessEmpty("s", [](C& c, const S&, const S& v) { SetFrameSize(c.options, v); }),
    HandledUnlessEmpty("aspect", [](C& c, const S&, const S& v) { SetAspect(c.options, v); }),
    Handled("pix_fmt", [](C& c, const S&, const S& v) { SetPixelFormat(c.options, c.log, v); }),
    Handled("sample_fmt", [](C& c, const S&, const S& v) { SetSampleFormat(c.options, c.log, v); }),
    Handled("croptop", [](C& c, const S& n,
                          const S& v) { SetCrop(c.options, Side::Top, ReadIntValue(n, v)); }),
    Handled("cropbottom", [](C& c, const S& n,
                             const S& v) { SetCrop(c.options, Side::Bottom, ReadIntValue(n, v)); }),
    Handled("cropleft", [](C& c, const S& n,
                           const S& v) { SetCrop(c.options, Side::Left, ReadIntValue(n, v)); }),
    Handled("cropright", [](C& c, const S& n,
                            const S& v) { SetCrop(c.options, Side::Right, ReadIntValue(n, v)); }),
    Handled("padtop",
            [](C& c, const S& n, const S& v) { SetPad(c.options, Side::Top, ReadIntValue(n, v)); }),
    Handled("padbottom", [](C& c, const S& n,
                            const S& v) { SetPad(c.options, Side::Bottom, ReadIntValue(n, v)); }),
    Handled("padleft", [](C& c, const S& n,
                          const S& v) { SetPad(c.options, Side::Left, ReadIntValue(n, v)); }),
    Handled("padright", [](C& c, const S& n,
                           const S& v) { SetPad(c.options, Side::Right, ReadIntValue(n, v)); }),
    Handled("padcolor",
            [](C& c, const S& n, const S& v) { SetPadColor(c.options, ReadIntValue(n, v)); }),
    Handled("qscale",
            [](C& c, const S& n, const S& v) { SetQScale(c.options, ReadNumberValue(n, v)); }),
    Text("rc_override", &O::videoRcOverride),
    Handled("vcodec",
            [](C& c, const S&, const S& v) { SetCodecName(c.options, StreamKind::Video, v); }),
    Handled("acodec",
            [](C& c, const S&, const S& v) { SetCodecName(c.options, StreamKind::Audio, v); }),
    Handled("scodec",
            [](C& c, const S&, const S& v) { SetCodecName(c.options, StreamKind::Subtitle, v); }),
    Integer("me_threshold", &O::meThreshold),
    Handled("pass",
            [](C& c, const S& n, const S& v) { SetPassNumber(c.options, ReadIntValue(n, v)); }),
    Text("passlogfile", &O::passLogFileName),
    Handled("vstats", [](C& c, const S&, const S&) { EnableVstats(c.options, true); }),
    Handled("vstats_file", [](C& c, const S&, const S& v) { SetVstatsFile(c.options, v); }),
    Handled("vhook", [](C& c, const S&, const S& v) { AddVideoHook(c.options, c.hookModules, v); }),
    Text("vfilters", &O::videoFilters, NotSet::kEmpty),
    Handled("intra_matrix",
            [](C& c, const S&, const S& v) { SetMatrix(c.options.intraMatrix, v); }),
    Handled("inter_matrix",
            [](C& c, const S&, const S& v) { SetMatrix(c.options.interMatrix, v); }),
    Integer("top", &O::topFieldFirst),
    HandledUnlessEmpty("vtag",
                       [](C& c, const S&, const S& v) {
                         SetCodecTag(c.options.videoCodecTag, v, kVideoTagLength);
                       }),
    HandledUnlessEmpty("atag",
                       [](C& c, const S&, const S& v) {
                         SetCodecTag(c.options.audioCodecTag, v, kAudioTagLength);
                       }),
    Handled("newvideo",
            [](C& c, const S&, const S&) { AddStreamToLastOutput(c, StreamKind::Video); }),
    Handled("newaudio",
            [](C& c, const S&, const S&) { AddStreamToLastOutput(c, StreamKind::Audio); }),
    Handled("newsubtitle",
            [](C& c, const S&, const S&) { AddStreamToLastOutput(c, StreamKind::Subtitle); }),
    Integer("ar", &O::audioSampleRate, kAboveZero),
    Integer("ac", &O::audioChannels, kAboveZero),
    Text("alang", &O::audioLanguage),
    Text("slang", &O::subtitleLanguage),
    ReadByInputs(Integer("vc", &O::videoChannel)),
    ReadByInputs(Text("tvstd", &O::videoStandard)),
    Handled("vbsf", [](C& c, const S& n, const S& v) { AddBitstreamFilter(c.options, n, v); }),
    Handled("absf", [](C& c, const S& n, const S& v) { AddBitstreamFilter(c.options, n, v); }),
    Handled("sbsf", [](C& c, const S& n, const S& v) { AddBitstreamFilter(c.options, n, v); }),
};

// An exact, case-sensitive match by linear search. The pointer refers into the static table, so it
// stays valid and needs no release; nullptr means the engine has no such option.
const OptionRow* FindRow(const std::string& name) {
  const auto found = std::ranges::find_if(
      kOptionTable, [&name](const OptionRow& row) { return name == row.name; });
  return found != std::end(kOptionTable) ? &*found : nullptr;
}

// The range a number row takes, as a message says it.
std::string RangeText(const Range& range) {
  // The above-zero range gets words of its own, because printing its bounds would show a tiny
  // denormal and "inf". A range such as {1, 256} reads "1 to 256".
  if (range.least == kAboveZero.least && range.most == kAboveZero.most) return "a number above 0";
  return Format("%g to %g", range.least, range.most);
}

// Raises the message for a row's value that an option text may not give:
// what the row would not store, or what would change nothing. The values of
// handled rows are read by their handlers.
void RefuseTextValue(const OptionRow& row, const std::string& name, const std::string& value) {
  switch (row.kind) {
    case Kind::Ignored:
      throw FFMpegException(Format("Option %s does nothing here: %s", name.c_str(), row.reason));
    case Kind::Flag:
      // Store turns the switch on without looking at the value, so "0" has to be refused here;
      // otherwise "vn=0" would disable the video.
      if (!value.empty() && value != "1") {
        throw FFMpegException(Format("Option %s is a switch: give it as %s alone, not %s=%s",
                                     name.c_str(), name.c_str(), name.c_str(), value.c_str()));
      }
      return;
    case Kind::Integer:
    case Kind::Number: {
      // Read with the same functions as in Store, so the check and the store see the same number.
      // An int or a float fits a double exactly, so the range test cannot differ either.
      const double number = row.kind == Kind::Integer ? ReadIntValue(name, value)
                                                      : double{ReadNumberValue(name, value)};
      // Store would drop such a value without a word; the author of an option text is told
      // instead.
      if (!row.range.Holds(number)) {
        throw FFMpegException(Format("Option %s takes %s, not %s", name.c_str(),
                                     RangeText(row.range).c_str(), value.c_str()));
      }
      return;
    }
    case Kind::Text:
      // The same condition under which Apply returns early, raised as an error for option texts.
      if (row.emptyChangesNothing && value.empty()) {
        throw FFMpegException(
            Format("Option %s needs a text: an empty one changes nothing", name.c_str()));
      }
      return;
    // Nothing is checked, so a handled option's bad value comes to light only when its handler
    // runs.
    case Kind::Handled: return;
  }
}

void Store(const OptionRow& row, OptionContext& context, const std::string& name,
           const std::string& value) {
  OptionState& options = context.options;
  switch (row.kind) {
    case Kind::Ignored: return;
    // The value is not read and nothing here can turn a switch off, so a typed setter should call
    // only when its switch is on.
    case Kind::Flag: options.*row.flag = true; return;
    case Kind::Integer: {
      const int number = ReadIntValue(name, value);
      // An option text has passed this test already; it matters for typed setters, whose
      // out-of-range value leaves the field as it was.
      if (row.range.Holds(number)) options.*row.integer = number;
      return;
    }
    case Kind::Number: {
      const float number = ReadNumberValue(name, value);
      if (row.range.Holds(number)) options.*row.number = number;
      return;
    }
    case Kind::Text: options.*row.text = value; return;
    // Handlers get the whole context, since some reach past the option state to the log, the
    // library holders, the inputs, the outputs or the hook modules.
    case Kind::Handled: return row.handler(context, name, value);
  }
}

void Apply(const OptionRow& row, OptionContext& context, const std::string& name,
           const std::string& value) {
  // Returns before the waiting list is touched, so a value that changes nothing is not recorded as
  // waiting for an input.
  if (row.emptyChangesNothing && value.empty()) return;
  Store(row, context, name, value);
  // Comes after Store, so a handler that throws leaves no name behind. The name is added on each
  // call, so an option given twice is listed twice.
  if (row.readsInputs) context.options.inputOptionsWaiting.push_back(name);
}

// Whether a typed setter's value (its exact text) says "not set".
bool IsNotSet(NotSet notSet, const std::string& value) {
  switch (notSet) {
    case NotSet::kNever: return false;
    case NotSet::kEmpty: return value.empty();
    // Looks at the first character alone, so "-1" counts as not set without being parsed.
    case NotSet::kNegative: return value.starts_with('-');
    // The text must be a number: std::stod throws for an empty or non-numeric one. Negating the
    // comparison is what makes NaN count as not set.
    case NotSet::kZeroOrLess: return !(std::stod(value) > 0);  // NaN too
  }
  return false;
}

}  // namespace

// False means the name has no row and nothing was changed, which leaves the caller free to try the
// libraries' tables. The check runs before Apply, so a value it refuses leaves the state
// untouched.
bool ApplyEngineOption(OptionContext& context, const std::string& name, const std::string& value) {
  const OptionRow* row = FindRow(name);
  if (row == nullptr) return false;
  RefuseTextValue(*row, name, value);
  Apply(*row, context, name, value);
  return true;
}

// Needs no context because it only reads the table, so a text can be checked before there is any
// state to change. True for a handled option says the name is known, not that its value is good.
bool CheckEngineOption(const std::string& name, const std::string& value) {
  const OptionRow* row = FindRow(name);
  if (row == nullptr) return false;
  RefuseTextValue(*row, name, value);
  return true;
}

// For names written in code, not typed by a user: a missing row is a programming error and so a
// logic_error. RefuseTextValue is left out on purpose, which makes ignored options and
// out-of-range numbers do nothing instead of raising.
void ApplySetterValue(OptionContext& context, const std::string& name, const std::string& value) {
  const OptionRow* row = FindRow(name);
  if (row == nullptr) throw std::logic_error("no engine option row \"" + name + "\"");
  // Skipping Apply altogether also keeps an unset input option off the waiting list.
  if (IsNotSet(row->notSet, value)) return;
  Apply(*row, context, name, value);
}

// True for ignored names such as "L" as well: they have a row, though applying one from a text is
// refused.
bool IsEngineOption(const std::string& name) { return FindRow(name) != nullptr; }

// Ignored options are listed too, so a name in the result is known but not necessarily usable.
std::vector<std::string> EngineOptionNames() {
  std::vector<std::string> names;
  for (const OptionRow& row : kOptionTable) names.emplace_back(row.name);
  return names;
}

}  // namespace ombrel::options
