/*
 * Turns a subtitle stream into cues with times in seconds and plain text. Each packet goes through
 * the decoder, and one that yields a subtitle becomes one cue. The text of its rectangles is cut
 * out of the ASS event first and then stripped of style codes, since the leading fields are found
 * by counting commas.
 */
#include "support/subtitle_cues.h"

#include "support/decoded_subtitle.h"
#include "support/media_input.h"

namespace ombrel::testing {
namespace {

// The text of an ASS event "ReadOrder,Layer,Style,Name,MarginL,MarginR,
// MarginV,Effect,Text": everything after the eighth comma.
std::string EventText(const std::string& event) {
  constexpr int kFieldsBeforeText = 8;
  size_t position = 0;
  // In "0,0,Default,,0,0,0,,Hi, you" the eighth comma stands before "Hi", so the result is "Hi,
  // you" with its own comma kept. An event with fewer than eight commas comes back whole.
  for (int field = 0; field < kFieldsBeforeText; ++field) {
    position = event.find(',', position);
    if (position == std::string::npos) return event;
    ++position;
  }
  return event.substr(position);
}

// Removes {...} style codes and turns \N and \n into line breaks.
std::string PlainText(const std::string& assText) {
  std::string plain;
  bool inStyleCode = false;
  for (size_t index = 0; index < assText.size(); ++index) {
    const char character = assText[index];
    // A brace left open drops the rest of the text. Backslash codes other than the two line breaks
    // stay as they are.
    if (inStyleCode) {
      inStyleCode = character != '}';
    } else if (character == '{') {
      inStyleCode = true;
    } else if (character == '\\' && index + 1 < assText.size() &&
               (assText[index + 1] == 'N' || assText[index + 1] == 'n')) {
      plain += '\n';
      ++index;
    } else {
      plain += character;
    }
  }
  return plain;
}

std::string CueText(const AVSubtitle& subtitle) {
  std::string text;
  for (unsigned index = 0; index < subtitle.num_rects; ++index) {
    const AVSubtitleRect& rect = *subtitle.rects[index];
    // Joins rectangles with a line break, but puts none before the first text.
    if (!text.empty()) text += '\n';
    if (rect.ass != nullptr) {
      text += PlainText(EventText(rect.ass));
    } else if (rect.text != nullptr) {
      text += rect.text;
    }
  }
  return text;
}

}  // namespace

std::vector<SubtitleCue> DecodeSubtitleCues(const std::filesystem::path& file, int streamIndex) {
  StreamDecoder decoder(file, AVMEDIA_TYPE_SUBTITLE, streamIndex);
  const AVRational timeBase = decoder.Stream().time_base;
  std::vector<SubtitleCue> cues;
  decoder.ForEachPacket([&](AVPacket& packet) {
    DecodedSubtitle subtitle;
    int gotSubtitle = 0;
    // A packet that fails to decode or holds no subtitle adds no cue, and reading goes on.
    if (lav::avcodec_decode_subtitle2(&decoder.Decoder(), subtitle.Get(), &gotSubtitle, &packet) <
            0 ||
        gotSubtitle == 0) {
      return;
    }
    const double packetSeconds = SecondsOf(packet.pts, timeBase);
    SubtitleCue cue;
    cue.startSeconds = packetSeconds + (*subtitle).start_display_time / 1000.0;
    // The packet's own duration wins over the decoder's end time, which is in milliseconds from
    // the packet's time. A packet at 2 s lasting 1.5 s ends its cue at 3.5 s, whatever the start
    // offset.
    cue.endSeconds = packet.duration > 0 ? packetSeconds + SecondsOf(packet.duration, timeBase)
                                         : packetSeconds + (*subtitle).end_display_time / 1000.0;
    cue.text = CueText(*subtitle);
    cues.push_back(std::move(cue));
  });
  return cues;
}

}  // namespace ombrel::testing
