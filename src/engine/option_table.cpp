/*
 * Maps the option names the engine handles itself to functions that apply them. BuildEntries makes
 * the list once, mostly from small factories that turn a member pointer or setter into a handler,
 * and Index adds a hash lookup whose values point into that list. FindOptionHandler answers from
 * the index, while EngineOptionNames walks the list to keep its order. Handlers hold no engine:
 * the caller passes one along with the option's name and value, so a single table serves every
 * engine.
 */
#include "engine/option_table.h"

#include <unordered_map>

#include "engine/custom_ffmpeg.h"
#include "engine/option_values.h"

namespace ombrel {

// Gives the table the engine's option state and its raw setters.
struct OptionTableAccess {
  static OptionState& State(TCustomFFmpeg& engine) { return engine.options_; }
  static void Format(TCustomFFmpeg& engine, const std::string& name) { engine.ApplyFormat(name); }
  static void FrameRate(TCustomFFmpeg& engine, const std::string& rate) {
    engine.ApplyFrameRate(rate);
  }
  static void FrameSize(TCustomFFmpeg& engine, const std::string& size) {
    engine.ApplyFrameSize(size);
  }
  static void Aspect(TCustomFFmpeg& engine, const std::string& aspect) {
    engine.ApplyAspect(aspect);
  }
  // The member pointer picks which tag field of this engine's options ApplyTag gets, so one
  // function serves both "vtag" and "atag".
  static void Tag(TCustomFFmpeg& engine, CodecTag OptionState::*field, const std::string& tag,
                  const char* message) {
    engine.ApplyTag(engine.options_.*field, tag, message);
  }
  static void Log(TCustomFFmpeg& engine, const std::string& text) { engine.Log(1, text); }
};

namespace {

using Access = OptionTableAccess;
using Entry = std::pair<const char*, OptionHandler>;
using Setter = void (TCustomFFmpeg::*)(const std::string&);
using IntSetter = void (TCustomFFmpeg::*)(int);

// Accepts the option and drops its value, leaving only a log line such as "Do nothing: option -
// y".
OptionHandler DoNothing() {
  return [](TCustomFFmpeg& engine, const std::string& name, const std::string&) {
    Access::Log(engine, "Do nothing: option - " + name);
  };
}

// Using the option raises an exception. The name still has an entry, so a lookup finds this
// handler and the name is not taken for one of the libraries' own options.
OptionHandler Refused() {
  return [](TCustomFFmpeg&, const std::string& name, const std::string&) {
    throw FFMpegException("TODO: option - " + name);
  };
}

// Passes the value on as text; reading and checking it is left to the setter. The setter is a
// member pointer, bound to an engine only when the handler runs.
OptionHandler TextSetter(Setter setter) {
  return [setter](TCustomFFmpeg& engine, const std::string&, const std::string& value) {
    (engine.*setter)(value);
  };
}

// The text is converted before the setter is called, so a conversion that throws leaves the engine
// untouched. The same holds for the handlers below that read numbers.
OptionHandler IntValueSetter(IntSetter setter) {
  return [setter](TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
    (engine.*setter)(ReadIntValue(name, value));
  };
}

// The value is ignored, so "vn" with the value "0" still sets videoDisable. A flag can only be
// switched on through this table, not off.
OptionHandler Flag(bool OptionState::*field) {
  return [field](TCustomFFmpeg& engine, const std::string&, const std::string&) {
    Access::State(engine).*field = true;
  };
}

// Stores the number directly, with no range check here; an option that needs a check or a side
// effect belongs with IntValueSetter instead.
OptionHandler IntField(int OptionState::*field) {
  return [field](TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
    Access::State(engine).*field = ReadIntValue(name, value);
  };
}

OptionHandler NumberField(float OptionState::*field) {
  return [field](TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
    Access::State(engine).*field = ReadNumberValue(name, value);
  };
}

OptionHandler TextField(std::string OptionState::*field) {
  return [field](TCustomFFmpeg& engine, const std::string&, const std::string& value) {
    Access::State(engine).*field = value;
  };
}

// kind is used as an index into maxFrames without a bounds check, so pass only the frame kind
// constants that array is made for.
OptionHandler MaxFrames(int kind) {
  return [kind](TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
    Access::State(engine).maxFrames[kind] = ReadIntValue(name, value);
  };
}

// Zero or a negative number is skipped silently and the earlier setting stays: after "ar" 44100,
// "ar" 0 still leaves 44100.
OptionHandler PositiveIntField(int OptionState::*field) {
  return [field](TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
    const int number = ReadIntValue(name, value);
    if (number > 0) Access::State(engine).*field = number;
  };
}

// Only the pointer to message is kept, for as long as the table lives, so it has to be a string
// literal or other static text.
OptionHandler TagField(CodecTag OptionState::*field, const char* message) {
  return [field, message](TCustomFFmpeg& engine, const std::string&, const std::string& value) {
    Access::Tag(engine, field, value, message);
  };
}

// Unlike the field handlers, this one acts at once instead of recording a value for later, so its
// place among the other options matters. Name and value are ignored.
OptionHandler StreamAdder(void (TCustomFFmpeg::*adder)()) {
  return
      [adder](TCustomFFmpeg& engine, const std::string&, const std::string&) { (engine.*adder)(); };
}

// For the functions of OptionTableAccess, which take the engine as an argument instead of being
// its members.
OptionHandler Raw(void (*apply)(TCustomFFmpeg&, const std::string&)) {
  return [apply](TCustomFFmpeg& engine, const std::string&, const std::string& value) {
    apply(engine, value);
  };
}

// Passes the option's name along too, so that one setter can serve several options and tell them
// apart.
OptionHandler WithName(void (TCustomFFmpeg::*setter)(const std::string&, const std::string&)) {
  return [setter](TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
    (engine.*setter)(name, value);
  };
}

// The order of the entries is the order EngineOptionNames reports. Each name should appear once:
// the index keeps the first entry of a repeated name, so a later one would never run, though it
// would still be listed. Names are stored as bare pointers and therefore have to be literals.
std::vector<Entry> BuildEntries() {
  using S = OptionState;
  using E = TCustomFFmpeg;
  std::vector<Entry> entries;
  for (const char* name :
       {"L", "h", "version", "formats", "i", "y", "benchmark", "apre", "vpre", "spre"}) {
    entries.emplace_back(name, DoNothing());
  }
  entries.emplace_back("threads", Refused());
  entries.emplace_back("f", Raw(Access::Format));
  entries.emplace_back("map", TextSetter(&E::AddStreamMap));
  entries.emplace_back("map_meta_data", TextSetter(&E::AddMetaDataMap));
  entries.emplace_back("t", TextSetter(&E::SetRecordingTime));
  // Read as 64 bits, since a file size limit can exceed the 2147483647 that a 32-bit int holds.
  entries.emplace_back("fs", [](E& engine, const std::string& name, const std::string& value) {
    Access::State(engine).limitFileSize = ReadInt64Value(name, value);
  });
  entries.emplace_back("ss", TextSetter(&E::SetStartTime));
  entries.emplace_back("itsoffset", TextSetter(&E::SetInputTsOffset));
  entries.emplace_back("itsscale", TextSetter(&E::SetInputTimeScale));
  entries.emplace_back("title", TextSetter(&E::SetTitle));
  entries.emplace_back("author", TextSetter(&E::SetAuthor));
  entries.emplace_back("copyright", TextSetter(&E::SetCopyright));
  entries.emplace_back("comment", TextSetter(&E::SetComment));
  entries.emplace_back("genre", TextSetter(&E::SetGenre));
  entries.emplace_back("album", TextSetter(&E::SetAlbum));
  entries.emplace_back("timestamp", TextSetter(&E::SetRecordTimestamp));
  entries.emplace_back("dframes", MaxFrames(kDataFrames));
  entries.emplace_back("vframes", MaxFrames(kVideoFrames));
  entries.emplace_back("aframes", MaxFrames(kAudioFrames));

  // A new on/off option needs only a row here. The member pointer type makes the compiler refuse a
  // field that is not a bool; the int and float lists below work the same way.
  const std::pair<const char*, bool S::*> flags[] = {
      {"dump", &S::packetDump},           {"hex", &S::hexDump},
      {"re", &S::rateEmulation},          {"loop_input", &S::loopInput},
      {"copyts", &S::copyTimestamps},     {"shortest", &S::stopAtShortest},
      {"xerror", &S::exitOnError},        {"intra", &S::intraOnly},
      {"vn", &S::videoDisable},           {"sameq", &S::sameQuality},
      {"deinterlace", &S::deinterlace},   {"psnr", &S::psnrEnabled},
      {"qphist", &S::qpHistogramEnabled}, {"an", &S::audioDisable},
      {"sn", &S::subtitleDisable},        {"isync", &S::inputSync}};
  for (const auto& [name, field] : flags) entries.emplace_back(name, Flag(field));

  const std::pair<const char*, int S::*> ints[] = {
      {"loop_output", &S::loopOutput}, {"vsync", &S::videoSyncMethod},
      {"async", &S::audioSyncMethod},  {"vglobal", &S::videoGlobalHeader},
      {"programid", &S::programId},    {"vdt", &S::videoDiscard},
      {"dc", &S::intraDcPrecision},    {"vol", &S::audioVolume}};
  for (const auto& [name, field] : ints) entries.emplace_back(name, IntField(field));

  const std::pair<const char*, float S::*> numbers[] = {
      {"adrift_threshold", &S::audioDriftThreshold},
      {"dts_delta_threshold", &S::dtsDeltaThreshold},
      {"aq", &S::audioQScale},
      {"muxdelay", &S::muxMaxDelay},
      {"muxpreload", &S::muxPreload}};
  for (const auto& [name, field] : numbers) entries.emplace_back(name, NumberField(field));

  entries.emplace_back("v", IntValueSetter(&E::SetVerbosity));
  entries.emplace_back("target", TextSetter(&E::ParseTarget));
  // All of these reach the same setter, which gets the name to know which one was given.
  for (const char* name : {"b", "vb", "ab"})
    entries.emplace_back(name, WithName(&E::SetBitrateOption));
  entries.emplace_back("r", Raw(Access::FrameRate));
  entries.emplace_back("s", Raw(Access::FrameSize));
  entries.emplace_back("aspect", Raw(Access::Aspect));
  entries.emplace_back("pix_fmt", TextSetter(&E::SetPixelFormat));
  entries.emplace_back("sample_fmt", TextSetter(&E::SetSampleFormat));
  entries.emplace_back("croptop", IntValueSetter(&E::SetCropTop));
  entries.emplace_back("cropbottom", IntValueSetter(&E::SetCropBottom));
  entries.emplace_back("cropleft", IntValueSetter(&E::SetCropLeft));
  entries.emplace_back("cropright", IntValueSetter(&E::SetCropRight));
  entries.emplace_back("padtop", IntValueSetter(&E::SetPadTop));
  entries.emplace_back("padbottom", IntValueSetter(&E::SetPadBottom));
  entries.emplace_back("padleft", IntValueSetter(&E::SetPadLeft));
  entries.emplace_back("padright", IntValueSetter(&E::SetPadRight));
  entries.emplace_back("padcolor", IntValueSetter(&E::SetPadColor));
  // Written out because SetQScale is given a number from ReadNumberValue, which neither TextSetter
  // nor IntValueSetter supplies.
  entries.emplace_back("qscale", [](E& engine, const std::string& name, const std::string& value) {
    engine.SetQScale(ReadNumberValue(name, value));
  });
  entries.emplace_back("rc_override", TextSetter(&E::SetRcOverride));
  entries.emplace_back("vcodec", TextSetter(&E::SetVideoCodec));
  entries.emplace_back("acodec", TextSetter(&E::SetAudioCodec));
  entries.emplace_back("scodec", TextSetter(&E::SetSubtitleCodec));
  entries.emplace_back("me_threshold", IntValueSetter(&E::SetMeThreshold));
  entries.emplace_back("pass", IntValueSetter(&E::SetPassNumber));
  entries.emplace_back("passlogfile", TextField(&S::passLogFileName));
  // Takes no notice of the value; the setter needs a bool, which this handler fixes at true.
  entries.emplace_back("vstats", [](E& engine, const std::string&, const std::string&) {
    engine.EnableVstats(true);
  });
  entries.emplace_back("vstats_file", TextSetter(&E::SetVstatsFile));
  entries.emplace_back("vhook", TextSetter(&E::AddVideoHook));
  entries.emplace_back("vfilters", TextField(&S::videoFilters));
  entries.emplace_back("intra_matrix", TextSetter(&E::SetIntraMatrix));
  entries.emplace_back("inter_matrix", TextSetter(&E::SetInterMatrix));
  entries.emplace_back("top", IntValueSetter(&E::SetTopFieldFirst));
  entries.emplace_back("vtag", TagField(&S::videoCodecTag, "video tag parameter must be 4 chars"));
  entries.emplace_back("atag", TagField(&S::audioCodecTag, "audio tag parameter must be 4 chars"));
  entries.emplace_back("newvideo", StreamAdder(&E::AddVideoStreamToLastOutput));
  entries.emplace_back("newaudio", StreamAdder(&E::AddAudioStreamToLastOutput));
  entries.emplace_back("newsubtitle", StreamAdder(&E::AddSubtitleStreamToLastOutput));
  // Rate and channel count go through the positive-only handler, so a 0 here cannot wipe out a
  // value set before.
  entries.emplace_back("ar", PositiveIntField(&S::audioSampleRate));
  entries.emplace_back("ac", PositiveIntField(&S::audioChannels));
  entries.emplace_back("alang", TextField(&S::audioLanguage));
  entries.emplace_back("slang", TextField(&S::subtitleLanguage));
  entries.emplace_back("vc", IntValueSetter(&E::SetVideoChannel));
  entries.emplace_back("tvstd", TextSetter(&E::SetVideoStandard));
  for (const char* name : {"vbsf", "absf", "sbsf"}) {
    entries.emplace_back(name, WithName(&E::AddBitstreamFilter));
  }
  return entries;
}

// Built on the first call, which the language makes thread-safe, and const from then on. It must
// stay unchanged, because the index holds addresses of its elements and a growing vector would
// move them.
const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = BuildEntries();
  return entries;
}

// The loop binds by reference, so &handler is the address inside the Entries() vector; binding by
// value would store pointers to a copy that dies with each pass. emplace does not overwrite a name
// already present.
const std::unordered_map<std::string, const OptionHandler*>& Index() {
  static const auto index = [] {
    std::unordered_map<std::string, const OptionHandler*> byName;
    for (const auto& [name, handler] : Entries()) byName.emplace(name, &handler);
    return byName;
  }();
  return index;
}

}  // namespace

// The match is exact and case-sensitive, without a leading dash: "vn" is found, "-vn" and "VN" are
// not. The pointer refers to the static table, so callers may keep it but do not own it.
const OptionHandler* FindOptionHandler(const std::string& name) {
  const auto found = Index().find(name);
  return found == Index().end() ? nullptr : found->second;
}

// Walks the list and not the index, whose hash order is unspecified. Names that share a setter,
// such as "b" and "vb", are listed separately.
std::vector<std::string> EngineOptionNames() {
  std::vector<std::string> names;
  for (const auto& entry : Entries()) names.emplace_back(entry.first);
  return names;
}

}  // namespace ombrel
