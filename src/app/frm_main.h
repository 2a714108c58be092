// The main window: the job list with each row's status, its commands (a menu
// bar, a row of picture buttons, shortcut keys, a context menu per row), the
// log under the list (hidden until opened), a status line with the run's
// progress, and the conversion component Mirrel that converts the files.
#pragma once

#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/after_finish.h"
#include "app/conversion_speed.h"
#include "app/desktop_session.h"
#include "app/job.h"
#include "app/run_log_file.h"
#include "component/ffmpeg_vcl.h"
#include "presets/settings_locations.h"

class QAction;
class QLabel;
class QPoint;
class QTimer;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QToolButton;
class QTreeView;
class QUrl;

namespace ombrel {

class JobListModel;
class LogPane;
class TfrmConvertOptions;

// The program's name as users see it: the main window's title, and the
// name the desktop adds to the title of every dialog and message box.
inline constexpr char kApplicationTitle[] = "Ombrel PSP Video Converter";
// The help page in the program's data folder.
inline constexpr char kHelpDocument[] = "Kestrune.html";

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // settings: the files read and written (tests point them at a folder of
  // their own). afterFinishActions: what the after-finish rules do on the
  // desktop; none: the desktop's own actions.
  explicit TfrmMain(SettingsFiles settings, AfterFinishActions* afterFinishActions = nullptr,
                    QWidget* parent = nullptr);
  // Stops a run and lets the component join its threads before the lists
  // go.
  ~TfrmMain() override;

  // Adds files as if chosen in the file-open dialog (command line, drops);
  // nothing while Add is disabled.
  void AddFiles(const QStringList& files);

  // The file-open dialog; tests replace it. It opens at folder (the folder
  // files were last added from; empty: the desktop's choice) and answers
  // the chosen files, none on cancel.
  using FileChooser = std::function<QStringList(QWidget* parent, const QString& title,
                                                const QString& filters, const QString& folder)>;
  void SetFileChooser(FileChooser chooser);
  // What the desktop session is told during a run (no suspend, progress, a
  // notification at its end); tests hand in their own, which must outlive
  // the window.
  void SetDesktopSession(DesktopSession* session);
  // Opens documents, web pages and mail; tests replace it.
  using UrlOpener = std::function<bool(const QUrl& url)>;
  void SetUrlOpener(UrlOpener opener);

  // The clock the speeds and times left are measured by, in milliseconds
  // of a steady clock; tests replace it.
  using SteadyClock = std::function<int64_t()>;
  void SetClock(SteadyClock clock);

  // --- What the window shows and keeps, for tests ---
  TFFmpegVCL& Mirrel() { return *mirrel_; }
  const JobListModel& Jobs() const { return *jobs_; }
  // The whole log, and the log pane.
  QString LogText() const;
  LogPane& LogView() { return *logPane_; }
  // The status line: the run's progress, or how the last run ended.
  QString StatusLineText() const;
  // From Start until the run's last event.
  bool RunActive() const { return runPhase_ != RunPhase::Idle; }
  // The menu a row's context menu shows (its actions in order), for row.
  QMenu* RowMenu(int row);

  // The file-open dialog's filters, "description (patterns)" separated by
  // ";;", the first preselected: every file the bound libraries read, then
  // the tabled kinds.
  static QString OpenFileFilters();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  enum class RunPhase { Idle, Running, Paused, Stopping };

  // One file as the probe found it.
  struct ProbedFile {
    std::string Source;      // as given
    std::string OpenedName;  // as the probe opened it
    std::string Format;      // forced input format; empty: detected
    int64_t DurationUs = 0;
    int64_t Size = 0;
  };
  // Window set-up (frm_main.cpp).
  QAction* CreateAction(const char* name, const char* caption, const char* hint = nullptr);
  void CreateActions();
  void CreateMenus();
  void CreateButtons();
  void CreateJobList();
  void CreateStatusLine();
  void ShowTitleBand();
  void LayOut();
  // Enables the commands as the run's phase, the rows and the selection
  // allow.
  void UpdateCommands();
  int SelectedRow() const;
  void SelectRow(int row);
  void ApplyEditionCaptions();
  void CentreOnScreen();
  void WatchSessionEnd();
  void OpenDocument(const char* fileName);
  void ContactUs();
  void VisitHomePage();
  void ShowAbout();
  void ShowOptions();
  void OpenUrl(const QUrl& url);
  // A line of the log (and of the run's log file while a run is active);
  // row: the job's Id it belongs to.
  void Log(const std::string& line, uint64_t row = 0);
  void ClearLog();
  void ShowRowLog(int row);
  // A warning box captioned with the application title; none while the
  // window closes without questions.
  void ShowWarning(const std::string& message);

  // Adding, removing, clearing (file_adding.cpp).
  void AddChosenFiles();
  bool BindLibraries();
  void AddBatch(const QStringList& files);
  std::optional<ProbedFile> ProbeFile(const QString& file);
  void AddProbedFile(TfrmConvertOptions& dialog, const ProbedFile& probed);
  // The preset and the output folder confirmed with OK come first in the
  // next dialog.
  void RememberFormatChoice(TfrmConvertOptions& dialog);
  void AddTask(TaskOptionRequest request, TInputOptions input, TOutputOptions output,
               const ProbedFile& probed);
  // A row added while a run goes on converts in it, after the rows before.
  void JoinRunningQueue(int row);
  void ReportAddFailure(const std::string& source, const std::string& what,
                        const std::string& reason);
  std::vector<std::filesystem::path> OutputNamesInUse() const;
  void RemoveSelected();
  void RemoveRow(int row);
  void ClearList();

