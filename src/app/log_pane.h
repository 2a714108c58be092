// The log under the job list: the lines of the program and of the
// conversions, shown whole or only the lines of one row, copied to the
// clipboard or saved to a file. Hidden until the user opens it. It keeps the
// newest kMaxLines lines, so that a long queue or a day of runs does not
// make it grow for good; every line of a run is in that run's log file too.
#pragma once

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ombrel {

class LogPane : public QWidget {
  Q_OBJECT

 public:
  // Lines of no row.
  static constexpr uint64_t kNoRow = 0;
  // Lines kept unless SetMaxLines says otherwise: some 500 files' worth.
  static constexpr size_t kMaxLines = 10000;

  explicit LogPane(QWidget* parent = nullptr);

  // A line of a row (its job's Id), or of none; the oldest line goes when
  // the pane holds its maximum.
  void Append(uint64_t row, const std::string& line);
  // At least one; the oldest lines beyond it go at once.
  void SetMaxLines(size_t lines);
  size_t LineCount() const { return lines_.size(); }
  void Clear();
  // Shows only the lines of row, captioned with its name; ShowAll undoes it.
  void ShowOnly(uint64_t row, const std::string& name);
  void ShowAll();

  // Every line, one per line.
  QString AllText() const;
  // The lines shown.
  QString ShownText() const;
  void CopyShown() const;
  // Writes the lines shown to file; false with error.
  bool SaveShown(const std::filesystem::path& file, std::string& error) const;

  // Asks where to save; tests replace it. Empty: cancelled.
  using FileChooser = std::function<QString(QWidget* parent)>;
  void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }

 private:
  struct Line {
    uint64_t row;
    std::string text;
  };

  bool Shown(const Line& line) const { return filter_ == kNoRow || line.row == filter_; }
  void Show();
  void AppendShown(const std::string& line);
  void DropOldestLine();
  void SaveChosen();

  std::deque<Line> lines_;
  size_t maxLines_ = kMaxLines;
  uint64_t filter_ = kNoRow;
  int shownCount_ = 0;  // lines in the text shown
  FileChooser fileChooser_;
  QLabel* caption_ = nullptr;
  QPushButton* showAll_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace ombrel
