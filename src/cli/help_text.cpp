/*
 * Returns the usage text of ombrel-convert as one fixed string, the same on each call. It reads no
 * settings, arguments or state, so it can be asked for before the media libraries are bound or a
 * settings file is found. The text restates by hand what other code decides, such as option names,
 * defaults, result words and exit statuses, and nothing here ties the two together. A change to
 * such behaviour therefore needs its sentence here changed in the same step.
 */
#include "cli/help_text.h"

namespace ombrel::cli {

// Builds a new string from the literal on each call and leaves printing it to the caller. Some
// passages have their counterpart in code and must stay in step with it: the partial download
// endings with LeftOutName, the result words with StateName, the network folders with
// IsNetworkFolder, and status 1 of --info with ShowSourceInfo. The error of --info without a file
// sends the user to this text, so that option has to stay described here.
std::string HelpText() {
  // A raw string: what stands between the opening R"( and the closing )" is printed exactly as
  // typed. Quotes and backslashes take no escape, so --preset "WebM VP9" appears with its quotes,
  // and $XDG_STATE_HOME is shown as a name, not expanded. A closing parenthesis directly followed
  // by a double quote would end the literal, so new text must not hold that pair. Line breaks and
  // leading spaces count too: continuation lines are aligned with spaces, not with the code's
  // indentation, and the break before the end mark gives the text its final newline.
  return R"(Ombrel PSP Video Converter

Usage: ombrel-convert [options] FILE...
       ombrel-convert [options] --manifest FILE|-
       ombrel-convert [options] --watch DIR
       ombrel-convert --list-presets
       ombrel-convert --info [--json] FILE...
       ombrel-convert --check NAME=VALUE [--check NAME=VALUE ...]

Converts each FILE with a preset of the settings file, as the main window
does. Outputs are named after their source, e.g. clip_(new).mp4; a name that
is taken (by an existing file or another output of the run) gets a number:
clip_(new_1).mp4, clip_(new_2).mp4 ...

Sources:
  --info                  convert nothing: list what each FILE holds, a block
                          per file and a line per track (video: codec, size,
                          frame rate; audio: codec, channel layout, channels,
                          sample rate; subtitles: codec, text or picture,
                          the number of cues where the file says), each with
                          its language, title and default and forced flags.
                          With --json: one "info" event per file. A file
                          that cannot be read is named with the reason and
                          the others are still listed; status 1 then

Presets and values:
  --list-presets          print one line per preset: its number, its group
                          (Classic or Today) and its title, tab-separated
  --preset N|TEXT         the preset to convert with: its number, or a part of
                          one title alone, e.g. --preset "WebM VP9" (default:
                          the settings file's [Options] OutputFormat, else 0)
  --frame-size TEXT       e.g. "320 x 240" (320x240 is read so) or "Same as source file"
  --video-bitrate KBPS    e.g. 768, 1000, 2000, or auto: a constant quality
                          suited to the codec (H.264, H.265, AV1, VP9)
  --frame-rate TEXT       e.g. 25, 29.976 or "Same as source file"
  --audio-bitrate KBPS    e.g. 96, 128, 192, or auto: a variable bit rate
                          (MP3, about 190 kbit/s)
  --sample-rate HZ        e.g. 32000, 44100 or 48000
  --channels mono|stereo
  --target-size MB        a size the output stays under (e.g. 10 or 9.5,
                          in millions of bytes): the video bit rate is worked
                          out from the source's length and the sound, and the
                          pictures encoded in two passes
                          Each replaces the preset's stored value. Only the
                          values of the output format dialog's lists are
                          accepted; a refused value prints its list. A preset
                          with fixed values (Edit=0) keeps its frame size,
                          frame rate, audio bit rate, sample rate and channels
                          (a warning says so); its video bit rate can change.

Output:
  --output-folder DIR     where outputs go (default: beside each source, as
                          "Same as source file"); it must exist and be writable
  --overwrite             replace an existing output instead of choosing a new name
  --skip-existing         do not convert a file whose output is already there:
                          a file with the plain output name (clip_(new).mp4,
                          not clip_(new_1).mp4) in the output folder; it is
                          reported "skipped". Such a file is finished: outputs
                          appear under their name only when complete, never
                          while written. An output a stop ended early
                          does not count: it is converted again and replaced.
                          Of two runs started together on one file, one
                          converts it and the other skips it ("another run
                          is converting it"). Not with --overwrite
  --option NAME=VALUE     an extra engine option for every output, e.g.
                          --option aspect=16:9 (repeatable); it wins over the
                          preset's own value (--option vcodec=mpeg4). Each
                          must be used by the engine, an encoder or the
                          muxer: a name none of them knows, a value of the
                          wrong kind or out of range, or an option that does
                          nothing here ends the run before it starts (status
                          2, as --check tells); one the file's encoders and
                          muxer do not use (x264-params with WebM, movflags
                          with Matroska), or an encoder that cannot be
                          opened, fails the file before its output is made

Running:
  --jobs K                files converted at once (default 1)
  --manifest FILE         convert the files a list names, each with settings
                          of its own: one JSON object per line, e.g.
                          {"input":"a.mov","preset":10,"output-folder":"out",
                          "options":{"video-bitrate":"1500","overwrite":true}}
                          ("-": read it from standard input). "preset",
                          "output-folder" and "options" may be left out: the
                          command line's hold. The options are --frame-size,
                          --video-bitrate, --frame-rate, --audio-bitrate,
                          --sample-rate, --channels, --target-size,
                          --overwrite, --skip-existing and --option without
                          their dashes; a value as text or a number, true for
                          a switch ("option" may take a list of engine
                          options: ["threads=2","title=x"]). Every line is checked before anything
                          starts: a wrong one ends the program with status 2,
                          naming its line ("manifest line 3: ..."). A
                          manifest's "option" may not load code or name files
                          (vhook, vstats_file, passlogfile, vfilters, f,
                          x264-params and the other encoders' option texts,
                          any library option that takes a text but plain
                          words such as preset or tune); a value holds no
                          line break
  --allow-manifest-engine-options
                          let a manifest's "option" be any engine option, as
                          one of your own --option: only for a manifest you
                          trust as your own command line
  --watch DIR             convert each media file that comes into DIR, once,
                          until Ctrl-C or SIGTERM (which stops a running
                          conversion and starts nothing new). A file is
                          taken when its size and time have not changed for
                          the settle time and no process holds it open for
                          writing (as /proc shows); hidden files, partial
                          downloads (.part, .crdownload, .download,
                          .partial) and our own outputs (clip_(new).mp4)
                          never are. What was done is kept in
                          $XDG_STATE_HOME/Ombrel/watch, so a watch started
                          again converts nothing twice and takes what came
                          while it was down; a source a stop ended early is
                          converted again, its whole output replacing the
                          stopped one
  --recursive             watch the folders below DIR too
  --settle SECONDS        how long a file must stay unchanged (default 5)
  --exclude GLOB          leave files whose name matches alone, e.g.
                          --exclude "*.srt" (repeatable)
  --poll                  look at DIR every 2 seconds instead of being told
                          of changes (inotify); a network folder (NFS, SMB,
                          sshfs) is always looked at so
  --after keep|delete|move:DIR
                          what becomes of a source once converted (default
                          keep); move:DIR moves it into DIR under a free name
  --config-dir DIR        the folder holding Kestrune.ini and VideoFormat.dat
                          (default: the user's settings, ~/.config/Ombrel)
  --log-level LEVEL       quiet, error, info, debug or all (default error)
  --json                  one JSON object per line on standard output, for
                          scripts: {"event":"start"|"progress"|"log"|"result"|
                          "summary"|"info", "file":..., ...}; the first line
                          is the run's start, with "version" (of this format,
                          4); a result carries "result":"converted"|
                          "incomplete"|"failed"|"stopped"|"skipped" and
                          "message"; every event and field: docs/cli-json.md
  --check NAME=VALUE      only check engine options (one per argument): each
                          must be the engine's or an option of some encoder
                          or muxer, with a value it takes; status 0 and
                          "Options accepted.", else 2 with the reason. It
                          loads no code: vhook's module is looked at, not
                          loaded
  --help                  show this text

An option's value may also follow it after "=" (--preset=3); "--" ends the
options, so that a file name may begin with "-".

On a terminal each running file shows a live progress line (percent, time
converted of the whole, output size, speed, time left) and a table of every
file ends the run; otherwise a line is printed when a file starts and when it
ends. A file that cannot be read or given its output is reported and the
others go on. A file whose data ends early (cut short, a read error, one of
its streams ending well before its own length) is converted as far as it goes
and reported "incomplete", with how far. A file none of whose pictures can be
decoded fails: an output of sound alone is no conversion.
Ctrl-C (SIGINT) or SIGTERM stops the run: the outputs written so far are
finished properly and stay; a stopped output never replaces a file (it goes
under the next free name) and has a hidden note beside it (.NAME.stopped),
by which --skip-existing and a watch know it. Another Ctrl-C, a second or
more later, ends the program at once, and its conversions with it: what they
were writing stays a hidden partial file, never an output.

Each file is converted in a process of its own: a conversion that crashes
fails its file alone ("the conversion process ended unexpectedly: signal
6"), and so does one that keeps more memory than its share (four fifths of
the memory shared among --jobs, at least 8 GB) or that writes nothing and
uses no processor time for a minute ("stopped responding"). An output is written to a hidden partial file beside its name and
appears under its name only when finished; one left by a killed run is
removed by the next run in that folder. A name another run took meanwhile is
never replaced: the output takes the next free name, and the result line
tells it.

Exit status: 0 every file converted (or skipped), 1 a file failed, was
incomplete or was refused, 2 the command line is wrong, 130 the run was
stopped by a signal. A watch exits with 0 when a signal ends it while
nothing converts, 130 when that stopped a conversion, 1 when it cannot go
on (the watched or the output folder is gone, the state file cannot be
written), its last line saying why. A file whose conversion process was
killed (SIGKILL) is converted once more by the watch.

The media libraries are taken from the LibAV folder beside the program,
else from the system.
)";
}

}  // namespace ombrel::cli
