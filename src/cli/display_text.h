// Numbers and names as the command line shows them. Numbers never depend on
// the desktop's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ombrel::cli {

// value with the given number of decimals, "." as the decimal point.
std::string DecimalText(double value, int decimals);
// "0:07", "12:34", "1:02:03"; negative times read as 0.
std::string ClockText(int64_t milliseconds);
// "812 B", "12.3 kB", "4.5 MB", "1.25 GB" (1 kB = 1024 bytes).
std::string SizeText(int64_t bytes);

// Characters (UTF-8 code points) of text, taken as one column each.
std::size_t ColumnsOf(std::string_view text);
// text cut to columns, ending in "..." when it was longer.
std::string FitToColumns(std::string_view text, std::size_t columns);
// text filled with blanks to columns.
std::string PadToColumns(std::string_view text, std::size_t columns);

// text on one line: every line break ("\r\n" included) becomes a blank; trailing
// blanks go.
std::string OneLine(std::string_view text);

// Bytes of the valid UTF-8 sequence at the start of text; 0 when there is
// none (a byte that is no UTF-8, or a sequence cut short).
std::size_t Utf8SequenceLength(std::string_view text);

// text as a terminal shows it without obeying any of it: every control
// character is written as an escape ("\n", "\r", "\t", "\x1b" for the other
// C0 characters and DEL, "\u009b" for C1 characters), and so is a byte
// outside UTF-8 that is an 8-bit C1 control ("\x9b": CSI to some
// terminals); everything else stays as it is, other bytes of another
// encoding too (a name is shown byte for byte). Names and messages reach the
// terminal through it: a file named with ESC[2J would clear the screen, one
// with an OSC sequence set the window's title.
std::string TerminalSafe(std::string_view text);

// "<file>: <reason>" on one line, for a file that cannot be converted; a
// reason that names the file already stays as it is.
std::string RefusalLine(const std::string& file, const std::string& reason);

// The message of a file a stop came before.
inline constexpr char kNotStartedMessage[] = "not started";
// The message of a file skipped because its output is there.
inline constexpr char kOutputThereMessage[] = "output exists";
// The message of a file skipped because another run is converting it.
inline constexpr char kBeingMadeMessage[] = "another run is converting it";

}  // namespace ombrel::cli
