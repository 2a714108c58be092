// File names that hold terminal controls (ESC[2J clears the screen, an OSC
// sequence sets the window's title, 0x9B is CSI to some terminals) reach
// the terminal escaped: in the plain and the terminal output, in a
// refusal's line, a usage error and the end table, whatever the names are
// in the JSON lines.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "support/bound_libraries.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

struct HostilePiece {
  const char* what;
  std::string raw;      // in the file's name
  std::string printed;  // as the program shows it
};

const HostilePiece kPieces[] = {
    {"clear screen", "\x1b[2J", "\\x1b[2J"},
    {"window title", "\x1b]0;PWNED\x07", "\\x1b]0;PWNED\\x07"},
    {"8-bit CSI byte",
     "\x9b"
     "2J",
     "\\x9b2J"},
    {"C1 CSI character",
     "\xc2\x9b"
     "2J",
     "\\u009b2J"},
    {"line break", "\nconverted fake.mp4", "\\nconverted fake.mp4"},
};

// What is left of text without the terminal reporter's own controls (cursor
// up, clear to the end).
std::string WithoutOwnControls(const std::string& text) {
  static const std::regex kOwn("\x1b\\[[0-9]*A|\x1b\\[J");
  return std::regex_replace(text, kOwn, "");
}

bool HoldsControls(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1b || byte == 0x07 || byte == 0x9b) return true;
  }
  return false;
}

class CliHostileNamesTest : public BoundLibrariesTest {
 protected:
  // A clip and a file that is no media for each piece; the clips'
  // arguments first.
  std::vector<std::string> AddHostileFiles() const {
    std::vector<std::string> files;
    for (const HostilePiece& piece : kPieces) {
      files.push_back(sandbox.AddSource(fixtures::kH264Aac, "clip" + piece.raw + ".mp4").string());
    }
    for (const HostilePiece& piece : kPieces) {
      files.push_back(
          sandbox.AddSource(fixtures::kTextFile, "notes" + piece.raw + ".mp4").string());
    }
    return files;
  }

  CliSandbox sandbox;
};

TEST_F(CliHostileNamesTest, NamesReachThePlainAndTheTerminalOutputEscaped) {
  const std::vector<std::string> files = AddHostileFiles();
  for (const OutputKind kind : {OutputKind::kPipe, OutputKind::kTerminal}) {
    SCOPED_TRACE(kind == OutputKind::kPipe ? "plain" : "terminal");
    std::vector<std::string> arguments = {"--preset", "10", "--jobs", "2", "--overwrite"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const ProcessOutput run = sandbox.Start(arguments, kind)->Finish();
    EXPECT_EQ(run.exitCode, kFailedExit) << run.errors;  // the notes fail
    const std::string shown = WithoutOwnControls(run.out) + run.errors;
    EXPECT_FALSE(HoldsControls(shown)) << shown;
    for (const HostilePiece& piece : kPieces) {
      SCOPED_TRACE(piece.what);
      const std::string clip = "clip" + piece.printed;
      // The end line of the plain output, the table of the terminal's.
      EXPECT_NE(shown.find(clip + ".mp4"), std::string::npos) << shown;
      EXPECT_NE(shown.find(clip + "_(new).mp4"), std::string::npos) << shown;
      // The refusal of the file that is no media.
      EXPECT_NE(run.errors.find("notes" + piece.printed + ".mp4: "), std::string::npos)
          << run.errors;
    }
    EXPECT_EQ(run.out.find("\nconverted fake.mp4"), std::string::npos) << "a line was forged";
  }
}

TEST_F(CliHostileNamesTest, AUsageErrorShowsTheNameEscaped) {
  for (const HostilePiece& piece : kPieces) {
    SCOPED_TRACE(piece.what);
    const ProcessOutput run = sandbox.Run({"--manifest", "list" + piece.raw + ".jsonl"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_FALSE(HoldsControls(run.errors)) << run.errors;
    EXPECT_NE(run.errors.find("list" + piece.printed + ".jsonl"), std::string::npos) << run.errors;
  }
}

}  // namespace
}  // namespace ombrel::testing
