// Adding files to the job list (one output format dialog per batch, one
// probe, row, output name and task per file), removing a row, clearing.
#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>
#include <algorithm>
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
  // A copy would close the same probe a second time.
  ProbeCloser(const ProbeCloser&) = delete;
  ProbeCloser& operator=(const ProbeCloser&) = delete;
  ~ProbeCloser() { probe_.Close(); }

 private:
  TAVProbe& probe_;
};

}  // namespace

// The libraries are bound before the chooser opens because the filter list asks for the extensions
// they can read. A cancelled chooser gives an empty list, and nothing is added.
void TfrmMain::AddChosenFiles() {
  if (!BindLibraries()) return;
  const QStringList files =
      fileChooser_(this, QString::fromLatin1(kOpenDialogTitle), OpenFileFilters(),
                   QString::fromStdString(RememberedAddFolder().string()));
  if (!files.isEmpty()) AddBatch(files);
}

// Dropped files arrive here only after the drop has ended, when the phase of the run may have
// changed, so the state of the Add command is tested again before the libraries are bound.
void TfrmMain::AddFiles(const QStringList& files) {
  if (files.isEmpty() || !actAdd_->isEnabled() || !BindLibraries()) return;
  AddBatch(files);
}

// Reports its own failure, in the log and in a warning, so callers simply return on false.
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
  // When the loop ends, next stands just past the first file that loaded: if files 0 and 1 fail
  // and file 2 loads, next is 3, and the loop after the dialog goes on from there.
  std::optional<ProbedFile> first;
  while (!first && next < files.size()) first = ProbeFile(files[next++]);
  if (!first) return;
  std::error_code error;
  RememberAddFolder(fs::absolute(first->Source, error).parent_path());
  vt_->show();

  const auto dialog = std::make_unique<TfrmConvertOptions>(settings_, this);
  dialog->SetHelpOpener([this] { OpenDocument(kHelpDocument); });
  dialog->SetProbedFile(first->OpenedName, first->Format);
  // Cancelling drops the whole batch, but failures met before the first good file have been
  // reported by then and the folder is already remembered.
  if (dialog->exec() != QDialog::Accepted) return;
  RememberFormatChoice(*dialog);

  AddProbedFile(*dialog, *first);
  // Later files are probed one at a time, just before they are added, so one that fails to load is
  // reported and the rest still go in.
  while (next < files.size()) {
    if (const std::optional<ProbedFile> probed = ProbeFile(files[next++])) {
      AddProbedFile(*dialog, *probed);
    }
  }
}

void TfrmMain::RememberFormatChoice(TfrmConvertOptions& dialog) {
  try {
    dialog.RememberChoice();
  } catch (const std::exception& error) {
    // The files are added all the same; the next dialog starts as before.
    Log(std::string("***The choice of format cannot be kept: ") + error.what());
    ShowWarning(std::string("The choice of format cannot be kept: ") + error.what());
  }
}

// The result is built before closer's destructor runs, so the probe is still open while its facts,
// or its last error, are read.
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

// The dialog is pointed at this file again before the request is built, so the choices accepted
// once for the batch are applied to the file at hand. An exception from building the options ends
// in a report for this file alone.
void TfrmMain::AddProbedFile(TfrmConvertOptions& dialog, const ProbedFile& probed) {
  TaskOptionRequest request;
  TOutputOptions output;
  TInputOptions input;
  try {
    dialog.SetProbedFile(probed.OpenedName, probed.Format);
    // The names are gathered afresh for each file, so that a row added earlier in the same batch
    // already counts as taken.
    request = dialog.BuildRequest(OutputNamesInUse());
    output = BuildOutputOptions(request);
    input = BuildInputOptions(request);
  } catch (const std::exception& error) {
    return ReportAddFailure(probed.Source, kConvertError, error.what());
  }
  // The names serve only the building of the options; the request is stored with the row, where
  // the list would go stale as rows come and go.
  request.namesInUse.clear();
  AddTask(std::move(request), std::move(input), std::move(output), probed);
}

