// The log pane keeps its newest lines up to its maximum, and the text it
// shows, whole or one row's, is always made of the lines it keeps.
#include "app/log_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <string>

namespace ombrel {
namespace {

int argumentCount = 1;
char programName[] = "test_app";
char* arguments[] = {programName, nullptr};

constexpr uint64_t kRowA = 1;
constexpr uint64_t kRowB = 2;

class LogPaneTest : public ::testing::Test {
 protected:
  LogPaneTest() : application(argumentCount, arguments) {}

  // Line n of row.
  void Append(uint64_t row, int n) { pane.Append(row, "line " + std::to_string(n)); }
  std::string Shown() const {
    return pane.findChild<QPlainTextEdit*>("mmoLog")->toPlainText().toStdString();
  }

  QApplication application;
  LogPane pane;
};

TEST_F(LogPaneTest, KeepsTheNewestLinesWholeOrOfOneRow) {
  pane.SetMaxLines(4);
  for (int n = 1; n <= 6; ++n) Append(n % 2 == 0 ? kRowB : kRowA, n);
  EXPECT_EQ(pane.LineCount(), 4u);
  EXPECT_EQ(pane.AllText().toStdString(), "line 3\nline 4\nline 5\nline 6");
  EXPECT_EQ(Shown(), "line 3\nline 4\nline 5\nline 6");

  // Row B's lines alone: a line of A that goes leaves them as they are,
  // one of B's own takes its first line away, down to none.
  pane.ShowOnly(kRowB, "b.mp4");
  EXPECT_EQ(Shown(), "line 4\nline 6");
  Append(kRowA, 7);  // line 3 goes
  EXPECT_EQ(Shown(), "line 4\nline 6");
  Append(kRowB, 8);  // line 4 goes
  EXPECT_EQ(Shown(), "line 6\nline 8");
  for (int n = 9; n <= 12; ++n) Append(kRowA, n);  // lines 5 to 8 go
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(pane.ShownText().toStdString(), "");
  Append(kRowB, 13);
  EXPECT_EQ(Shown(), "line 13");

  pane.ShowAll();
  EXPECT_EQ(Shown(), "line 10\nline 11\nline 12\nline 13");
  pane.SetMaxLines(2);
  EXPECT_EQ(pane.AllText().toStdString(), "line 12\nline 13");
  EXPECT_EQ(Shown(), "line 12\nline 13");
}

// A message of several lines is one line of the log: shown with its breaks,
// and gone whole when it is the oldest, also after the text was made anew.
TEST_F(LogPaneTest, ALineWithBreaksGoesWhole) {
  pane.SetMaxLines(2);
  pane.Append(kRowA, "cannot open\nno such file\r\nor folder");
  Append(kRowB, 2);
  EXPECT_EQ(Shown(), "cannot open\nno such file\nor folder\nline 2");
  Append(kRowA, 3);
  EXPECT_EQ(Shown(), "line 2\nline 3");

  pane.Append(kRowA, "a\nb");  // line 2 goes
  pane.ShowOnly(kRowA, "a.mp4");
  EXPECT_EQ(Shown(), "line 3\na\nb");
  Append(kRowA, 4);
  Append(kRowA, 5);
  EXPECT_EQ(Shown(), "line 4\nline 5");
  EXPECT_EQ(pane.AllText().toStdString(), "line 4\nline 5");
}

}  // namespace
}  // namespace ombrel
