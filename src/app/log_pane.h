// The log under the job list: every line of the program and of the
// conversions, shown whole or only the lines of one row, copied to the
// clipboard or saved to a file. Hidden until the user opens it.
#pragma once

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ombrel {

class LogPane : public QWidget {
  Q_OBJECT

 public:
  // Lines of no row.
  static constexpr uint64_t kNoRow = 0;

  explicit LogPane(QWidget* parent = nullptr);

  // A line of a row (its job's Id), or of none.
  void Append(uint64_t row, const std::string& line);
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
  void SaveChosen();

  std::vector<Line> lines_;
  uint64_t filter_ = kNoRow;
  int shownCount_ = 0;  // lines in the text shown
  FileChooser fileChooser_;
  QLabel* caption_ = nullptr;
  QPushButton* showAll_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace ombrel