void TfrmMain::AddTask(TaskOptionRequest request, TInputOptions input, TOutputOptions output,
                       const ProbedFile& probed) {
  const fs::path outputFile = output.FileName;
  // Decided before the task creates its output.
  const bool outputExisted = PathExists(outputFile);
  const TaskAdding adding = AddTaskWithOutput(*mirrel_, input, output);
  if (!adding.Added()) {
    const bool inputFailed = adding.failure == TaskAdding::Failure::kInput;
    return ReportAddFailure(probed.Source, inputFailed ? kOpenError : kConvertError, adding.reason);
  }

  Job job;
  job.Source = probed.Source;
  job.DurationUs = probed.DurationUs;
  job.OutputFile = outputFile;
  job.OutputExisted = outputExisted;
  job.TaskIndex = adding.position;
  job.Texts.InputFile = fs::path(input.FileName).filename().string();
  // The duration is in microseconds and the division drops the fraction: 90500000 gives 90
  // seconds.
  job.Texts.TotalTime = TimeText(probed.DurationUs / kMicrosecondsPerSecond);
  job.Texts.FileSize = SizeText(probed.Size);
  job.Texts.OutputFile = outputFile.filename().string();
  job.Request = std::move(request);
  // The row's InputFile text above reads input.FileName, so this move has to stay below it.
  job.Input = std::move(input);
  job.Output = std::move(output);
  jobs_->Append(std::move(job));
  const int row = jobs_->RowCount() - 1;

  Log("");
  Log(kAdded);
  Log("");
  JoinRunningQueue(row);
  SelectRow(row);
  UpdateCommands();
}

void TfrmMain::JoinRunningQueue(int row) {
  // Added during a stop, the row waits for the next Start.
  if (!RunActive() || !mirrel_->JoinRun(jobs_->JobAt(row).TaskIndex)) return;
  // Marked only once the component has taken the task; otherwise the row and the file count would
  // belong to a run that does not convert the file.
  jobs_->Update(row, [](Job& job) { job.InRun = true; });
  ++runFileCount_;
  KeepAwake();
  ShowRunProgress();
}

void TfrmMain::ReportAddFailure(const std::string& source, const std::string& what,
                                const std::string& reason) {
  Log("");
  Log("***" + what + reason);
  Log("");
  ShowWarning(fs::path(source).filename().string() + "\n\n" + what + reason);
}

// A row may carry two names, the one in its options and a differing one in OutputFile. Both are
// listed, so that a new output avoids either.
std::vector<fs::path> TfrmMain::OutputNamesInUse() const {
  std::vector<fs::path> names;
  for (int row = 0; row < jobs_->RowCount(); ++row) {
    const Job& job = jobs_->JobAt(row);
    names.push_back(job.Output.FileName);
    if (!job.OutputFile.empty() && job.OutputFile != job.Output.FileName) {
      names.push_back(job.OutputFile);
    }
  }
  return names;
}

void TfrmMain::RemoveSelected() { RemoveRow(SelectedRow()); }

void TfrmMain::RemoveRow(int row) {
  if (RunActive() || row < 0 || row >= jobs_->RowCount()) return;
  const int task = jobs_->JobAt(row).TaskIndex;
  if (task >= 0) {
    // The component drops the task first, then the list is told which position went, as its rows
    // refer to tasks by position. A row with a negative TaskIndex has no task, and only the row
    // goes.
    mirrel_->RemoveTask(task);
    jobs_->TaskRemoved(task);
  }
  jobs_->Remove(row);
  // The row that took its place stays selected, so that Remove goes on.
  SelectRow(std::min(row, jobs_->RowCount() - 1));
  UpdateCommands();
}

void TfrmMain::ClearList() {
  if (RunActive()) return;
  mirrel_->ClearTasks();
  jobs_->Clear();
  ClearLog();
  statusLine_->clear();
  // AddBatch shows the list again once a file has loaded; until then UpdateCommands puts the hint
  // in its place.
  vt_->hide();
  UpdateCommands();
}

}  // namespace ombrel
