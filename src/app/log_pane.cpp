#include "app/log_pane.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "presets/file_replacement.h"

namespace ombrel {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// A line as the text shows it: one block, its own breaks (a library's or an
// error's message of several lines) shown as breaks within the block, so
// that the oldest line always goes as one block.
QString BlockText(const std::string& line) {
  const QString breakInBlock(QChar::LineSeparator);
  QString block = Text(line);
  block.replace(QStringLiteral("\r\n"), breakInBlock);
  block.replace(QChar('\r'), breakInBlock);
  block.replace(QChar('\n'), breakInBlock);
  return block;
}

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
  showAll_->hide();
  auto* copy = new QPushButton(tr("&Copy"), this);
  copy->setObjectName("btnLogCopy");
  auto* save = new QPushButton(tr("Sa&ve..."), this);
  save->setObjectName("btnLogSave");
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("mmoLog");
  text_->setReadOnly(true);
  // Nobody undoes a log: the text's edits (the oldest lines dropped) keep
  // nothing.
  text_->setUndoRedoEnabled(false);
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
  lines_.push_back({row, line});
  if (Shown(lines_.back())) AppendShown(line);
  while (lines_.size() > maxLines_) DropOldestLine();
}

void LogPane::SetMaxLines(size_t lines) {
  maxLines_ = std::max<size_t>(lines, 1);
  while (lines_.size() > maxLines_) DropOldestLine();
}

void LogPane::AppendShown(const std::string& line) {
  // Every line a block of its own, empty lines too (appending to an empty
  // document would swallow a first empty line).
  QTextCursor cursor(text_->document());
  cursor.movePosition(QTextCursor::End);
  if (shownCount_ > 0) cursor.insertBlock();
  cursor.insertText(BlockText(line));
  ++shownCount_;
}

void LogPane::DropOldestLine() {
  const bool shown = Shown(lines_.front());
  lines_.pop_front();
  if (!shown) return;
  // The oldest line shown is the text's first block: it goes with the
  // break after it, or alone when it is the only one.
  QTextCursor cursor(text_->document()->firstBlock());
  if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor)) {
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  }
  cursor.removeSelectedText();
  --shownCount_;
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
  QStringList blocks;
  for (const Line& line : lines_) {
    if (Shown(line)) blocks << BlockText(line.text);
  }
  text_->setPlainText(blocks.join('\n'));
  shownCount_ = static_cast<int>(blocks.size());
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
