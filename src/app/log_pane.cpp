/*
 * Keeps the log lines, each with the row Id it belongs to, and shows either all of them or those
 * of one row. The stored lines are the source: a change of filter rebuilds the text box from them,
 * while a new line that passes the filter is only added at its end. Copying and saving take the
 * lines the filter lets through.
 */
#include "app/log_pane.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "presets/file_replacement.h"

namespace ombrel {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

LogPane::LogPane(QWidget* parent)
    : QWidget(parent), fileChooser_([](QWidget* owner) {
        return QFileDialog::getSaveFileName(owner, QObject::tr("Save the log"), "ombrel.log",
                                            QObject::tr("Logs (*.log *.txt)"));
      }) {
  setObjectName("logPane");
  caption_ = new QLabel(tr("Log"), this);
  showAll_ = new QPushButton(tr("Show &all"), this);
  showAll_->setObjectName("btnLogShowAll");
  // Hidden until ShowOnly sets a filter, as there is nothing to undo before that.
  showAll_->hide();
  auto* copy = new QPushButton(tr("&Copy"), this);
  copy->setObjectName("btnLogCopy");
  auto* save = new QPushButton(tr("Sa&ve..."), this);
  save->setObjectName("btnLogSave");
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("mmoLog");
  text_->setReadOnly(true);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(caption_, 1);
  for (QPushButton* button : {showAll_, copy, save}) header->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(header);
  layout->addWidget(text_, 1);

  connect(showAll_, &QPushButton::clicked, this, [this] { ShowAll(); });
  connect(copy, &QPushButton::clicked, this, [this] { CopyShown(); });
  connect(save, &QPushButton::clicked, this, [this] { SaveChosen(); });
}

void LogPane::Append(uint64_t row, const std::string& line) {
  // Stored before the filter is asked, so a line hidden now appears once ShowAll rebuilds the
  // text.
  lines_.push_back({row, line});
  if (!Shown(lines_.back())) return;
  // Every line a block of its own, empty lines too (appending to an empty
  // document would swallow a first empty line).
  QTextCursor cursor(text_->document());
  cursor.movePosition(QTextCursor::End);
  // The count decides, not the document's content: after one empty line the document still looks
  // empty, but the count is 1 and the next line gets its own block.
  if (shownCount_ > 0) cursor.insertBlock();
  cursor.insertText(Text(line));
  ++shownCount_;
}

void LogPane::Clear() {
  lines_.clear();
  // Drops the filter as well, so clearing while one row's log is open returns to the full log.
  ShowAll();
}

void LogPane::ShowOnly(uint64_t row, const std::string& name) {
  filter_ = row;
  caption_->setText(tr("Log of %1").arg(Text(name)));
  showAll_->show();
  Show();
}

void LogPane::ShowAll() {
  filter_ = kNoRow;
  caption_->setText(tr("Log"));
  showAll_->hide();
  Show();
}

void LogPane::Show() {
  text_->setPlainText(ShownText());
  shownCount_ = 0;
  // Append relies on this count, so it is taken again after each rebuild: five lines with two for
  // the chosen row give 2.
  for (const Line& line : lines_) shownCount_ += Shown(line) ? 1 : 0;
  // Brings the newest line into view, since setPlainText leaves the cursor at the start.
  text_->moveCursor(QTextCursor::End);
}

QString LogPane::AllText() const {
  QStringList texts;
  for (const Line& line : lines_) texts << Text(line.text);
  return texts.join('\n');
}

QString LogPane::ShownText() const {
  QStringList texts;
  for (const Line& line : lines_) {
    if (Shown(line)) texts << Text(line.text);
  }
  return texts.join('\n');
}

void LogPane::CopyShown() const { QApplication::clipboard()->setText(ShownText()); }

bool LogPane::SaveShown(const std::filesystem::path& file, std::string& error) const {
  // The join puts breaks only between lines, so the last line's break is added here; an empty log
  // writes an empty file.
  const std::error_code failure =
      ReplaceFileContents(file, ShownText().toStdString() + (lines_.empty() ? "" : "\n"));
  // On success error keeps what the caller had in it.
  if (failure) error = failure.message();
  return !failure;
}

void LogPane::SaveChosen() {
  const QString file = fileChooser_(this);
  // An empty name means the dialog was cancelled.
  if (file.isEmpty()) return;
  std::string error;
  if (!SaveShown(file.toStdString(), error)) {
    QMessageBox::warning(this, QGuiApplication::applicationDisplayName(),
                         tr("The log cannot be saved to %1: %2").arg(file, Text(error)));
  }
}

}  // namespace ombrel