  // A row's context menu (row_menu.cpp).
  void ShowRowMenu(const QPoint& position);
  void OpenOutput(int row);
  void OpenOutputFolder(int row);
  void RetryRow(int row);

  // The run (run_control.cpp).
  // Gives each row Start converts a task of the component; a row whose
  // task cannot be made fails. Answers how many rows will be converted.
  int PrepareTasks();
  bool GiveTask(int row);
  void StartRun();
  void StopRun();
  void PauseRun();
  void ResumeRun();
  void MirrelLog(int index, TLogLevel level, const std::string& message);
  void MirrelProgress(int index, int fps, int currentDurationMs, int64_t currentSize,
                      int totalOutputDurationMs);
  void MirrelTerminate(int index, bool finished, bool exception, const std::string& message);
  void EndTask(int index, bool finished, bool exception, const std::string& message);
  void EndRun();
  JobStatus EndingStatus(int index, bool finished, bool exception,
                         const std::string& message) const;
  // The name the task's output was put in place under (another program may
  // have taken the planned one, or a stopped result may not replace a file
  // there); empty when it made none.
  std::filesystem::path WrittenOutput(int index) const;
  // The task's warnings, joined by "; "; empty without.
  std::string WarningsText(int index) const;
  // A row's conversion begins to show (its first event of the run).
  void MarkConverting(int row);
  // Tells the session not to suspend while the run's files convert.
  void KeepAwake();
  // Shows the run's progress in the status line, the window title and the
  // taskbar.
  void ShowRunProgress();
  std::string RunSummary() const;
  // The window's size and columns kept between starts (window_memory.cpp).
  void RestoreWindowMemory();
  void SaveWindowMemory() const;
  // The folder files were last added from, kept with the window's size.
  std::filesystem::path RememberedAddFolder() const;
  void RememberAddFolder(const std::filesystem::path& folder);

  // The queue kept between starts (queue_keeping.cpp).
  void RestoreQueue();
  void SaveQueueSoon();
  void SaveQueueNow();

  // Stops a run and runs the events until its last one arrived.
  void StopRunAndWait();
  // The close of the window or the session: may it go ahead?
  bool MayClose();

  SettingsFiles settings_;
  std::filesystem::path dataFolder_;
  std::unique_ptr<AfterFinishActions> ownActions_;
  AfterFinishActions* afterFinishActions_;
  FileChooser fileChooser_;
  UrlOpener urlOpener_;

  RunLogFile runLog_;
  RunPhase runPhase_ = RunPhase::Idle;
  bool stoppedByUser_ = false;
  // The session ends or the window closes after its question: no more
  // questions or boxes.
  bool closingWithoutQuestions_ = false;
  std::unique_ptr<AfterFinish> afterFinish_;
  SteadyClock clock_;
  std::unique_ptr<DesktopSession> ownSession_;
  DesktopSession* session_ = nullptr;
  int runFileCount_ = 0;  // rows the run converts
  QTimer* queueSaving_ = nullptr;
  // The run's media time converted, for its speed and time left.
  ConversionSpeed runSpeed_;

  // Widgets, owned by the window.
  JobListModel* jobs_ = nullptr;
  QTreeView* vt_ = nullptr;
  LogPane* logPane_ = nullptr;
  QToolButton* btnLog_ = nullptr;
  QLabel* statusLine_ = nullptr;
  QLabel* emptyHint_ = nullptr;  // shown while the list has no rows
  QLabel* image1_ = nullptr;
  QPixmap titlePicture_;               // the title band's picture; none when missing
  std::vector<QToolButton*> buttons_;  // in the row's order
  QMenu* rowMenu_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QMenu* pmOptions_ = nullptr;
  QMenu* pmFile_ = nullptr;
  QMenu* pmActions_ = nullptr;
  QMenu* pmHelp_ = nullptr;
  QAction* actAdd_ = nullptr;
  QAction* actRemove_ = nullptr;
  QAction* actClear_ = nullptr;
  QAction* actStart_ = nullptr;
  QAction* actStop_ = nullptr;
  QAction* actPause_ = nullptr;
  QAction* actResume_ = nullptr;
  QAction* actHelp_ = nullptr;
  QAction* actFaq_ = nullptr;
  QAction* actLicense_ = nullptr;
  QAction* actContactus_ = nullptr;
  QAction* actHome_ = nullptr;
  QAction* actAbout_ = nullptr;
  QAction* actOptions_ = nullptr;
  QAction* actExit_ = nullptr;
  QAction* actShowLog_ = nullptr;

  // Last: destroyed first, after its threads were joined, so no event
  // reaches the lists above once they go.
  std::unique_ptr<TFFmpegVCL> mirrel_;
};

}  // namespace ombrel
