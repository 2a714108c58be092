// Adding files to the job list (one output format dialog per batch, one
// probe, row, output name and task per file), removing a row, clearing.
#include <QItemSelectionModel>
#include <QTreeView>
#include <memory>
#include <system_error>

#include "app/frm_main.h"
#include "app/job_list.h"
#include "app/row_texts.h"
#include "binding/library_binding.h"
#include "binding/path_exists.h"
#include "component/task_adding.h"
#include "presets/dialogs/frm_convert_options.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr char kOpenDialogTitle[] = "Please select video files to convert";
constexpr char kLoadError[] = "File load error: ";
constexpr char kOpenError[] = "File open error: ";
constexpr char kConvertError[] = "Cannot do convert, error: ";
constexpr char kAdded[] = "***File has been added to convert list.";
constexpr int64_t kMicrosecondsPerSecond = 1000000;

// Closes the probe however the adding of a file ends.
class ProbeCloser {
 public:
  explicit ProbeCloser(TAVProbe& probe) : probe_(probe) {}
  ProbeCloser(const ProbeCloser&) = delete;
  ProbeCloser& operator=(const ProbeCloser&) = delete;
  ~ProbeCloser() { probe_.Close(); }

 private:
  TAVProbe& probe_;
};

// The folder part of a path, ending with a path delimiter.
std::string FolderOf(const fs::path& file) {
  std::string folder = file.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

void TfrmMain::AddChosenFiles() {
  if (!BindLibraries()) return;
  const QStringList files =
      fileChooser_(this, QString::fromLatin1(kOpenDialogTitle), OpenFileFilters());
  if (!files.isEmpty()) AddBatch(files);
}

void TfrmMain::AddFiles(const QStringList& files) {
  if (files.isEmpty() || !actAdd_->isEnabled() || !BindLibraries()) return;
  AddBatch(files);
}

bool TfrmMain::BindLibraries() {
  if (!mirrel_->LoadLibraries(DefaultLibraryFolder(), true)) {
    Log(mirrel_->LastError());
    ShowWarning(mirrel_->LastError());
    return false;
  }
  mirrel_->SetLogLevel(TLogLevel::llInfo);
  return true;
}

void TfrmMain::AddBatch(const QStringList& files) {
  // The dialog shows the facts of the first file that loads; files before
  // it that fail are reported and skipped.
  int next = 0;
  std::optional<ProbedFile> first;
  while (!first && next < files.size()) first = ProbeFile(files[next++]);
  if (!first) return;
  vt_->show();

  const auto dialog = std::make_unique<TfrmConvertOptions>(settings_, this);
  dialog->SetProbedFile(first->OpenedName, first->Format);
  if (dialog->exec() != QDialog::Accepted) return;

  AddProbedFile(*dialog, *first);
  while (next < files.size()) {
    if (const std::optional<ProbedFile> probed = ProbeFile(files[next++])) {
      AddProbedFile(*dialog, *probed);
    }
  }
}

std::optional<TfrmMain::ProbedFile> TfrmMain::ProbeFile(const QString& file) {
  const std::string source = file.toStdString();
  TAVProbe& probe = mirrel_->Probe();
  const ProbeCloser closer(probe);
  if (!probe.LoadFile(source)) {
    ReportAddFailure(source, kLoadError, probe.LastError());
    return std::nullopt;
  }
  return ProbedFile{source, probe.GetFileName(), probe.ForcedFormat(), probe.GetFileInfo().Duration,
                    probe.GetFileSize()};
}

void TfrmMain::AddProbedFile(TfrmConvertOptions& dialog, const ProbedFile& probed) {
  TOutputOptions output;
  TInputOptions input;
  try {
    dialog.SetProbedFile(probed.OpenedName, probed.Format);
    output = dialog.BuildOutputOptions(OutputNamesInUse());
    input = dialog.BuildInputOptions();
  } catch (const std::exception& error) {
    return ReportAddFailure(probed.Source, kConvertError, error.what());
  }
  AddTask(std::move(input), std::move(output), probed);
}

void TfrmMain::AddTask(TInputOptions input, TOutputOptions output, const ProbedFile& probed) {
  const fs::path outputFile = output.FileName;
  // Decided before the task creates its output.
  const bool outputExisted = PathExists(outputFile);
  const TaskAdding adding = AddTaskWithOutput(*mirrel_, input, output);
  if (!adding.Added()) {
    const bool inputFailed = adding.failure == TaskAdding::Failure::kInput;
    return ReportAddFailure(probed.Source, inputFailed ? kOpenError : kConvertError, adding.reason);
  }

  TAvcRec row;
  row.InputFile = fs::path(input.FileName).filename().string();
  row.TotalTime = TimeText(probed.DurationUs / kMicrosecondsPerSecond);
  row.FileSize = SizeText(probed.Size);
  row.OutputFile = outputFile.filename().string();
  jobs_->Append(std::move(row));
  outputFolders_.push_back(FolderOf(outputFile));
  outputFiles_.push_back({outputFile, false});
  jobSources_.push_back({probed.Source, outputExisted});

  Log("");
  Log(kAdded);
  Log("");
  SetEnablingState(1);
}

void TfrmMain::ReportAddFailure(const std::string& source, const std::string& what,
                                const std::string& reason) {
  Log("");
  Log("***" + what + reason);
  Log("");
  ShowWarning(fs::path(source).filename().string() + "\n\n" + what + reason);
}

std::vector<fs::path> TfrmMain::OutputNamesInUse() const {
  std::vector<fs::path> names;
  names.reserve(outputFiles_.size());
  for (const OutputFileEntry& entry : outputFiles_) names.push_back(entry.File);
  return names;
}

void TfrmMain::RemoveSelected() {
  const QModelIndexList selected = vt_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  const int row = selected.front().row();
  if (row < 0 || row >= jobs_->RowCount()) return;
  mirrel_->RemoveTask(row);
  outputFolders_.erase(outputFolders_.begin() + row);
  outputFiles_.erase(outputFiles_.begin() + row);
  jobSources_.erase(jobSources_.begin() + row);
  jobs_->Remove(row);
  SetEnablingState(3);
}

void TfrmMain::ClearList() {
  mirrel_->ClearTasks();
  outputFolders_.clear();
  outputFiles_.clear();
  jobSources_.clear();
  jobs_->Clear();
  SetEnablingState(2);
  ClearLog();
  vt_->hide();
  runPhase_ = RunPhase::Idle;
}

}  // namespace ombrel
